// The game-side back-end services the application drives each frame: the
// game-server thread and the coin and login-bonus checkers. Without a back
// end the game-server thread does not exist and the checkers do nothing.
#pragma once

#include <cstdint>
#include <vector>

struct ITEM_DATA;

namespace GameServer {
// A game event as the game hands it to the game server: its kind, sub-kind
// and value, and for character events (kind 10) the character's key and rank
// byte. Kinds posted: 10 sub-kind 12 a defeat; 50 sub-kind 8; 70 value 20
// the progress of a used skill.
struct GameEvent {
  uint8_t kind = 0;
  uint16_t subKind = 0;
  int32_t value = 0;
  uint32_t chrKey = 0;
  uint8_t rank = 0;
};

// The server request an event becomes: its queue number and the event.
struct GameServerRequest {
  int32_t number = -1;
  GameEvent event;
};

// Queues the server request of event (flags: 0). The request is kept in
// order until the back end takes it (none yet: the queue only records); out,
// when given, receives the request. Any thread (the queue locks).
void postEvent(GameServerRequest* out, const GameEvent& event, int32_t flags);
// The events queued so far, in order, and emptying the queue (tests).
std::vector<GameEvent> queuedEvents();
void clearQueuedEvents();

// The back-end session's user id as its request bodies carry it ("userId"):
// decimal text, empty while no session is signed in. Main thread.
const char* sessionUserIdText();
void setSessionUserIdText(const char* text);

// The item use the back end has been asked for: the item (category,
// number), its state (2 ready, 0 none; others: waiting) and whether the back
// end refused it. Written by the back end, read by the character that used
// the item; each call takes the record's lock.
struct PendingItemUse {
  static constexpr uint8_t kNone = 0, kReady = 2;
  uint8_t category = 0;
  uint16_t number = 0;
  uint8_t state = kNone;
  uint8_t failed = 0;
};
PendingItemUse pendingItemUse();
void setPendingItemUse(const PendingItemUse& record);
// Back to no item use.
void resetPendingItemUse();

// Asks the back end to use a paid item (numbers 7000-7999 of a category with
// a category record; count 0). 0 when the request was sent; 1 the post
// failed, 2 no time-buff slot, 3 the item is not usable, 4 no session or a
// use already pending. With no back end yet, the answer is the one set by
// setPaidItemUseAnswer (4 until set); a sent request marks the item use as
// waiting (state 1).
int32_t requestPaidItemUse(const ITEM_DATA* item, int32_t count);
void setPaidItemUseAnswer(int32_t code);
// Requests asked so far (tests).
int32_t paidItemUseRequests();

class CGameServer {
public:
  // The game-server thread singleton (none yet).
  static CGameServer* getInstance();
  // The hand-off of the application's render: steps timers and wakes the thread.
  void handFrame(float frameScaleAverage);
};
} // namespace GameServer

// Create the checkers at the application's initialisation (once each).
void createCoinChecker();
void createLoginBonusChecker();
// Their per-frame steps (counted, nothing to check yet).
void coinCheckerFrameStep();
void loginBonusCheckerFrameStep();
// Steps taken since the checkers were created (tests).
uint32_t coinCheckerSteps();
uint32_t loginBonusCheckerSteps();
// Releases the game's online objects at exit (the checkers).
void releaseOnlineObjects();
