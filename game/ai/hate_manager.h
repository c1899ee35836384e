// The hate manager: per holder, a table of the hate it keeps toward other
// characters (target handle and key -> value), the threshold above which hate
// counts as engagement, the pool of hate requests applied once per frame by
// processRequests (and, in a co-op session, sent to the other members:
// game/ai/hate_commu.h), and the two tuning floats of "hate_param.dat" (sys
// table 47) that the attack revision reads. Tables are fixed arrays; lookups
// never allocate.
//
// Threads: every call takes the manager's mutex inside (the pending links
// their own), so the phase jobs of several characters may ask and queue at
// once; no call holds it on return. The request count is read without it.
// Pointers to records stay valid until the table changes on the frame thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "game/battle/util_handle.h"
#include "system/thread/sys_mutex.h"

class CChrBase;

// The hate one character holds toward another. targetHandle, when set, must
// resolve to target for the record to count as a valid target.
struct HATE_RECORD {
  const CChrBase* holder = nullptr;
  const CChrBase* target = nullptr;
  float amount = 0.0f;
  ChrHandle targetHandle;
};

// A hate record as another member reads it: the target's key and placement
// id, four half floats (the hate value, then three zeros) and four bytes.
struct HateTransferEntry {
  uint32_t key;
  uint32_t placement;
  uint16_t values[4];
  uint8_t bytes[4];
};
static_assert(sizeof(HateTransferEntry) == 20);

// The transfer form of record; false (out untouched) when its target is not
// a valid target any more.
bool toHateTransferEntry(const HATE_RECORD& record, HateTransferEntry* out);

// The hate table of one holder.
class CHateTable {
public:
  static constexpr int32_t kMaxEntries = 50;
  // The valid targets (resolving, hate at or above threshold), at most maximum, in table order.
  int32_t listTargets(const CChrBase** out, int32_t maximum, float threshold) const;
  int32_t count() const { return m_count; }
  const HATE_RECORD& at(int32_t i) const { return m_entries[i]; }

private:
  friend class CHateManager;
  const CChrBase* m_holder = nullptr;
  int32_t m_count = 0;
  HATE_RECORD m_entries[kMaxEntries];
};

// Hate request kinds (0-23) the manager names; the others are queued and
// carried as they are.
enum : int32_t {
  kHateReqSetHate = 0,
  kHateReqAddHate = 2,
  kHateReqSetComponents = 3,
  kHateReqRemoveTargetEverywhere = 4,
  kHateReqDropHolder = 5,
  kHateReqRemoveTarget = 6,
  kHateReqDropPair = 23,
  kHateReqKinds = 24,
  kHateReqFree = 255,
};

// A queued hate request: kind, the two characters (source first, target
// second), up to three values and a byte value.
struct HATE_REQUEST {
  int32_t kind = 0;
  ChrHandleWithKey first;
  ChrHandleWithKey second;
  float values[3] = {};
  uint8_t byteValue = 0;
};

// A hate link (a request the pending-link table holds) in its empty form:
// both handles empty, their keys 0.
void initHateLink(HATE_REQUEST* link);
// Clears the handles a request of its kind holds and marks it free (kind 255).
void resetHateRequest(HATE_REQUEST* request);

// Two distinct, present and living characters on different sides, not a
// player character paired with a player-side character.
bool canChrsFight(const CChrBase* a, const CChrBase* b);
// In a session: the handle resolves and its key names a character owned by
// another connected member.
bool isOtherPeerChr(const ChrHandleWithKey& chr);
// The handle resolves to a living local character, or names another peer's.
bool isLiveOrOtherPeerChr(const ChrHandleWithKey& chr);
// The character's event-hold count (nonzero: held by an event).
int32_t getEventHoldCount(const CChrBase& chr);

class CHateManager {
public:
  static constexpr int32_t kTableMax = 48;
  static constexpr int32_t kRequestMax = 200;
  static constexpr int32_t kPendingLinkMax = 10;
  static constexpr int32_t kListMax = 64;
  // The hate_param bytes the battle rules read.
  static constexpr int32_t kParamOffsetA = 48, kParamOffsetB = 52, kParamMinSize = 56;

  CHateManager();
  ~CHateManager();
  CHateManager(const CHateManager&) = delete;
  CHateManager& operator=(const CHateManager&) = delete;

  // Copies the two floats out of a hate_param table of size bytes; a table
  // too short for them leaves both at 0 and answers false.
  bool bindParams(const void* table, int64_t size);
  // The floats at bytes 48 and 52 (0 while unbound).
  float paramA() const { return m_paramA; }
  float paramB() const { return m_paramB; }

  // Sets (or adds) the record of holder toward target; false when the
  // holder's table or the table list is full. A non-empty targetHandle makes
  // the record count only while it resolves to target.
  bool setHate(const CChrBase* holder, const CChrBase* target, float amount, const ChrHandle& targetHandle = {});
  // Drops every table and request.
  void clear();
  // The record holder keeps toward target, or null.
  const HATE_RECORD* findHateRecord(const CChrBase* holder, const CChrBase* target) const;
  // The hate table held by holder; false (out null) when it holds none.
  bool findHolderTable(const CChrBase* holder, const CHateTable** out) const;
  // The valid targets of holder's table that reach the threshold (at most maximum).
  int32_t listTargets(const CChrBase* holder, const CChrBase** out, int32_t maximum) const;

  // Hate at or above the threshold counts as engagement.
  void setThreshold(float value);
  float threshold() const;
  // Some holder keeps a record toward target.
  bool isHateTarget(const CChrBase* target) const;
  // The holders whose valid record toward target reaches the threshold, at
  // most maximum, in table order (none while the threshold is 0 or less).
  int32_t listHoldersOf(const CChrBase* target, const CChrBase** out, int32_t maximum) const;
  // holder keeps a record toward a valid target that reaches the threshold.
  bool hasHateOverThreshold(const CChrBase* holder) const;
  // The target of holder's highest valid record at or above the threshold, or null.
  const CChrBase* findTopHateTarget(const CChrBase* holder) const;

  // Queues a request in the pool of 200; false when the pool is full.
  bool pushRequest(const HATE_REQUEST& request);
  // Queues a request of kind between holder and target.
  bool pushRequest(int32_t kind, const ChrHandleWithKey& holder, const ChrHandleWithKey& target);
  // One-character requests: queued when the character is live locally or
  // another peer's; false otherwise or when the pool is full.
  bool pushKind4Request(const ChrHandleWithKey& chr) { return pushOneChrRequest(4, chr); }
  bool pushKind5Request(const ChrHandleWithKey& chr) { return pushOneChrRequest(5, chr); }
  bool pushKind17Request(const ChrHandleWithKey& chr) { return pushOneChrRequest(17, chr); }
  bool pushKind19Request(const ChrHandleWithKey& chr) { return pushOneChrRequest(19, chr); }
  bool pushKind20Request(const ChrHandleWithKey& chr) { return pushOneChrRequest(20, chr); }
  bool pushKind22Request(const ChrHandleWithKey& chr) { return pushOneChrRequest(22, chr); }
  // A kind-7 request {source, target, byte} when both characters resolve.
  bool pushKind7Request(const ChrHandleWithKey& target, const ChrHandleWithKey& source, uint8_t value);
  // A kind-9 request (no character).
  bool pushKind9Request();
  // A kind-10 request {source, target, three values} when the two can fight.
  bool pushKind10Request(const ChrHandleWithKey& target, const ChrHandleWithKey& source, float value1, float value2,
                         float value3);
  // A kind-2 request adding amount to component 0 (x) or 1 (y) of holder's
  // hate toward target (the other component 0), when the two can fight and
  // the component is 0 or 1.
  bool requestAddHate(const ChrHandleWithKey& target, const ChrHandleWithKey& holder, float amount,
                      int32_t component);
  // Appends a link to the pending-link table of ten; false when it is full.
  bool pushPendingLink(const HATE_REQUEST& link);
  int32_t pendingLinkCount() const;
  // The pending links in order (copied out under their lock); the count.
  int32_t copyPendingLinks(HATE_REQUEST* out, int32_t maximum) const;

  // The per-frame pass: in a session with requests queued, packs and sends
  // them to the other members; then takes the hate commands received; then
  // applies the queued requests and empties the pool.
  void processRequests();
  // processRequests of the world's manager (nothing without one): the form
  // the game main's back job runs as its hate step.
  static void runStep();
  // The queued requests in order (copied out under the mutex); the count.
  int32_t copyRequests(HATE_REQUEST* out, int32_t maximum) const;
  int32_t requestCount() const;
  void clearRequests();

  // Takes a character whose state flag 6 was set (false when the list is full).
  bool postFlaggedChr(const ChrHandleWithKey& chr);
  // The characters taken so far (copied out under the mutex); the count.
  int32_t copyFlaggedChrs(ChrHandleWithKey* out, int32_t maximum) const;

  // The world's manager, or null when none is installed.
  static CHateManager* instance();
  // Installs the world's manager (null removes it); the previous one.
  static CHateManager* install(CHateManager* manager);

private:
  CHateTable* findTable(const CChrBase* holder);
  const CHateTable* findTable(const CChrBase* holder) const;
  const HATE_RECORD* topRecord(const CChrBase* holder) const;
  bool pushOneChrRequest(int32_t kind, const ChrHandleWithKey& chr);
  void sendRequests();
  void applyRequest(const HATE_REQUEST& request);
  void removeTargetLocked(const CChrBase* target, CHateTable* only);

  mutable std::mutex m_lock;
  CHateTable m_tables[kTableMax];
  int32_t m_tableCount = 0;
  HATE_REQUEST m_requests[kRequestMax];
  // Advanced by compare-and-swap, so that it can be read without the mutex.
  std::atomic<int32_t> m_requestCount{0};
  sysMutex m_linkLock;
  HATE_REQUEST m_pendingLinks[kPendingLinkMax];
  int32_t m_pendingLinkCount = 0;
  ChrHandleWithKey m_flagged[kListMax];
  int32_t m_flaggedCount = 0;
  float m_paramA = 0.0f;
  float m_paramB = 0.0f;
  float m_threshold = 0.0f;
};
