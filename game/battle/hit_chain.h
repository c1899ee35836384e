// Hit chains: the combo on one target. A chain counts the consecutive hits one
// character takes while the battle keeps flowing: the hits, the damage they
// add up to, a rate growing by 0.02 per hit (kept within [1, 2]) and the
// largest value reported. The damage job counts each damaging hit; the chain
// ends in the first frame in which none of its keep-alive conditions holds,
// on an end request (the chained character recovered from a state that asks
// for it) or when the character goes, and its end is announced with info
// message 1084 (hits, total).
//
// Only the first of the eight slots is ever searched, so at most one chain
// runs at a time; the others are stepped and reset like it.
//
// Threads: the damage job (workers), the loop job and the removal callback all
// hold the mutex "HitChainr" around every read and write of the chains. The
// listener and the reaction manager are called with it held: lock order
// "HitChainr", then the reaction manager's mutex. A listener never calls back
// into the hit chains.
#pragma once

#include <cstdint>

#include "game/battle/battle_util.h"
#include "game/battle/chr_reject_listener.h"
#include "game/battle/util_handle.h"

class CChrBase;
class CInfoMsg;
namespace Platform::Os {
struct MutexState;
}

// One chain.
struct HIT_CHAIN {
  static constexpr int32_t kFree = 0, kRunning = 1, kEnded = 2;
  CChrKey key;      // the chained character; empty for a free chain
  ChrHandle handle; // looked up by key when the chain starts
  int32_t hits = 0;
  int32_t total = 0;
  float rate = 1.0f;
  float peak = 0.0f;
  int32_t state = kFree;
  int32_t endRequest = 0;
  int32_t hold = 0; // frames of grace while the team's designated character plays a skill action
};

// Listener codes.
enum : int32_t { kHitChainFirstHit = 0, kHitChainSecondHit = 1, kHitChainLaterHit = 2, kHitChainEnded = 3 };
using HitChainListener = void (*)(HIT_CHAIN chain, int32_t code);

// The best-chain record of a weapon style.
struct BestChainRecord {
  uint16_t bestCount = 0;
};

// What the chains ask of other modules. Each query may be null: the answer in
// brackets is used then.
struct HitChainQueries {
  // The character of a key, as a handle [empty].
  ChrHandle (*findChrByKey)(CChrKey key) = nullptr;
  // The character by chara id and owner [null].
  CChrBase* (*resolveChrId)(uint16_t charaId, uint8_t owner) = nullptr;
  // An allied skill is running [false].
  bool (*alliedSkillActive)() = nullptr;
  // A party collaboration is running [false].
  bool (*partyCollaboBusy)() = nullptr;
  // With no party members and a player character without condition 226:
  // 1 or 0 for its controller's player-state query; -1 otherwise [-1].
  int32_t (*soloPlayerState)() = nullptr;
  // The player's team's designated character plays a skill action [false].
  bool (*teamLeaderInSkillAction)() = nullptr;
  // The global hold is set [false].
  bool (*globalHold)() = nullptr;
  // The character's attacked reaction [0].
  int32_t (*attackedReaction)(const CChrBase* chr) = nullptr;
  // The character's attacker handle resolves [false].
  bool (*attackerResolves)(const CChrBase* chr) = nullptr;
  // The character's current attacked state [0].
  int32_t (*attackedState)(const CChrBase* chr) = nullptr;
  // The third word of an attacked state's table entry, or -1 without an entry [-1].
  int32_t (*attackedStateWord)(int32_t state) = nullptr;
  // The local player's character [null] and the chara id its reaction events name
  // (its owner character's when its owner handle resolves).
  CChrBase* (*player)() = nullptr;
  uint16_t (*playerReactionCharaId)() = nullptr;
  // The player's weapon style [0] and the best-chain record of a style [null].
  int32_t (*playerWeaponStyle)() = nullptr;
  BestChainRecord* (*findBestChainRecord)(int32_t style) = nullptr;
  // The info-message service [none: posted unlocked].
  CInfoMsg* (*infoService)() = nullptr;
  // Takes the chain-end message (hits, total) in place of the info-message
  // post [null: info message 1084 is posted].
  void (*postChainEnd)(int32_t hits, int32_t total) = nullptr;
};
// Installs the queries (at start-up or by tests, never while chains run).
void setHitChainQueries(const HitChainQueries& queries);

// Attacked-state table bits the chains read (third word of an entry).
constexpr int32_t kAttackedStateEndsChain = 0x8;
constexpr int32_t kAttackedStatePins = 0x600;
constexpr int32_t kHitChainEndInfo = 1084;

class CHitChainMng {
public:
  static constexpr int32_t kChainCount = 8;

  // Eight free chains; opens "HitChainr" (without it the chains work unlocked).
  CHitChainMng();
  // Resets the chains and closes the mutex.
  virtual ~CHitChainMng();
  CHitChainMng(const CHitChainMng&) = delete;
  CHitChainMng& operator=(const CHitChainMng&) = delete;

  // The chain of key in state (0..2; 4 any), or null; state 0 seeks a free chain.
  HIT_CHAIN* findChain(CChrKey key, int32_t state);
  // Counts one hit into the chain of key; see addChainHit.
  bool addHit(CChrKey key, int32_t damage, float value, bool onlyExisting);
  // Once per frame: validates, ends requested chains and steps with dt seconds.
  void update(float dt);
  // Listener, reaction and best-chain bookkeeping after a counted hit.
  void onChainHit(HIT_CHAIN* chain);
  // The listener with code 3.
  void notifyChainEnd(HIT_CHAIN* chain);
  // Every chain free.
  void resetChains();
  // Sets the end request of the first chain when it names key; false otherwise.
  bool requestChainEnd(CChrKey key);
  // The removal callback: ends and frees every chain of the character.
  void onChrRemoved(CChrKey key);
  // Attaches the removal node to the character manager's removed-character
  // list (null: detaches it); the node calls onChrRemoved with the character's key.
  void attachRemovalListener(CChrRejectListenerList* list);

  // A copy of chain index taken under the mutex.
  HIT_CHAIN chain(int32_t index) const;
  void setListener(HitChainListener listener) { m_listener = listener; }
  bool hasMutex() const { return m_mutex.active != 0; }

  // The manager the damage job and the loop job use (null: none).
  static CHitChainMng* instance();
  static void setInstance(CHitChainMng* manager);

private:
  HIT_CHAIN* findChainLocked(CChrKey key, int32_t state);
  void resetChain(HIT_CHAIN* chain);
  void stepChains(float dt);
  // Starts chain for key: reset, key, handle, running.
  void beginChain(HIT_CHAIN* chain, CChrKey key);

  HIT_CHAIN m_chains[kChainCount];
  HitChainListener m_listener = nullptr;
  TChrRejectListenerNode m_removalNode;
  mutable MutexGuard m_mutex;
  Platform::Os::MutexState* m_state = nullptr; // m_mutex's state; null: no lock
};

// The damage job's entry: counts a damaging hit on key into its chain. False
// when the manager does not exist, the key is empty, damage is 0, onlyExisting
// is set and no chain of the key exists, or no chain is free.
bool addChainHit(CChrKey key, int32_t damage, float value, bool onlyExisting);
// Once per frame: steps the chains (when the manager exists) with the frame
// time, then counts the technical-recording environment timer down by it;
// returns the timer.
float updateHitChains();
// The attacked-state machine's transition: a return to state 1 from a state
// whose entry ends chains sets the end request of the character's chain.
void onAttackedStateChanged(CChrKey key, int32_t fromState, int32_t toState);

// The technical-recording environment timer (a float the loop job resets).
float trEnvTimer();
void setTrEnvTimer(float seconds);
