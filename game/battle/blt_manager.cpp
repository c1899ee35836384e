#include "game/battle/blt_manager.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/battle/battle_util.h"
#include "game/battle/blt_base.h"
#include "game/character/chr_base.h"
#include "engine/job/thread_pool.h"
#include "system/thread/lock_free_list.h"

namespace {

MutexGuard g_bulletMutex;
std::once_flag g_bulletMutexOnce;

// Holds "Bullete" for a scope; before the world set-up has made it, a
// process-local lock of the same kind keeps the pending list whole.
std::recursive_mutex g_localLock;

class BulletLock {
public:
  BulletLock() : m_held(waitMutexGuard(&g_bulletMutex)) {
    if (!m_held)
      g_localLock.lock();
  }
  ~BulletLock() {
    if (m_held)
      releaseMutexGuard(&g_bulletMutex);
    else
      g_localLock.unlock();
  }
  BulletLock(const BulletLock&) = delete;
  BulletLock& operator=(const BulletLock&) = delete;

private:
  bool m_held;
};

}  // namespace

void openBulletMutex() {
  std::call_once(g_bulletMutexOnce, [] { openMutexGuard(&g_bulletMutex, "Bullete"); });
}

bool isBulletMutexReady() { return g_bulletMutex.active != 0; }

CBltManager::CBltManager() {
  m_sentinel.next = &m_sentinel;
  m_sentinel.prev = &m_sentinel;
}

CBltManager::~CBltManager() {
  removeAllNow();
  if (m_previewTexture != nullptr && m_releaseTexture != nullptr)
    m_releaseTexture(m_previewTexture);
  m_previewTexture = nullptr;
  for (Node& node : m_nodes) {
    CBltBase* bullet = __atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE);
    if (bullet != nullptr)
      destroy(bullet);
  }
  releaseRetiredModels();
  for (Node& node : m_nodes) {
    delete node.kept;
    node.kept = nullptr;
  }
  m_indexCount = 0;
}

bool CBltManager::swapHeld(Node* node, CBltBase* expected, CBltBase* desired) {
  // The cell and its tag change as one 16-byte word; the tag grows on every
  // change, so a claim that read the cell before a release and a new claim
  // cannot succeed on the stale view.
  sysLockFreeNode seen{reinterpret_cast<uintptr_t>(expected), __atomic_load_n(&node->held.tag, __ATOMIC_ACQUIRE)};
  for (;;) {
    if (seen.next != reinterpret_cast<uintptr_t>(expected))
      return false;
    const sysLockFreeNode want{reinterpret_cast<uintptr_t>(desired), seen.tag + 1};
    if (compareExchange128(reinterpret_cast<sysLockFreeNode*>(&node->held), &seen, want))
      return true;
  }
}

void CBltManager::releaseHeld(Node* node) {
  // Claims change a cell only while it is empty and only the back job
  // releases one, so no other writer can touch a held cell: the tag is raised
  // first, then the pointer cleared (release), and a claim that finds the
  // cell empty sees the raised tag with it.
  const uint64_t tag = __atomic_load_n(&node->held.tag, __ATOMIC_RELAXED);
  __atomic_store_n(&node->held.tag, tag + 1, __ATOMIC_RELAXED);
  __atomic_store_n(&node->held.ptr, static_cast<CBltBase*>(nullptr), __ATOMIC_RELEASE);
}

bool CBltManager::nodeOfAddress(const void* address, int32_t* node) const {
  // The pool is one array: the node is the offset divided by the node size.
  const auto p = reinterpret_cast<uintptr_t>(address);
  const auto begin = reinterpret_cast<uintptr_t>(&m_nodes[0]);
  if (p < begin || p - begin >= sizeof(m_nodes))
    return false;
  if (node != nullptr)
    *node = static_cast<int32_t>((p - begin) / sizeof(Node));
  return true;
}

CBltManager::Node* CBltManager::nodeOf(const CBltBase* bullet) {
  if (bullet == nullptr)
    return nullptr;
  int32_t index = -1;
  if (bullet->handle().slot != nullptr && nodeOfAddress(bullet->handle().slot, &index) &&
      heldBy(m_nodes[index]) == bullet)
    return &m_nodes[index];
  for (Node& node : m_nodes)
    if (__atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE) == bullet)
      return &node;
  return nullptr;
}

bool CBltManager::isSerialInUse(int32_t serial) const {
  for (const Node& node : m_nodes) {
    const CBltBase* bullet = __atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE);
    if (bullet != nullptr && bullet->getSerial() == serial)
      return true;
  }
  return false;
}

int32_t CBltManager::claimedCount() const {
  int32_t count = 0;
  for (const Node& node : m_nodes)
    if (__atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE) != nullptr)
      ++count;
  return count;
}

int32_t CBltManager::keptBulletCount() const {
  int32_t count = 0;
  for (const Node& node : m_nodes)
    if (__atomic_load_n(&node.kept, __ATOMIC_ACQUIRE) != nullptr)
      ++count;
  return count;
}

BltHandle CBltManager::add(CBltBase* bullet, bool owned) { return claim(bullet, owned, true); }

CBltBase* CBltManager::takeKept() {
  // The bullet kept in the first free node, the node the claim takes next.
  // Once the node is released its bullet is reachable through the kept
  // pointer alone, and the exchange gives it to one taker only.
  for (int32_t word = 0; word < kMaskWords; ++word) {
    uint64_t candidates = __atomic_load_n(&m_freeMask[word], __ATOMIC_ACQUIRE);
    while (candidates != 0) {
      Node& node = m_nodes[word * 64 + __builtin_ctzll(candidates)];
      candidates &= candidates - 1;
      if (__atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE) != nullptr)
        continue;  // claimed since its release, not linked yet
      if (__atomic_load_n(&node.kept, __ATOMIC_ACQUIRE) == nullptr)
        return nullptr;
      return __atomic_exchange_n(&node.kept, static_cast<CBltBase*>(nullptr), __ATOMIC_ACQ_REL);
    }
  }
  return nullptr;
}

BltHandle CBltManager::claim(CBltBase* bullet, bool owned, bool ready, bool recyclable) {
  if (bullet == nullptr)
    return {};
  // The free mask is a hint for the scan (it still has the nodes claimed
  // since the last link pass); the 16-byte swap decides who claims a node.
  // (A node released while a claim scans may be missed by that claim:
  // releases run on the back job, claims in the update.)
  for (int32_t word = 0; word < kMaskWords; ++word) {
    uint64_t candidates = __atomic_load_n(&m_freeMask[word], __ATOMIC_ACQUIRE);
    while (candidates != 0) {
      const int32_t bit = __builtin_ctzll(candidates);
      candidates &= candidates - 1;
      Node& node = m_nodes[word * 64 + bit];
      if (__atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE) != nullptr || !swapHeld(&node, nullptr, bullet))
        continue;
      return claimed(&node, bullet,
                     static_cast<uint8_t>((owned ? kNodeOwned : 0) | (ready ? kNodeReady : 0) |
                                          (owned && recyclable ? kNodeRecyclable : 0)));
    }
  }
  return {};
}

BltHandle CBltManager::claimed(Node* claimedNode, CBltBase* bullet, uint8_t flags) {
  Node& node = *claimedNode;
  BltHandle handle;
  handle.slot = &node.held.ptr;
  handle.serial.value = bullet->getSerial();
  bullet->setHandle(handle);
  // The back job links a node only once it is ready; the flags are written
  // with atomics since a claim may run beside the back job.
  __atomic_store_n(&node.flags, flags, __ATOMIC_RELEASE);
  return handle;
}

void CBltManager::markReady(int32_t index) {
  // Until it is ready only its claimer writes the node's flags: a plain store.
  Node& node = m_nodes[index];
  __atomic_store_n(&node.flags, static_cast<uint8_t>(__atomic_load_n(&node.flags, __ATOMIC_ACQUIRE) | kNodeReady),
                   __ATOMIC_RELEASE);
}

void CBltManager::setFreeBit(int32_t index, bool free) {
  // Only the back job writes the mask (claims read it): a load and a store.
  uint64_t& word = m_freeMask[index / 64];
  const uint64_t bit = uint64_t{1} << (index % 64);
  const uint64_t old = __atomic_load_n(&word, __ATOMIC_RELAXED);
  __atomic_store_n(&word, free ? old | bit : old & ~bit, __ATOMIC_RELEASE);
}

void CBltManager::assignId(CBltBase* bullet) {
  const uint32_t key = bullet->getKey();
  if (BltKey::id(key) != BltKey::kNoId)
    return;
  const uint8_t group = BltKey::group(key);
  uint16_t ids[kNodeCount];
  int32_t count = 0;
  for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next) {
    const uint32_t k = heldBy(*n)->getKey();
    if (BltKey::group(k) == group && BltKey::id(k) != BltKey::kNoId)
      ids[count++] = BltKey::id(k);
  }
  std::sort(ids, ids + count);
  uint32_t id = 0;
  if (count > 0 && ids[0] == 0) {
    // One past the run of consecutive ids from 0 (repeated ids stay in the run).
    for (int32_t i = 1; i < count && ids[i] <= id + 1; ++i)
      id = ids[i];
    ++id;
  }
  if (id > 0x7ffe)
    return;
  bullet->setKey((key & 0xffff0000u) | id);
}

void CBltManager::renumber() {
  // The index arrays again from the list.
  m_indexCount = 0;
  for (Node* n = m_sentinel.next; n != &m_sentinel && m_indexCount < kNodeCount; n = n->next) {
    m_indexOrder[m_indexCount] = orderOf(n->key);
    m_indexNodes[m_indexCount++] = static_cast<uint8_t>(indexOf(n));
  }
}

int32_t CBltManager::insertPosition(uint32_t key) const {
  // The keys are sorted, so the position after the last key not above key is
  // the number of such keys: counted eight at a time without a branch on the
  // data (a binary search's steps are unpredictable and chained). The index
  // holds the keys with the top bit flipped, so signed compares give their
  // unsigned order.
  const int32_t probe = orderOf(key);
  int32_t i = 0;
  int32_t above = 0;
#if defined(__SSE2__)
  const __m128i p = _mm_set1_epi32(probe);
  __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
  for (; i + 8 <= m_indexCount; i += 8) {
    a = _mm_sub_epi32(a, _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&m_indexOrder[i])), p));
    b = _mm_sub_epi32(b, _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&m_indexOrder[i + 4])), p));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi32(a, b));
  above = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; i < m_indexCount; ++i)
    above += m_indexOrder[i] > probe ? 1 : 0;
  return m_indexCount - above;
}

BltHandle CBltManager::link(int32_t index) {
  assert(m_phaseInFlight == 0 && "bullets linked while a phase walks the live list");
  if (index < 0 || index >= kNodeCount)
    return {};
  Node* node = &m_nodes[index];
  CBltBase* bullet = __atomic_load_n(&node->held.ptr, __ATOMIC_ACQUIRE);
  const uint8_t flags = __atomic_load_n(&node->flags, __ATOMIC_ACQUIRE);
  if (bullet == nullptr || (flags & kNodeLive) != 0 || (flags & kNodeReady) == 0)
    return {};
  assignId(bullet);
  // After the last bullet whose key is not greater.
  const uint32_t key = bullet->getKey();
  const int32_t lo = insertPosition(key);
  Node* before = lo < m_indexCount ? &m_nodes[m_indexNodes[lo]] : &m_sentinel;
  node->key = key;
  node->next = before;
  node->prev = before->prev;
  before->prev->next = node;
  before->prev = node;
  // A ready node's flags change only on the back job: a plain store.
  __atomic_store_n(&node->flags, static_cast<uint8_t>(flags | kNodeLive), __ATOMIC_RELEASE);
  setFreeBit(index, false);
  ++m_liveCount;
  if (bullet->wantsListNotices())
    ++m_noticeListeners;
  // The index array takes the bullet at its list position; the indices from
  // there on move up by one.
  if (m_indexCount < kNodeCount) {
    const auto moved = static_cast<size_t>(m_indexCount - lo);
    std::memmove(&m_indexOrder[lo + 1], &m_indexOrder[lo], sizeof(int32_t) * moved);
    std::memmove(&m_indexNodes[lo + 1], &m_indexNodes[lo], moved);
    m_indexOrder[lo] = orderOf(key);
    m_indexNodes[lo] = static_cast<uint8_t>(index);
    ++m_indexCount;
  } else {
    renumber();
  }
  const int32_t position = lo;
  if (m_noticeListeners > 0)
    for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next)
      heldBy(*n)->onBulletAdded(bullet, position);
  return bullet->handle();
}

void CBltManager::linkPendingBullets() {
  // The nodes set up since the last pass, in node order: the claimed nodes
  // still in the free mask (released before and not linked since) whose
  // claimer has marked them ready. A node not ready yet waits for a later pass.
  for (int32_t word = 0; word < kMaskWords; ++word) {
    uint64_t candidates = __atomic_load_n(&m_freeMask[word], __ATOMIC_ACQUIRE);
    while (candidates != 0) {
      const int32_t bit = __builtin_ctzll(candidates);
      candidates &= candidates - 1;
      const Node& node = m_nodes[word * 64 + bit];
      if (heldBy(node) != nullptr && (__atomic_load_n(&node.flags, __ATOMIC_ACQUIRE) & (kNodeReady | kNodeLive)) == kNodeReady)
        link(word * 64 + bit);
    }
  }
}

void CBltManager::unlink(CBltBase* bullet) {
  assert(m_phaseInFlight == 0 && "a bullet unlinked while a phase walks the live list");
  Node* node = nodeOf(bullet);
  if (node == nullptr)
    return;
  if ((__atomic_load_n(&node->flags, __ATOMIC_ACQUIRE) & kNodeLive) != 0) {
    const int32_t position = positionOf(node);
    if (m_noticeListeners > 0)
      for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next)
        if (n != node)
          heldBy(*n)->onBulletRemoved(bullet, position);
    if (bullet->wantsListNotices() && m_noticeListeners > 0)
      --m_noticeListeners;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    __atomic_store_n(&node->flags, static_cast<uint8_t>(__atomic_load_n(&node->flags, __ATOMIC_ACQUIRE) & ~kNodeLive),
                     __ATOMIC_RELEASE);
    --m_liveCount;
    if (position >= 0 && position < m_indexCount && m_indexNodes[position] == indexOf(node)) {
      const auto moved = static_cast<size_t>(m_indexCount - position - 1);
      std::memmove(&m_indexOrder[position], &m_indexOrder[position + 1], sizeof(int32_t) * moved);
      std::memmove(&m_indexNodes[position], &m_indexNodes[position + 1], moved);
      --m_indexCount;
      if (m_liveCount > m_indexCount)
        renumber();
    } else {
      renumber();
    }
  }
  bullet->setHandle(BltHandle{});
  bullet->setSerial(-1);
}

void CBltManager::retireModel(CBltBase* bullet) {
  CChrModelBase* model = bullet->takeModel();
  if (model == nullptr)
    return;
  if (m_retiredCount < kNodeCount)
    m_retired[m_retiredCount++] = model;
  else
    delete model;  // unreachable: one model per node
}

void CBltManager::releaseRetiredModels() {
  for (int32_t i = 0; i < m_retiredCount; ++i) {
    delete m_retired[i];
    m_retired[i] = nullptr;
  }
  m_retiredCount = 0;
}

void CBltManager::destroy(CBltBase* bullet) {
  Node* node = nodeOf(bullet);
  unlink(bullet);
  bool owned = false;
  bool kept = false;
  if (node != nullptr) {
    const uint8_t flags = __atomic_load_n(&node->flags, __ATOMIC_ACQUIRE);
    owned = (flags & kNodeOwned) != 0;
    if (owned && (flags & kNodeRecyclable) != 0 && __atomic_load_n(&node->kept, __ATOMIC_ACQUIRE) == nullptr) {
      // Kept for the node's next creation: no job of it may still run.
      retireModel(bullet);
      bullet->joinJob();
      __atomic_store_n(&node->kept, bullet, __ATOMIC_RELEASE);
      kept = true;
    }
    __atomic_store_n(&node->flags, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
    releaseHeld(node);
    setFreeBit(indexOf(node), true);
  }
  if (owned && !kept) {
    retireModel(bullet);
    delete bullet;
  }
}

BltHandle CBltManager::getHandle(const CBltBase* bullet) const {
  return bullet != nullptr ? bullet->handle() : BltHandle{};
}

CBltBase* CBltManager::findLive(uint32_t key) const {
  for (const Node* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    if (BltKey::matches(key, heldBy(*n)->getKey()))
      return heldBy(*n);
  return nullptr;
}

namespace {
uint32_t packKey(uint32_t id, uint32_t group, uint32_t flag) {
  if ((id & 0x00ff0000u) != 0)
    return id;
  return BltKey::make(static_cast<uint16_t>(id), static_cast<uint8_t>(group), static_cast<uint8_t>(flag));
}
}  // namespace

BltHandle CBltManager::findByKey(uint32_t id, uint32_t group, uint32_t flag) const {
  return findByKey(packKey(id, group, flag));
}

BltHandle CBltManager::findByKey(uint32_t key) const {
  if (m_liveCount == 0)
    return {};
  const CBltBase* bullet = findLive(key);
  return bullet != nullptr ? bullet->handle() : BltHandle{};
}

CBltBase* CBltManager::findBullet(uint32_t id, uint32_t group, uint32_t flag) const {
  return findBullet(packKey(id, group, flag));
}

CBltBase* CBltManager::findBullet(uint32_t key) const { return m_liveCount == 0 ? nullptr : findLive(key); }

CBltBase* CBltManager::findBulletNoLock(uint32_t key) const { return findLive(key); }

void CBltManager::dropPending(int32_t index) {
  for (int32_t i = index + 1; i < m_pendingCount; ++i)
    m_pending[i - 1] = m_pending[i];
  --m_pendingCount;
  m_pending[m_pendingCount] = Pending{};
}

bool CBltManager::requestRemoveLocked(CBltBase* bullet) {
  Node* node = nodeOf(bullet);
  if (node == nullptr)
    return false;
  const int32_t index = indexOf(node);
  bool queued = false;
  for (int32_t i = 0; i < m_pendingCount && !queued; ++i)
    queued = m_pending[i].node == index && m_pending[i].serial == bullet->getSerial();
  if (!queued) {
    if (m_pendingCount >= kPendingMax) {
      // Nothing was queued: the bullet asks again from its main phase.
      bullet->setManagerCheck(1);
      return false;
    }
    m_pending[m_pendingCount++] = Pending{index, bullet->getSerial()};
  }
  if (bullet->removalRequested() == 0)
    bullet->setRemovalRequested(1);
  bullet->stopLaser();
  return true;
}

bool CBltManager::requestRemove(uint32_t key) {
  BulletLock lock;
  CBltBase* bullet = findLive(key);
  return bullet != nullptr && requestRemoveLocked(bullet);
}

bool CBltManager::requestRemove(CBltBase* bullet) {
  BulletLock lock;
  return requestRemoveLocked(bullet);
}

bool CBltManager::requestRemove(const BltHandle& handle) {
  BulletLock lock;
  return requestRemoveLocked(handle.get());
}

void CBltManager::processPendingRemovals() {
  BulletLock lock;
  int32_t i = 0;
  while (i < m_pendingCount) {
    const Pending entry = m_pending[i];
    CBltBase* bullet = __atomic_load_n(&m_nodes[entry.node].held.ptr, __ATOMIC_ACQUIRE);
    if (bullet == nullptr || bullet->getSerial() != entry.serial) {
      dropPending(i);
      continue;
    }
    if (bullet->removalRequested() > 0)
      bullet->setRemovalRequested(static_cast<uint8_t>(bullet->removalRequested() + 1));
    if (bullet->removalRequested() > 3) {
      int32_t count = m_destructibleCount.load(std::memory_order_relaxed);
      while (bullet->isDestructible() && count > 0 &&
             !m_destructibleCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
      }
      dropPending(i);
      destroy(bullet);
      continue;
    }
    ++i;
  }
}

bool CBltManager::removeBulletsOfOwner(const ChrHandle& owner, bool onlyOwnerBound) {
  const CAtkObjBase* chr = owner.slot != nullptr ? static_cast<const CAtkObjBase*>(*owner.slot) : nullptr;
  CBltBase* matches[kNodeCount];
  int32_t count = 0;
  for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next) {
    CBltBase* bullet = heldBy(*n);
    if (bullet->getOwnerChr() != chr || chr == nullptr)
      continue;
    if (!onlyOwnerBound) {
      // One per call: the first bullet of the owner not yet asked to go.
      if (bullet->removalRequested() != 0)
        continue;
      requestRemove(bullet);
      return false;
    }
    if (bullet->isFollowingOwner())
      matches[count++] = bullet;
  }
  for (int32_t i = 0; i < count; ++i)
    requestRemove(matches[i]);
  return false;
}

void CBltManager::removeAll(bool keepOwnerBound) {
  BulletLock lock;
  for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    if (!keepOwnerBound || !heldBy(*n)->isFollowingOwner())
      requestRemoveLocked(heldBy(*n));
}

void CBltManager::removeAllNow() {
  for (Node& node : m_nodes) {
    CBltBase* bullet = __atomic_load_n(&node.held.ptr, __ATOMIC_ACQUIRE);
    if (bullet != nullptr)
      destroy(bullet);
  }
  m_destructibleCount.store(0, std::memory_order_relaxed);
  BulletLock lock;
  m_pendingCount = 0;
  for (Pending& p : m_pending)
    p = Pending{};
}

bool CBltManager::retarget(uint32_t key, const MOVE_TARGET_PARAM& params, int32_t mode, uint16_t extraFlags,
                           int32_t playValue, uint16_t secondFlags) {
  BulletLock lock;
  CBltBase* bullet = findBulletNoLock(key);
  if (bullet == nullptr)
    return false;
  if (playValue != 0)
    bullet->setPlayValue(playValue);
  bullet->setExtraMoveFlags(static_cast<uint16_t>(extraFlags | 0x400u), secondFlags);
  bullet->aim(params, mode);
  return true;
}

void CBltManager::notifyCharacterChanged(int32_t a, int32_t b) {
  for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    heldBy(*n)->onCharacterChanged(a, b);
}

void CBltManager::onChrIndexShift(int32_t index, bool inserted) {
  for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    heldBy(*n)->shiftHitSets(index, inserted);
}

int16_t CBltManager::listIndexOf(const CBltBase* bullet) const {
  int32_t index = -1;
  if (bullet == nullptr || bullet->handle().slot == nullptr || !nodeOfAddress(bullet->handle().slot, &index))
    return -1;
  const Node& node = m_nodes[index];
  return heldBy(node) == bullet ? static_cast<int16_t>(positionOf(&node)) : -1;
}

int32_t CBltManager::positionOf(const Node* node) const {
  if ((__atomic_load_n(&node->flags, __ATOMIC_ACQUIRE) & kNodeLive) == 0)
    return -1;
  // Each live node's number is in the index once: a byte search finds it.
  const void* at = std::memchr(m_indexNodes, indexOf(node), static_cast<size_t>(m_indexCount));
  return at != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(at) - m_indexNodes) : -1;
}

CBltBase* CBltManager::liveAt(int32_t index) const {
  return index >= 0 && index < m_indexCount ? heldBy(m_nodes[m_indexNodes[index]]) : nullptr;
}

void CBltManager::setPreviewTexture(void* texture, void (*release)(void*)) {
  if (m_previewTexture != nullptr && m_releaseTexture != nullptr && m_previewTexture != texture)
    m_releaseTexture(m_previewTexture);
  m_previewTexture = texture;
  m_releaseTexture = release;
}

// ---------------------------------------------------------------- phases

#define BLT_FOR_LIVE(body)                                                 \
  for (Node* n = m_sentinel.next; n != &m_sentinel; n = n->next) {         \
    CBltBase* bullet = heldBy(*n);                                         \
    body;                                                                   \
  }

void CBltManager::submitPhase1(Radad::PThreadPool* pool) {
  m_phaseInFlight = 1;
  BLT_FOR_LIVE(bullet->submitPhase1(pool))
}
void CBltManager::submitPhase2(Radad::PThreadPool* pool) {
  m_phaseInFlight = 2;
  BLT_FOR_LIVE(bullet->submitPhase2(pool))
}
void CBltManager::submitPhase3(Radad::PThreadPool* pool) {
  m_phaseInFlight = 3;
  BLT_FOR_LIVE(bullet->submitPhase3(pool))
}
void CBltManager::submitPhase4(Radad::PThreadPool* pool) {
  m_phaseInFlight = 4;
  BLT_FOR_LIVE(bullet->submitPhase4(pool))
}
void CBltManager::submitPhase5(Radad::PThreadPool* pool) {
  m_phaseInFlight = 5;
  BLT_FOR_LIVE(bullet->submitPhase5(pool))
}

void CBltManager::joinPhase1(Radad::PThreadPool* pool) {
  // The render step that drew the retired models is over.
  releaseRetiredModels();
  BLT_FOR_LIVE(bullet->joinPhase1(pool))
  m_phaseInFlight = 0;
}
void CBltManager::joinPhase2(Radad::PThreadPool* pool) {
  BLT_FOR_LIVE(bullet->joinPhase2(pool))
  m_phaseInFlight = 0;
}
void CBltManager::joinPhase3(Radad::PThreadPool* pool) {
  BLT_FOR_LIVE(bullet->joinPhase3(pool))
  m_phaseInFlight = 0;
}
void CBltManager::joinPhase4(Radad::PThreadPool* pool) {
  BLT_FOR_LIVE(bullet->joinPhase4(pool))
  m_phaseInFlight = 0;
}
void CBltManager::joinPhase5(Radad::PThreadPool* pool) {
  BLT_FOR_LIVE(bullet->joinPhase5(pool))
  m_phaseInFlight = 0;
}

void CBltManager::updateDrawState() {
  ++m_drawStateUpdates;
  BLT_FOR_LIVE(bullet->updateDrawState())
}

#undef BLT_FOR_LIVE

// ---------------------------------------------------------------- the factory

BltHandle CBltManager::createBullet(const BULLET_DESC& source) {
  CBltFactory factory(source);
  const BULLET_DESC& desc = factory.desc();
  const int32_t kind = factory.kind();
  // A kept bullet is reset to a new one's state before it is claimed, as a
  // new bullet is made before.
  CBltBase* bullet = factory.accept() ? takeKept() : nullptr;
  if (bullet != nullptr)
    bullet->resetForReuse(desc.key);
  else
    bullet = factory.create(this);
  if (bullet == nullptr)
    return {};
  BltHandle handle = bullet->handle();
  if (!factory.accept()) {
    delete bullet;
    return {};
  }
  if (handle.get() == nullptr) {
    handle = claim(bullet, true, false, true);
    if (handle.isEmpty()) {
      delete bullet;
      return {};
    }
  }
  CBltBase* resolved = handle.get();
  if (resolved == nullptr)
    return handle;
  resolved->setup(desc, kind);
  int32_t index = -1;
  if (nodeOfAddress(handle.slot, &index))
    markReady(index);
  if (kind == kBltKindEffect) {
    ATTACK_DESC effect;
    copyAttackDesc(&effect, desc.effect);
    effect.blt = handle;
    effect.bltKey = resolved->getKey();
    effect.position = resolved->getPosition();
    effect.rotation = resolved->getRotation();
    const float s = resolved->getScale();
    effect.scale = float4{s, s, s, s};
    effect.followKind = 2;
    effect.keyFlag = resolved->isKeyFlagSet() ? 1 : 0;
    bltServices()->createEffect(effect);
  }
  if (resolved->isDestructible())
    addDestructible();
  return handle;
}
