// The world's bullet manager: owns every bullet of the world, steps them
// through their five phases, links new ones and destroys removed ones.
//
// Bullets are claimed into a fixed pool of 128 nodes. Each node holds a tagged
// pointer {bullet, tag} changed only by 16-byte compare-and-swap with the tag
// raised on every change; a bullet handle is {the node's pointer cell, the
// bullet's serial}, so a handle of a released node never resolves to a later
// bullet in that node (the serial differs, and a destroyed bullet's serial is
// -1). A claimed bullet is not stepped until the back job links it into the
// live list, which is kept sorted by key, with an index array in list order.
//
// Keys: id in bits 0-15 (0x7fff: none yet, and the wildcard of searches),
// group byte in bits 16-23, flag byte in bits 24-31. Keys are not unique: the
// key operations serve scripts; inside the game bullets are removed by handle.
//
// Removal is deferred: a request marks the bullet (its phases stop at once)
// and queues it; each back-job pass raises its removal byte and the pass that
// takes it above 3 destroys it, the third pass after the request. A bullet is
// queued at most once; when the queue is full the request fails and the
// bullet's manager-check byte makes its main phase ask again next frame.
//
// Threads: `add` may run on any thread (lock-free node claim). Linking,
// destruction and the phase walks take no lock: the back job (links,
// removals) runs in the render step's batch, the phase walks in the update,
// and the two never overlap. The pending queue, `requestRemove`, `removeAll`
// and `retarget` are guarded by the named mutex "Bullete" once it exists.
// A destroyed bullet's model is kept until the render step has ended and
// released at the next update (`releaseRetiredModels`, run by `joinPhase1`).
#pragma once

#include <atomic>
#include <cstdint>

#include "game/battle/util_handle.h"

namespace Radad {
class PThreadPool;
}

class CBltBase;
class CChrModelBase;
struct BULLET_DESC;
struct MOVE_TARGET_PARAM;

// Bullet key layout.
namespace BltKey {
constexpr uint16_t kNoId = 0x7fff;
constexpr uint32_t make(uint16_t id, uint8_t group, uint8_t flag) {
  return static_cast<uint32_t>(id) | static_cast<uint32_t>(group) << 16 | static_cast<uint32_t>(flag) << 24;
}
constexpr uint16_t id(uint32_t key) { return static_cast<uint16_t>(key & 0xffffu); }
constexpr uint8_t group(uint32_t key) { return static_cast<uint8_t>((key >> 16) & 0xffu); }
constexpr uint8_t flag(uint32_t key) { return static_cast<uint8_t>(key >> 24); }
// Whether bullet key k answers search key s: a wildcard id matches by group.
constexpr bool matches(uint32_t search, uint32_t k) {
  return id(search) == kNoId ? group(search) == group(k) : search == k;
}
}  // namespace BltKey

// The pointer cell and tag of one node; the cell is what bullet handles point at.
struct alignas(16) CBltTaggedPtr {
  CBltBase* ptr = nullptr;
  uint64_t tag = 0;
};
static_assert(sizeof(CBltTaggedPtr) == 16);

// Creates (or opens) the named mutex "Bullete" once per process; the manager
// locks it only after this. Called by the world set-up.
void openBulletMutex();
// Whether "Bullete" exists.
bool isBulletMutexReady();

class CBltManager {
public:
  static constexpr int32_t kNodeCount = 128;
  static constexpr int32_t kPendingMax = 128;
  static constexpr uint8_t kNodeOwned = 0x01;
  static constexpr uint8_t kNodeLive = 0x02;
  static constexpr uint8_t kNodeReady = 0x04;  // set up: the back job may link it
  static constexpr uint8_t kNodeRecyclable = 0x08;  // made by createBullet: kept when destroyed

  CBltManager();
  // removeAllNow, then every bullet still claimed is destroyed.
  ~CBltManager();
  CBltManager(const CBltManager&) = delete;
  CBltManager& operator=(const CBltManager&) = delete;

  // ---- nodes and handles
  // The node whose cell contains address; false for an address outside the pool.
  bool nodeOfAddress(const void* address, int32_t* node) const;
  // Whether a claimed bullet carries this serial.
  bool isSerialInUse(int32_t serial) const;
  // Claims a free node for bullet (owned: deleted on destruction). Sets the
  // bullet's own handle. Empty handle for null or when all 128 nodes are taken.
  BltHandle add(CBltBase* bullet, bool owned);
  // Puts the claimed bullet of node into the live list (an id is given to a
  // key whose id is 0x7fff). Empty handle for a node without a bullet or one
  // already linked.
  BltHandle link(int32_t node);
  // Back job: links every claimed bullet not yet in the live list.
  void linkPendingBullets();
  // Back job, under "Bullete": one pass over the pending removals.
  void processPendingRemovals();
  // Takes the bullet out of the live list, empties its handle, serial -1.
  void unlink(CBltBase* bullet);
  // Unlinks the bullet, releases its node and deletes it when owned. Its
  // model is retired, not deleted. A bullet createBullet made is not deleted
  // but kept in its node (one per node) for the next creation there.
  void destroy(CBltBase* bullet);

  // ---- creation (the factory)
  // Builds the bullet the record describes, claims a node and sets it up.
  // Empty handle without memory or without a free node (the bullet is destroyed).
  // The bullet kept in the first free node, if any, is used again (reset to
  // a new bullet's state) instead of a new one.
  BltHandle createBullet(const BULLET_DESC& desc);
  // Destroyed bullets kept for reuse.
  int32_t keptBulletCount() const;

  // ---- phases over the live list in order
  void submitPhase1(Radad::PThreadPool* pool);
  void submitPhase2(Radad::PThreadPool* pool);
  void submitPhase3(Radad::PThreadPool* pool);
  void submitPhase4(Radad::PThreadPool* pool);
  void submitPhase5(Radad::PThreadPool* pool);
  // joinPhase1 first releases the models retired by the last render step.
  void joinPhase1(Radad::PThreadPool* pool);
  void joinPhase2(Radad::PThreadPool* pool);
  void joinPhase3(Radad::PThreadPool* pool);
  void joinPhase4(Radad::PThreadPool* pool);
  void joinPhase5(Radad::PThreadPool* pool);
  // Main thread: every live bullet's draw state.
  void updateDrawState();
  // How often the draw state was updated (the frame skips it while the field is hidden).
  uint32_t drawStateUpdates() const { return m_drawStateUpdates; }

  // ---- searches (live list only)
  // The bullet's own handle; empty for null.
  BltHandle getHandle(const CBltBase* bullet) const;
  // A first argument with a non-zero third byte is taken as a packed key.
  BltHandle findByKey(uint32_t id, uint32_t group, uint32_t flag) const;
  // First live bullet in key order answering key; empty when none.
  BltHandle findByKey(uint32_t key) const;
  CBltBase* findBullet(uint32_t id, uint32_t group, uint32_t flag) const;
  CBltBase* findBullet(uint32_t key) const;
  // findBullet (key) for callers that hold "Bullete" already.
  CBltBase* findBulletNoLock(uint32_t key) const;

  // ---- removal
  // Scripts: removal of the first bullet answering key. False when none
  // answers or the queue is full.
  bool requestRemove(uint32_t key);
  // Removal of this bullet: marks it (its phases stop), tells its laser and
  // queues it unless already queued. False when the queue is full (the
  // bullet's manager-check byte is set so that its main phase asks again) or
  // the bullet is not claimed here.
  bool requestRemove(CBltBase* bullet);
  bool requestRemove(const BltHandle& handle);
  // Without onlyOwnerBound: the first bullet of owner; with it, every bullet
  // of owner following its owner. Answers false.
  bool removeBulletsOfOwner(const ChrHandle& owner, bool onlyOwnerBound);
  // Every live bullet; with keepOwnerBound those following their owner stay.
  void removeAll(bool keepOwnerBound);
  // Destroys every claimed bullet now and empties the queue.
  void removeAllNow();
  // Aims the first bullet answering key again. False when none answers.
  bool retarget(uint32_t key, const MOVE_TARGET_PARAM& params, int32_t mode, uint16_t extraFlags, int32_t playValue,
                uint16_t secondFlags);
  // The attack objects' character-change hook of every live bullet.
  void notifyCharacterChanged(int32_t a, int32_t b);
  // A character was inserted at (or removed from) list index: every live
  // bullet's per-hit sets open (or close) the gap there.
  void onChrIndexShift(int32_t index, bool inserted);

  // ---- state
  // Bullets in the live list.
  int32_t liveCount() const { return m_liveCount; }
  // Claimed nodes (linked or not).
  int32_t claimedCount() const;
  // The bullet's position in the live list; -1 when it is not linked here.
  int16_t listIndexOf(const CBltBase* bullet) const;
  // The live bullet at index (list order); null out of range.
  CBltBase* liveAt(int32_t index) const;
  int32_t pendingCount() const { return m_pendingCount; }
  int32_t destructibleCount() const { return m_destructibleCount.load(std::memory_order_relaxed); }
  // Bullets are made on any worker: the count changes atomically.
  void addDestructible() { m_destructibleCount.fetch_add(1, std::memory_order_relaxed); }
  // Models of destroyed bullets waiting for the end of the render step.
  int32_t retiredModelCount() const { return m_retiredCount; }
  // Deletes the retired models (the update, after the render step).
  void releaseRetiredModels();
  // The trajectory preview texture (owned; deleted with the manager).
  const void* previewTexture() const { return m_previewTexture; }
  void setPreviewTexture(void* texture, void (*release)(void*));

private:
  // The key at link lives in the node: the sorted insert and a bullet's list
  // index (found by key in the index array) touch the pool, not the bullets.
  struct Node {
    CBltTaggedPtr held;
    Node* next = nullptr;
    Node* prev = nullptr;
    uint32_t key = 0;
    uint8_t flags = 0;
    // A destroyed bullet of createBullet kept for the next creation: written
    // by destroy before the node is released, taken by exchange once it is.
    CBltBase* kept = nullptr;
  };
  struct Pending {
    int32_t node = -1;
    int32_t serial = -1;
  };

  // The node's bullet: claims change the cell by compare-and-swap on other
  // threads, so it is read atomically (a plain load on the machine).
  static CBltBase* heldBy(const Node& node) { return __atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE); }
  BltHandle claim(CBltBase* bullet, bool owned, bool ready, bool recyclable = false);
  BltHandle claimed(Node* node, CBltBase* bullet, uint8_t flags);
  // Takes the bullet kept in the first free node; null when that node keeps
  // none (or another creation took it first).
  CBltBase* takeKept();
  // The node may be linked by the next pass.
  void markReady(int32_t index);
  // Sets or clears node index's bit of the free mask (back job only).
  void setFreeBit(int32_t index, bool free);
  // Empties a held cell (back job only).
  void releaseHeld(Node* node);
  Node* nodeOf(const CBltBase* bullet);
  // The node's position in the index array; -1 when not linked.
  int32_t positionOf(const Node* node) const;
  int32_t indexOf(const Node* node) const { return static_cast<int32_t>(node - m_nodes); }
  // Where a bullet of key joins the index: after the last key not above it.
  int32_t insertPosition(uint32_t key) const;
  // A key with its top bit flipped: signed order of these is the keys' order.
  static int32_t orderOf(uint32_t key) { return static_cast<int32_t>(key ^ 0x80000000u); }
  bool swapHeld(Node* node, CBltBase* expected, CBltBase* desired);
  void assignId(CBltBase* bullet);
  void renumber();
  bool requestRemoveLocked(CBltBase* bullet);
  CBltBase* findLive(uint32_t key) const;
  void retireModel(CBltBase* bullet);
  void dropPending(int32_t index);

  static constexpr int32_t kMaskWords = kNodeCount / 64;

  Node m_nodes[kNodeCount];
  // Bit n: node n was released and not linked since: every free node, and
  // the nodes claimed since the last link pass. Written by the back job only
  // (releases set bits, links clear them); claims scan it as a hint and the
  // link pass finds the new nodes in it.
  uint64_t m_freeMask[kMaskWords] = {~uint64_t{0}, ~uint64_t{0}};
  Node m_sentinel;
  int32_t m_liveCount = 0;
  // The live list as arrays in list order: the keys at link as orderOf gives
  // them (searched without touching the nodes) and the node numbers (a node's
  // position is where its number stands).
  alignas(16) int32_t m_indexOrder[kNodeCount] = {};
  uint8_t m_indexNodes[kNodeCount] = {};
  static_assert(kNodeCount <= 256, "node numbers are bytes");
  int32_t m_indexCount = 0;
  Pending m_pending[kPendingMax];
  int32_t m_pendingCount = 0;
  void* m_previewTexture = nullptr;
  void (*m_releaseTexture)(void*) = nullptr;
  std::atomic<int32_t> m_destructibleCount{0};
  int32_t m_noticeListeners = 0;  // live bullets that take the list notices
  CChrModelBase* m_retired[kNodeCount] = {};
  int32_t m_retiredCount = 0;
  uint32_t m_drawStateUpdates = 0;
  // The phase submitted and not yet joined (0: none); linking and unlinking
  // assert it is 0, the order the frame and the back job keep.
  int32_t m_phaseInFlight = 0;
};
