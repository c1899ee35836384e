// The character manager of the game world: the registry of every character
// in play and the one driver of the characters' frame.
//
// Registry: a pool of 64 nodes (one array, so node addresses are ordered and
// a handle's slot is found by bisection), the character table in list order
// (the list is ordered by the characters' unsigned priority words, equal
// words in arrival order, keyless characters last), the index rebuilt once a
// frame from the characters that pass the reservation test, the removed-
// character listeners, and nine kept handles (0-4 talk-scene characters, 5 the
// local player's character, 6 the member dismissed by the co-op cap, 8 the
// operated party member). A character is named by {its node's character slot,
// its serial}; every listed character keeps its position as its list index.
//
// One frame, as the game main drives it: startFrameUpdate (co-op receive
// step, the detail budget and absent-character time, the navigation-refresh
// window, phase 1 of the key-flag-clear characters), startPhase1Late,
// waitPhase1; submitModelJobs (startPreUpdate), resetModelSets, waitModelJobs
// (waitPreUpdate); startPhase2, updateBeforePhase2Wait, waitPhase2; startPhase3, waitPhase3; postUpdate (draw states, camera lock);
// startPhase4, waitPhase4Of (player, then the others); startPhase5 (co-op
// publish step, collection queries), waitPhase5; rebuildIndex.
//
// Threads: everything here runs on the frame thread; a character's frame
// work runs only between its submit and its join. Nothing may add or remove
// characters between a phase start and its wait (asserted in debug builds).
// The listener list is linked and unlinked under its sequence lock; a removal
// calls the listeners without it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/job/thread_pool.h"
#include "game/battle/chr_reject_listener.h"
#include "game/character/chr_base.h"
#include "game/character/chr_cmd_create_info.h"
#include "game/character/chr_nearby_board.h"
#include "game/character/chr_push_board.h"

class CBltManager;
class CChrStatic;

// The position of a pointer in a 64-entry array with its count (searched four
// at a time), or count when it is not there.
int32_t findChrPointer(CChrBase* const* items, int32_t count, const CChrBase* chr);
// Removes [first, last) of a 64-entry array and shifts the tail down; the new count.
int32_t eraseChrPtrRange(CChrBase** items, int32_t count, int32_t first, int32_t last);
// Empties a fixed 64-pointer array.
template <class T, int32_t N>
inline void clearChrPtrArray64(TCountedArray<T, N>& array) {
  array.count = 0;
}

// Character predicates: a null character never matches.
bool isChrKeyMatch(const CChrBase* chr, uint32_t key);
bool isChrIdMatch(const CChrBase* chr, uint16_t charaId);
bool isChrSerialMatch(const CChrBase* chr, int32_t serial);
// False when b is null; true when a is null; else a's priority word is below b's.
bool isPriorityBelow(const CChrBase* a, const CChrBase* b);
// Owner byte 0xFF: the chara id alone; otherwise isChrKeyMatch.
bool isChrLookupMatch(const CChrBase* chr, uint32_t key);
// The first entry of [first, last) matching the key by isChrKeyMatch, or last.
CChrBase* const* findChrByKeyInArray(CChrBase* const* first, CChrBase* const* last, uint32_t key);
// The key built from parts: below 0x10000 {owner, flag bit at bit 6, id},
// otherwise id is a packed key already.
uint32_t makeLookupKey(uint32_t id, uint8_t owner, bool flag);
// Ascending by the AI tracer's ordering value (0 without a tracer).
void sortChrsByTracerValue(CChrBase** items, int32_t count);
// Ascending by creation sequence number, oldest first.
void sortChrsByCreationSeq(CChrBase** items, int32_t count);

class CChrManagerCm {
public:
  static constexpr int32_t kMaxChrs = 64;
  static constexpr int32_t kWindowSize = 5;
  static constexpr int32_t kPairSize = 2;
  static_assert(kMaxChrs <= CChrPushBoard::kCapacity);
  static constexpr int32_t kHandleCount = 9;
  static constexpr int32_t kTalkHandles = 5;
  static constexpr int32_t kHandlePlayer = 5, kHandleDismissed = 6, kHandleOperated = 8;
  static constexpr uint16_t kUnlisted = 0xFFFF;
  static constexpr int32_t kDetailBudget = 16;
  static constexpr int32_t kOwnerNumberLimit = 127;

  // One list node: the character slot handles point at, whether it is
  // listed and its flags (bit 0: the manager deletes the character on release).
  struct CChrObjNode {
    static constexpr uint8_t kFlagOwned = 1u << 0, kFlagKept = 1u << 1;
    CChrBase* chr = nullptr;
    uint8_t flags = 0;
    bool linked = false;
    // The slot-table entry the manager took for the character (-1: none).
    int32_t staticSlot = -1;
    CChrStatic* staticTable = nullptr;
    bool isFree() const { return chr == nullptr && !linked; }
  };

  // The reservation test of the index rebuild: a character it accepts is
  // left out of the index. The three tests answer false until their owners
  // (the character loader's queue, the world's global hold, the pending
  // character commands) install theirs.
  struct ReservationTests {
    std::function<bool(const CChrBase*)> loaderQueued;
    std::function<bool()> globalHold;
    std::function<bool(const CChrBase*)> commandPending;
  };

  // The game main's draw-mode status as postUpdate reads it: state 8 draws
  // only its focus character, state 9 (sub-state 254 or 9) only its pair.
  struct DrawModeView {
    bool active = false;
    int32_t state = 0;
    int32_t subState = 0;
    ChrHandle focus;
    ChrHandle pair[2];
  };

  // The game camera's lock as postUpdate writes it.
  struct CameraLock {
    bool exists = false;
    float4 point{};
    float yaw = 0.0f;
    int32_t recomputes = 0;
  };

  CChrManagerCm();
  // Releases every node (deleting the characters it owns) and clears the listeners.
  ~CChrManagerCm();
  CChrManagerCm(const CChrManagerCm&) = delete;
  CChrManagerCm& operator=(const CChrManagerCm&) = delete;

  // ---- Registry
  // Registers chr in the first free node at its priority position (after
  // every character of an equal word); owned: released characters are
  // deleted. A character without a handle serial takes an entry of the
  // slot table (CChrStatic) while it holds the node, so its handles resolve.
  // The handle {node's slot, serial}, empty when chr is null, in a node
  // already or the pool is full (nothing changes then), or when the serial
  // check fails (the character is listed all the same).
  ChrHandle addChr(CChrBase* chr, bool owned = false);
  // addChr for callers that keep the character themselves: true when it was
  // listed by this call.
  bool insertChr(CChrBase* chr) {
    if (chr == nullptr || chr->m_manager != nullptr)
      return false;
    addChr(chr);
    return isListed(chr);
  }
  // Unregisters chr: the kept handles naming it are emptied, the window and
  // the bullets follow, the other characters and the listeners are told,
  // it leaves the table (its node's slot stays set until releaseChr). The
  // list position that followed it, or count() when it was not listed.
  int32_t removeChr(CChrBase* chr);
  // removeChr, then frees its node (deleting the character when the node
  // owns it). False for null.
  bool releaseChr(CChrBase* chr);
  // A character's destructor: releaseChr once its own job is joined (a
  // teardown between a start and its wait is not a change of the list).
  void releaseDestroyed(CChrBase* chr);
  bool isListed(const CChrBase* chr) const;
  // Whether slot is exactly the character slot of one of the pool's nodes.
  bool isOwnSlot(CChrBase* const* slot) const;
  // Whether a listed character carries serial.
  bool hasSerial(int32_t serial) const;
  const CChrObjNode& node(int32_t index) const { return m_nodes[index]; }

  int32_t count() const { return static_cast<int32_t>(m_chrs.size()); }
  // The character table in list order (never grows beyond 64: no allocation).
  const std::vector<CChrBase*>& chrs() const { return m_chrs; }
  CChrBase* at(int32_t index) const {
    return index >= 0 && index < count() ? m_chrs[static_cast<size_t>(index)] : nullptr;
  }
  CChrBase* first() const { return at(0); }
  // The next character of the list holding chr, or null.
  static CChrBase* next(const CChrBase* chr);

  // ---- Lookups (list order; owner byte 0xFF matches any owner)
  ChrHandle findChrByKey(uint32_t key) const;
  ChrHandle findChrByKeyParts(uint32_t id, uint8_t owner, bool flag) const {
    return findChrByKey(makeLookupKey(id, owner, flag));
  }
  CChrBase* findChrById(uint32_t key) const;
  CChrBase* findChrByIdParts(uint32_t id, uint8_t owner, bool flag) const {
    return findChrById(makeLookupKey(id, owner, flag));
  }
  CChrBase* findChr(uint32_t key) const { return findChrById(key); }
  // The same over the index of the last rebuildIndex.
  CChrBase* findIndexedChr(uint32_t key) const;
  CChrBase* findIndexedChrParts(uint32_t id, uint8_t owner, bool flag) const {
    return findIndexedChr(makeLookupKey(id, owner, flag));
  }
  // Owner number for a new character of key's chara id: a requested number
  // already taken (listed, same chara id, flag bit 6 clear) becomes one more
  // than the end of the unbroken run of taken numbers holding it. Past 127:
  // answers the listed character with exactly key, else sets ownerNumber to
  // key's owner byte and answers null. Null in the other cases.
  CChrBase* chooseFreeOwnerNumber(int32_t* ownerNumber, uint32_t key) const;

  // Refills the index from the table, leaving out reserved characters.
  void rebuildIndex();
  int32_t indexCount() const { return m_indexCount; }
  CChrBase* indexAt(int32_t i) const { return i >= 0 && i < m_indexCount ? m_index[i] : nullptr; }
  // The index as an array of indexCount() entries in list order, which puts
  // the keys with flag bit 6 clear first: equalRangeChrsByFlag splits it.
  // Read by the hit path's phase-5 jobs.
  CChrBase* const* indexData() const { return m_index; }
  ReservationTests& reservationTests() { return m_reservation; }

  // ---- Listeners and neighbours
  CChrRejectListenerList& rejectListeners() { return m_listeners; }
  // Unlinks a listener under the list's lock.
  void removeRejectListener(TChrRejectListenerNode* node) { m_listeners.erase(node); }
  // The bullets told of index shifts on add and remove (null: none).
  void setBulletManager(CBltManager* bullets) { m_bullets = bullets; }
  CBltManager* bulletManager() const { return m_bullets; }

  // ---- Finding characters: chara ids, keys, role ids and condition lists
  // A chara id (owner byte above 254: any owner), a packed key or a role id
  // 50000-54999 relative to reference, over the table or (fromIndex) the
  // index; condition ids 55000-59999 and unknown roles answer null.
  CChrBase* resolveChrId(uint32_t id, uint32_t ownerByte, CChrBase* reference = nullptr,
                         bool fromIndex = false) const;
  CChrBase* resolveChrIdAll(uint32_t id, uint32_t ownerByte, CChrBase* reference) const {
    return resolveChrId(id, ownerByte, reference, false);
  }
  // The index-mode answer, only when it is a member of the index.
  CChrBase* resolveIndexedChrId(uint32_t id, uint32_t ownerByte, CChrBase* reference) const;
  CChrBase* resolveIndexedChrKey(uint32_t key, CChrBase* reference) const;
  // The local player's character only while it is in the index.
  CChrBase* getIndexedPlayerChr() const;
  bool isIndexed(const CChrBase* chr) const;
  // The reservation test the index leaves characters out by (false for null).
  bool isReserved(const CChrBase* chr) const;
  // Whether candidate meets condition (a chara id, a role id or a predicate
  // id 55000-59999) with extra as its argument, on behalf of subject.
  bool matchChrCondition(const CChrBase* candidate, int32_t condition, const CChrBase* extra,
                         const CChrBase* subject) const;
  // Filters candidates[0..candidateCount) into out (at most outCapacity; the
  // rest of out cleared) by the key-flag filter (0 or 1; else none), then by
  // every condition in turn, never keeping subject; appendSubject adds the
  // subject at the end. Sort modes 0-10 then order the kept list (stable).
  // Writes nothing but out and *outCount; answers out (null without out).
  CChrBase** filterChrList(uint32_t candidateCount, int32_t sortMode, const CChrBase* subject, CChrBase** out,
                           int32_t outCapacity, const int32_t* conditions, int32_t conditionCount,
                           const CChrBase* const* extras, int32_t* outCount, CChrBase* const* candidates,
                           int32_t flagFilter, bool appendSubject, const CChrBase* pivot) const;
  // filterChrList over the candidates given, or the table's run of the key
  // flag flagSelect chooses (-1: the subject's; other negatives: the whole
  // table). Without out a 65-entry buffer is allocated (the caller frees it
  // with delete[]).
  CChrBase** filterChrs(const CChrBase* subject, CChrBase** out, int32_t outCapacity, const int32_t* conditions,
                        int32_t conditionCount, const CChrBase* const* extras, int32_t* outCount,
                        CChrBase* const* candidates, int32_t candidateCount, int32_t flagSelect,
                        bool appendSubject, const CChrBase* pivot, int32_t sortMode) const;
  CChrBase** filterChrsBySingle(int32_t sortMode, int32_t condition, const CChrBase* subject, CChrBase** out,
                                int32_t outCapacity, const CChrBase* extra, int32_t* outCount) const;
  // filterChrList over the index run of the subject's key flag into a new
  // 65-entry buffer (the caller frees it with delete[]).
  CChrBase** filterIndexedChrs(int32_t sortMode, const CChrBase* subject, const int32_t* conditions,
                               int32_t conditionCount, const CChrBase* const* extras, int32_t* outCount) const;
  // A sort key of filterChrList: group first, then value, each ascending
  // (a NaN value ranks like an equal one: the order stays).
  struct ChrSortKey {
    uint32_t group;
    float value;
    bool operator<(const ChrSortKey& o) const { return group != o.group ? group < o.group : value < o.value; }
  };
  // The sort key of each of chrs[0..n) in sort mode; false when the mode
  // gives no order (mode 7, above 10, or 5/6/9/10 without their origin).
  bool makeSortKeys(int32_t sortMode, CChrBase* const* chrs, int32_t n, const CChrBase* subject,
                    const CChrBase* pivot, ChrSortKey* keys) const;

  // ---- Kept handles
  const ChrHandle& keptHandle(int32_t i) const { return m_handles[i]; }
  void setKeptHandle(int32_t i, const ChrHandle& h) {
    if (i >= 0 && i < kHandleCount)
      m_handles[i] = h;
  }
  // chr's own handle (the cell it is held in when unlisted); empty for null.
  static ChrHandle handleOf(const CChrBase* chr);
  // Stores handleOf(chr) as handle 5.
  void setPlayer(CChrBase* chr);
  // The character of handle 5 while it resolves, else null.
  CChrBase* getPlayerChr() const { return m_handles[kHandlePlayer].get(); }
  CChrBase* getPlayer() const { return getPlayerChr(); }
  CChrBase* getOperatedChr() const { return m_handles[kHandleOperated].get(); }
  CChrControllerBase* playerController = nullptr;

  // ---- Party queries (chr_party_query.cpp)
  // The operated party member while it exists and is neither down (main
  // state 7, current or reserved) nor in or reserved for main-status state 9.
  CChrBase* getOperatedMemberChr() const;
  // The operated member by chara id, any owner, whatever its state.
  CChrBase* findOperatedChr() const;
  // The next member in slot order (direction 1 forward, 0 backward) whose
  // character exists and is not down; null with the single-companion flag
  // set or fewer than two members.
  CChrBase* selectNextOperatedMember(int32_t direction) const;
  // A character whose chara id fills a party slot makes that slot the
  // operated one. In a co-op session the partner record of its chara id is
  // sent first; a null character does nothing.
  void onPartySlotChanged(CChrBase* chr);
  // Set: only the main character and the operated member take the field.
  uint8_t singleCompanion = 0;

  // ---- Creation (chr_create.cpp)
  // A character from request, keyed with a free owner number, listed (owned
  // by the manager), bound to its data records, attached to controller (when
  // given) and to the request's team when that team exists. Empty on failure.
  ChrHandle createChr(const CChrCreateInfo& request, CChrControllerBase* controller);
  // The local player's character of key at position, facing yaw, through the
  // spawner. Unless temporary it becomes handle 5 and its controller the
  // player controller (both are emptied first either way). Null on failure.
  CChrBase* createLocalPlayerChr(uint32_t key, const float4& position, float facing, bool temporary);
  // Forgets the local player's character and removes it.
  void releaseLocalPlayerChr();
  // Releases the player and creates key's character where it stood.
  CChrBase* recreateLocalPlayerChr(uint32_t key);
  // The player (the party's main character, or the operated member in its
  // place) at position, and the members 1-6 beside it at the party spawn
  // points through creation commands; with the companions away only the
  // operated member comes and the others' arrangement slots are reset.
  void createParty(const float4& position, float facing, bool temporary);
  // Moves the player and its team's members to position: the ground step is
  // off while the map's assets load (at least two frames), then everyone is
  // warped again onto the target height. Call from a micro-thread.
  void placeParty(const float4& position, float facing);

  // ---- Switching the operated character (chr_switch.cpp)
  // The player controller moves from the player's character O to N: O gets
  // an AI controller of the kind N had (none for 255), N's old controller is
  // removed, N becomes handle 5 and the party's main slot. Nothing when
  // either is missing or they are one character. Answers false. In a co-op
  // session, with both characters present, the member's character record
  // (N's chara id, O's as the partner) is sent first, whatever the send answers.
  bool changePlayerChr(const ChrHandle& newHandle);
  // Stops the player's character (move status state moveStateValue) and every
  // player-party character (setChrIdle), optionally waits for skill actions
  // to end, then waits until the player is idle or held: at most 120 frames.
  // Call from a micro-thread.
  void idlePartyAndWait(int32_t moveStateValue, bool waitForSkills);

  // ---- Party roster (chr_roster.cpp)
  // Puts the chara id of key into party slot 0-6 (chara id 0 empties it; a
  // slot of 7 or more with a chara id takes the first free slot), keeping the
  // field in step: the driven member hands control back first, pending
  // commands about the member are waited for, a leaving or replaced member's
  // character is removed, a new one re-enlisted or spawned beside the player,
  // and on the field the camera takes the party's keys (re-placed with
  // replaceCamera). Whether the party record changed. Call from a micro-thread.
  bool setPartyMemberSlot(uint32_t key, int32_t slot, bool replaceCamera);
  // An existing character rejoins the party: the local owner's partner team
  // alone, its hide timers ended, fade presets 16 and 17 back to 0, its model
  // visibility re-applied when its must-keep-updating answer differs from
  // wasAlwaysActive, its category-2 buffs re-applied. Null: nothing.
  void reenlistPartyChr(CChrBase* chr, bool wasAlwaysActive);
  // Dismisses one member (kind-6 command, its handle kept as handle 6) when
  // the local party and the other members' characters exceed eight.
  void enforceCoopPartyCap();
  // Sets dismissalPending while handle 6 still resolves; otherwise clears it
  // and runs enforceCoopPartyCap.
  void checkDismissalPending();
  // The companions-away upkeep of one frame of frames.
  void updateCompanionsAway(float frames);
  // Sends the companions off the field (flag set) or brings them back;
  // nothing with fewer than two party members.
  void applyCompanionsAway();
  // Frames until the companions-away flag flips (0: not waiting).
  float partyUpkeepTimer = 0.0f;
  // Set: the companions are off the field.
  uint8_t companionsAway = 0;
  // Set while the member dismissed by the cap is still on the field.
  uint8_t dismissalPending = 0;

  // ---- Per-frame budgets (chr_budget.cpp)
  static constexpr int32_t kLightSlots = 4;
  static constexpr int32_t kFirstChrLightId = 60;
  // Frame start: every listed character with a model has its light slots
  // emptied. Those stopped by the event script or held by status 31 in
  // state 1 are left alone; flagged always-full characters go full at once,
  // characters of rank 0 or below reduced. The rest, in compareChrDetailRank
  // order, take the full-detail budget (keyed characters go full past it)
  // and, while they fit, the four light slots (numbers 3 down to 0, in model
  // slot order). The light slots left over are switched off; their count.
  int32_t updateDetailBudget();
  // The monster-model class table ordering the front enemies (1000 bytes;
  // null: every model is class 1).
  const uint8_t* monsterModelClasses = nullptr;
  // The render system's light table: switches a light id off (unset: nothing).
  std::function<void(int32_t)> switchOffLight;

  // ---- Per-frame upkeep (chr_upkeep.cpp)
  // Before the phase-2 wait: near = some listed character keeps a squared
  // camera distance above 0 and below 81; the render-load byte follows the
  // frame renderer's load measure with hysteresis (a set byte stays set up
  // to 90, a clear one is set below 70); chrProximityRenderFlag becomes both.
  void updateProximityRenderFlag(int32_t loadMeasure);
  bool renderLoadByte() const { return m_renderLoad != 0; }
  // Time spent in the field (frames at 60 per second, 0..5,184,000): grows while
  // the game main's mode is 2 or 3 by the frame step times the player's time rate.
  void updateFieldTime(float step, int32_t gameMode, float timeRate);
  float fieldTimeTotal() const { return m_fieldTimeTotal; }
  // Time of characters who are not present: outside event scripts, in game
  // main modes 2 and 3, every progress record with a chara id gathers the frame
  // step times the time rate; then up to 10 records with a chara id from the
  // cursor on (420 looked at at most) hand their time to the record's timed
  // effect when no listed character has the chara id, and start again from 0.
  void updateAbsentChrTime(float step, float timeRate);
  float absentChrTime(int32_t record) const {
    return record >= 0 && record < kAbsentRecords ? m_absentTime[record] : 0.0f;
  }
  int32_t absentChrCursor() const { return m_absentCursor; }
  static constexpr int32_t kAbsentRecords = 420;
  // Handle 8 becomes, while the local player's character exists, the first
  // listed character not driven by the player controller that is a player
  // party character with the chara id the party operates; else it is empty.
  void updateOperatedMemberHandle();
  // The party engagement timer: 120 while another valid member of the local
  // player's team has a top hate target; otherwise it runs down by step (a
  // result below 0.0001 is 0). Party characters act out of combat only at 0.
  void updateEngagementTimer(float step);
  float partyEngagementTimer() const { return m_partyEngagement; }
  static constexpr float kPartyEngagementFrames = 120.0f;
  // The frame start's budgets (startFrameUpdate): the detail and light
  // budget, the absent-character time (the frame step at the world's rate
  // for mask 64) and the party engagement timer.
  void updateFrameStartBudgets();
  // Between the phase-2 start and its wait: the two round robins
  // (pickNearChrs), the companions-away upkeep, the operated member's handle,
  // the field time (at the player's own time scale for mask 4096, the
  // world's without a player) and the proximity render flag.
  void updateBeforePhase2Wait();

  // ---- Change hooks the constructor registers (skill style, skill learned, bond gauge)
  static void onSkillPaletteStyleChanged(uint16_t charaId, int32_t value);
  static void onChrSkillLearned(uint16_t charaId, const uint16_t* skillId, int32_t value);
  static void onChrBondGaugeChanged(uint16_t charaId, int32_t value, int32_t line);

  // ---- Services (chr_manager_services.cpp)
  // The handle of the listed character of a 32-bit key.
  ChrHandle findChrByKeyValue(uint32_t key) const { return findChrByKey(key); }
  // Hands the character camera set the keys of the party's characters in
  // party order (the operated one, and the others the party shows) and
  // where the list leaves the operated character; with select the set then
  // selects its camera.
  void refreshPartyCameraSet(bool select);
  // In a session with the co-op handlers ready: the deferred received
  // commands of the other members' operated and partner characters (of
  // connected members) are applied. True when some list was applied.
  bool flushOtherPlayerCommands();

  // ---- Frame
  // Co-op receive step, the window marks, then phase 1 of every character
  // whose key flag is clear.
  void startFrameUpdate(Radad::PThreadPool* pool, bool withModelPartRequests);
  // Phase 1 of the characters whose key flag is set.
  void startPhase1Late(Radad::PThreadPool* pool);
  void waitPhase1(Radad::PThreadPool* pool);
  // Every character's pre-update job (one loop; submitModelJobs is its name
  // in the model steps).
  void startPreUpdate(Radad::PThreadPool* pool);
  void submitModelJobs(Radad::PThreadPool* pool) { startPreUpdate(pool); }
  // Every character's model-set reset in this pre-update; each runs right
  // after that character's pre-update job is joined, so the frame thread
  // never touches a character while its job runs.
  void resetModelSets() { m_resetPending = true; }
  // Joins every pre-update job (and runs the pending model-set resets).
  void waitPreUpdate(Radad::PThreadPool* pool);
  void waitModelJobs(Radad::PThreadPool* pool) { waitPreUpdate(pool); }
  void startPhase2(Radad::PThreadPool* pool);
  // The per-frame rotation marks: soloMark (the AI-tracer step) on one
  // character (round robin over the characters with an AI tracer, ascending
  // by the tracer's order value), pairMark (the overhead probe) on two
  // consecutive characters (round robin over the non-humanoid characters
  // without a player, chain or script controller). No candidate: no mark and
  // the cursor stays. Picks while the phase-2 jobs run (reading only);
  // waitPhase2 sets the marks of each character after its join.
  void pickNearChrs();
  void waitPhase2(Radad::PThreadPool* pool);
  // Fills the push board from every character, then submits phase 3.
  void startPhase3(Radad::PThreadPool* pool);
  // Joins; the push board closes.
  void waitPhase3(Radad::PThreadPool* pool);
  // The push board of this phase 3 (filled when it started); null outside
  // phase 3, when the characters may change.
  const CChrPushBoard* pushBoard() const { return m_pushBoardOpen ? &m_pushBoard : nullptr; }
  // Fills the push board from every character and opens it; closes it. The
  // phase-3 start and wait do both; a caller that runs the map-collision
  // bodies itself brackets them so.
  void openPushBoard();
  void closePushBoard() { m_pushBoardOpen = false; }
  // Draw states (all, or the draw mode's focus or pair), then the camera lock.
  void postUpdate();
  // Every character publishes its committed pose, then the player's
  // character is submitted first, then every other one.
  void startPhase4(Radad::PThreadPool* pool);
  // Joins chr's phase 4; its removed sound playbacks are forgotten and the
  // 3D sources following the others move to its position. Null: nothing.
  void waitPhase4Of(CChrBase* chr);
  void joinPhase4Chr(CChrBase* chr) { waitPhase4Of(chr); }
  // waitPhase4Of the player (playerOnly) or every other character.
  void waitPhase4(bool playerOnly);
  // Co-op publish step, every character's collection queries, the nearby
  // board from the committed positions, then phase 5.
  void startPhase5(Radad::PThreadPool* pool);
  // Joins each character and runs its collection queries again; the nearby
  // board closes; then every character refreshes its key references.
  void waitPhase5(Radad::PThreadPool* pool);
  // The nearby board of this phase 5 (filled when it started); null outside
  // phase 5, when the characters may move.
  const CChrNearbyBoard* nearbyBoard() const { return m_nearbyBoardOpen ? &m_nearbyBoard : nullptr; }
  // Fills the nearby board from every character and opens it; closes it.
  void openNearbyBoard();
  void closeNearbyBoard() { m_nearbyBoardOpen = false; }
  // Map set-up: every listed character's preparation, or its reset.
  void prepareAllChrs();
  void resetAllChrs();

  void processEventRequests();

  // The first character of the navigation-refresh window.
  int32_t windowStart() const { return m_windowStart; }
  void setWindowStart(int32_t start) { m_windowStart = start; }
  int32_t detailBudget() const { return m_detailBudget; }

  DrawModeView drawMode;
  CameraLock cameraLock;

  // ---- Hit hooks (the damage job, one hit at a time)
  // A hit of attacker on target: the attacker is told of the hit it landed
  // (and a player-controlled attacker resets the field time), the target of
  // the hit it received; the active guides count it (type 22: the guide's
  // character lands the guide's attack; type 17: it is hit, counted only with
  // countAsHit); unless counterOnly, an attacker with condition 237 striking
  // from behind applies the next unheld skill of each of its back-attack buff
  // chains.
  void onChrHit(CChrBase* target, const DAMAGE_INFO* attack, uint64_t hitInfo, CChrBase* attacker, bool countAsHit,
                bool counterOnly);

private:
  int32_t nodeOf(const CChrBase* chr) const;
  bool isReserved(const CChrBase* chr, bool hold) const;
  int32_t firstFreeNode() const;
  void renumber(int32_t from);
  void beginPhase() { m_phaseWord = 1; }
  void endPhase() { m_phaseWord = 0; }
  void assertNoPhase() const;
  // Debug builds: a phase starts only after the previous phase's wait, with
  // every character's job joined (phase 4 reads what phase 3 resolved,
  // phase 5 what every character committed). Nothing in release builds.
  void assertPhaseBarrier() const;
  void coopFrameStart();
  void coopPhase5();

  CChrObjNode m_nodes[kMaxChrs];
  std::vector<CChrBase*> m_chrs;
  bool m_pushBoardOpen = false;
  CChrPushBoard m_pushBoard;
  bool m_nearbyBoardOpen = false;
  CChrNearbyBoard m_nearbyBoard;
  CChrBase* m_index[kMaxChrs] = {};
  int32_t m_indexCount = 0;
  CChrRejectListenerList m_listeners;
  ChrHandle m_handles[kHandleCount];
  ReservationTests m_reservation;
  CBltManager* m_bullets = nullptr;
  std::vector<CChrBase*> m_scratch;
  bool m_resetPending = false;
  CChrBase* m_soloPick = nullptr;
  CChrBase* m_pairPick[kPairSize] = {};
  int32_t m_detailBudget = kDetailBudget;
  int32_t m_windowStart = 0;
  int32_t m_soloCursor = 0;
  int16_t m_pairCursor = 0;
  uint8_t m_renderLoad = 0;
  float m_fieldTimeTotal = 0.0f;
  float m_partyEngagement = 0.0f;
  float m_absentTime[kAbsentRecords] = {};
  int32_t m_absentCursor = 0;
  // Non-zero between a phase start and its wait.
  uint32_t m_phaseWord = 0;
  bool m_releasingDestroyed = false;
};
