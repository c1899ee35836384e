// Info messages: numbered notices ("info.dat", sys table 49) turned into a
// text and routed, by the kind of character concerned, to the battle log, the
// message line and the log history (game/ui's panels).
//
// One service object per game (the world set-up creates it) holds the named
// mutex "InfoMsgSync"; every post runs entirely under it, the panels' add
// operations included, so posts from any thread are serialised. A post with a
// null service, or a service whose mutex could not be made, runs unlocked.
// Nothing called while the mutex is held posts an info message itself.
#pragma once

#include <cstdint>

#include "system/thread/sys_mutex.h"

class CChrBase;

// One record of "info.dat" as stored (little-endian, sorted by id).
struct INFO_MSG_DATA {
  uint32_t id;
  int32_t textId;        // message id of the text
  int32_t valueSlots[4]; // where the caller's four values go in the text
  uint16_t spare24;
  uint16_t displayTime;  // handed to the battle log
  uint32_t routing;      // kInfoRoute* flags
  uint8_t logStyle;      // 1: lane 2; 4, 6: lane 1; else lane 0
  uint8_t icon;          // 1-4: an icon message; else none
  uint8_t spare34[2];
};
static_assert(sizeof(INFO_MSG_DATA) == 36);

constexpr int32_t kInfoMsgTable = 49;

// Routing flags: log classes, the same classes for the message line, history.
enum : uint32_t {
  kInfoLogPlayerControlled = 0x1,
  kInfoLogLocalPlayer = 0x2,
  kInfoLogPartySide = 0x4,
  kInfoLogOther = 0x8,
  kInfoLogRankedEnemy = 0x10,
  kInfoLogNoneOrChain = 0x20,
  kInfoLogOtherPlayerOwn = 0x40,
  kInfoLogOtherPlayerOther = 0x80,
  kInfoLogInRaid = 0x100,
  kInfoLinePlayerControlled = 0x200,
  kInfoLineLocalPlayer = 0x400,
  kInfoLinePartySide = 0x800,
  kInfoLineOther = 0x1000,
  kInfoLineRankedEnemy = 0x2000,
  kInfoLineNoneOrChain = 0x4000,
  kInfoLineOtherPlayerOwn = 0x8000,
  kInfoLineOtherPlayerOther = 0x10000,
  kInfoHistory = 0x20000,
};

// Result mask of a post.
enum : int32_t { kInfoPostedLog = 1, kInfoPostedLine = 2, kInfoPostedHistory = 4 };

// The values of one message: four values, then an extra one (-1: none).
struct InfoMsgValues {
  int32_t values[4] = {0, 0, 0, 0};
  int32_t extra = -1;
};

// The facts about a character that decide its routing class.
struct InfoCharacterFacts {
  int32_t controllerKind = -1;   // 0 player, 7 chain, 8 other player's; -1 none
  bool isPlayerChara = false;    // the local player's character
  bool isOtherPlayers = false;   // belongs to another player
  bool ledByItsPlayer = false;   // ... and is led by that player's own controller
  int32_t sideRelation = 0;      // 1: the local party's side
  bool countsAsCompanion = false; // a companion with a personal record, on a map with the companion flag
  bool isRankedEnemy = false;
};

// What the routing needs of other modules; each query may be null.
struct InfoMsgQueries {
  // The facts of a (non-null) character (null: every fact its default).
  InfoCharacterFacts (*characterFacts)(const CChrBase* character) = nullptr;
  // Whether an event slot is in use with state 0 or 3 (null: none is).
  bool (*eventSlotBusy)() = nullptr;
};
// Installs the queries (at start-up or by tests, not while posts run).
void setInfoMsgQueries(const InfoMsgQueries& queries);

class CInfoMsg {
public:
  // Opens the named mutex "InfoMsgSync".
  CInfoMsg();
  ~CInfoMsg();
  CInfoMsg(const CInfoMsg&) = delete;
  CInfoMsg& operator=(const CInfoMsg&) = delete;

  // Whether the mutex exists (posts are serialised only then).
  bool hasMutex() const { return m_sync.isValid(); }
  void lock();
  void unlock();

private:
  sysMutex m_sync;
};

// Posts info message infoId about character (null: none). logOverride and
// lineOverride: 1 forces the output on, 0 off, -1 lets the record's flags and
// the character decide. Returns the kInfoPosted* mask of the outputs chosen; 0
// when the tables are not ready, the id is absent, nothing was chosen or the
// text could not be formatted (then nothing is written).
int32_t postInfoMessageRecord(CInfoMsg* service, int32_t infoId, const InfoMsgValues* values,
                              const CChrBase* character, int32_t logOverride, int32_t lineOverride);
// postInfoMessageRecord with the four values and no extra value.
int32_t postInfoMessage(CInfoMsg* service, int32_t infoId, const CChrBase* character, int32_t value0, int32_t value1,
                        int32_t value2, int32_t value3, int32_t logOverride, int32_t lineOverride);
// postInfoMessageRecord with the four values and the extra one, the flags deciding.
int32_t postInfoMessageWithExtra(CInfoMsg* service, int32_t infoId, const CChrBase* character, int32_t value0,
                                 int32_t value1, int32_t value2, int32_t value3, int32_t extra);
// Adds text to battle-log lane 0-2 for time, no icon, when the panel exists and
// is not suspended. Returns 4.
int32_t postBattleLogText(CInfoMsg* service, const char* text, float time, int32_t lane);
