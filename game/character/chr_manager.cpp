#include "game/character/chr_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/blt_manager.h"
#include "game/battle/change_hooks.h"
#include "game/character/chr_bond_hooks.h"
#include "game/character/chr_static.h"
#include "game/character/enemy_manager_cm.h"
#include "game/online/net_matching.h"
#include "system/media/sound3d_table.h"

namespace {
constexpr uint32_t kIdentityMask = 0xFFFF40FFu;  // chara id, flag bit 6, owner
constexpr uint8_t kAnyOwner = 0xFF;

// The serial a handle of chr carries: the slot table's handle serial once the
// character holds a slot there, else the serial drawn at construction.
int32_t handleSerialOf(const CChrBase* chr) {
  return chr->serial != -1 ? chr->serial : static_cast<int32_t>(chr->getChrSerial());
}

// The slot table confirms the serial; with no table every handle passes.
bool verifyChrHandleSerial(const ChrHandle& h) {
  const CChrStatic* table = CChrStatic::instance();
  if (table == nullptr)
    return true;
  return h.slot != nullptr && table->checkSerial(*h.slot, h.serial.value);
}

int32_t tracerValue(const CChrBase* chr) { return chr->aiUnit != nullptr ? chr->aiUnit->orderValue : 0; }
} // namespace

// ---- Free helpers -------------------------------------------------------------

int32_t findChrPointer(CChrBase* const* items, int32_t count, const CChrBase* chr) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    if (items[i] == chr)
      return i;
    if (items[i + 1] == chr)
      return i + 1;
    if (items[i + 2] == chr)
      return i + 2;
    if (items[i + 3] == chr)
      return i + 3;
  }
  for (; i < count; ++i)
    if (items[i] == chr)
      return i;
  return count;
}

int32_t eraseChrPtrRange(CChrBase** items, int32_t count, int32_t first, int32_t last) {
  if (last > count)
    last = count;
  if (first < 0 || first >= last)
    return count;
  std::copy(items + last, items + count, items + first);
  const int32_t left = count - (last - first);
  std::fill(items + left, items + count, nullptr);
  return left;
}

bool isChrKeyMatch(const CChrBase* chr, uint32_t key) {
  return chr != nullptr && ((chr->getKey() ^ key) & kIdentityMask) == 0;
}

bool isChrIdMatch(const CChrBase* chr, uint16_t charaId) { return chr != nullptr && chr->getCharaId() == charaId; }

bool isChrSerialMatch(const CChrBase* chr, int32_t serial) {
  return chr != nullptr && handleSerialOf(chr) == serial;
}

bool isPriorityBelow(const CChrBase* a, const CChrBase* b) {
  if (b == nullptr)
    return false;
  if (a == nullptr)
    return true;
  return a->priorityWord < b->priorityWord;
}

bool isChrLookupMatch(const CChrBase* chr, uint32_t key) {
  const CChrKey k{key};
  return k.owner() == kAnyOwner ? isChrIdMatch(chr, k.charaId()) : isChrKeyMatch(chr, key);
}

CChrBase* const* findChrByKeyInArray(CChrBase* const* first, CChrBase* const* last, uint32_t key) {
  for (; first != last; ++first)
    if (isChrKeyMatch(*first, key))
      return first;
  return last;
}

uint32_t makeLookupKey(uint32_t id, uint8_t owner, bool flag) {
  if (id >= 0x10000u)
    return id;
  return CChrKey::make(owner, flag ? CChrKey::kIdentityFlag : 0, static_cast<uint16_t>(id)).value;
}

void sortChrsByTracerValue(CChrBase** items, int32_t count) {
  std::sort(items, items + count, [](const CChrBase* a, const CChrBase* b) { return tracerValue(a) < tracerValue(b); });
}

void sortChrsByCreationSeq(CChrBase** items, int32_t count) {
  std::sort(items, items + count, [](const CChrBase* a, const CChrBase* b) {
    return static_cast<int32_t>(a->creationNumber) < static_cast<int32_t>(b->creationNumber);
  });
}

// ---- Registry -----------------------------------------------------------------

CChrManagerCm::CChrManagerCm() {
  m_chrs.reserve(kMaxChrs);
  m_scratch.reserve(kMaxChrs);
  // The change hooks; a full table skips them.
  skillStyleHooks().appendOnce(&onSkillPaletteStyleChanged);
  skillLearnedHooks().appendOnce(&onChrSkillLearned);
  bondGaugeHooks().appendOnce(&onChrBondGaugeChanged);
}

CChrManagerCm::~CChrManagerCm() {
  // A start left without its wait (the world torn down between frames) is joined first.
  for (CChrBase* chr : m_chrs)
    chr->joinJob();
  endPhase();
  closePushBoard();
  closeNearbyBoard();
  for (CChrObjNode& n : m_nodes)
    if (n.chr != nullptr)
      releaseChr(n.chr);
  // Characters still listed without a node slot (cleared by their owner).
  while (!m_chrs.empty())
    removeChr(m_chrs.back());
  m_listeners.clear();
  m_indexCount = 0;
}

void CChrManagerCm::assertPhaseBarrier() const {
#ifndef NDEBUG
  assert(m_phaseWord == 0 && "a phase starts before the previous phase's wait");
  for (const CChrBase* chr : m_chrs)
    assert(chr->jobPhase() == 0 && "a phase starts while a character's job of the previous one runs");
#endif
}

void CChrManagerCm::assertNoPhase() const {
  assert((m_phaseWord == 0 || m_releasingDestroyed) && "characters added or removed while phase jobs run");
}

void CChrManagerCm::releaseDestroyed(CChrBase* chr) {
  m_releasingDestroyed = true;
  releaseChr(chr);
  m_releasingDestroyed = false;
}

CChrBase* CChrManagerCm::next(const CChrBase* chr) {
  if (chr == nullptr || chr->m_manager == nullptr || chr->managerIndex < 0)
    return nullptr;
  return chr->m_manager->at(chr->managerIndex + 1);
}

void CChrManagerCm::renumber(int32_t from) {
  // A listed character's hit-set bit is its list index: the hit sets shift
  // with the list on every add and remove.
  for (int32_t i = from; i < count(); ++i) {
    CChrBase* chr = m_chrs[static_cast<size_t>(i)];
    chr->managerIndex = static_cast<int16_t>(i);
    chr->hitSlot = static_cast<int16_t>(i);
  }
}

int32_t CChrManagerCm::nodeOf(const CChrBase* chr) const {
  // The node whose slot holds it, or the one its cell names (a character
  // being destroyed empties its slot before it leaves).
  for (int32_t i = 0; i < kMaxChrs; ++i)
    if (m_nodes[i].chr == chr || &m_nodes[i].chr == chr->holderCell)
      return i;
  return -1;
}

int32_t CChrManagerCm::firstFreeNode() const {
  for (int32_t i = 0; i < kMaxChrs; ++i)
    if (m_nodes[i].isFree())
      return i;
  return -1;
}

bool CChrManagerCm::isListed(const CChrBase* chr) const {
  return chr != nullptr && chr->m_manager == this && chr->managerIndex >= 0 && chr->managerIndex < count() &&
         m_chrs[static_cast<size_t>(chr->managerIndex)] == chr;
}

bool CChrManagerCm::isOwnSlot(CChrBase* const* slot) const {
  // Bisection over the pool by address: the nodes are one array.
  const std::less<CChrBase* const*> below;
  int32_t lo = 0, hi = kMaxChrs;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (below(&m_nodes[mid].chr, slot))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < kMaxChrs && &m_nodes[lo].chr == slot;
}

bool CChrManagerCm::hasSerial(int32_t serial) const {
  for (const CChrBase* chr : m_chrs)
    if (isChrSerialMatch(chr, serial))
      return true;
  return false;
}

ChrHandle CChrManagerCm::addChr(CChrBase* chr, bool owned) {
  if (chr == nullptr || chr->m_manager != nullptr)
    return ChrHandle{};
  assertNoPhase();
  const int32_t n = firstFreeNode();
  if (n < 0 || count() >= kMaxChrs)
    return ChrHandle{};
  CChrObjNode& node = m_nodes[n];
  node.chr = chr;
  node.linked = true;
  // After every character of an equal word (keyless characters sort last).
  const auto pos = std::upper_bound(m_chrs.begin(), m_chrs.end(), chr->priorityWord,
                                    [](uint32_t word, const CChrBase* c) { return word < c->priorityWord; });
  const int32_t p = static_cast<int32_t>(pos - m_chrs.begin());
  m_chrs.insert(pos, chr);
  chr->m_manager = this;
  chr->holderCell = &node.chr;
  if (CChrStatic* table = CChrStatic::instance(); table != nullptr && chr->serial == -1) {
    const int32_t slot = table->registerChr(chr, chr->getKey(), CChrKey{chr->getKey()}.owner());
    if (slot >= 0) {
      node.staticSlot = slot;
      node.staticTable = table;
      chr->serial = table->handleSerial(slot);
    }
  }

  ChrHandle handle{&node.chr, {handleSerialOf(chr)}};
  if (!verifyChrHandleSerial(handle))
    handle = ChrHandle{nullptr, {-1}};
  chr->setSelfHandle(handle);
  renumber(p);
  for (CChrBase* other : m_chrs)
    if (other != chr)
      other->onChrInserted(chr, static_cast<int16_t>(p));
  node.flags = static_cast<uint8_t>(owned ? CChrObjNode::kFlagOwned : 0);

  // The window keeps covering the same characters; the bullets' hit sets open the gap too.
  if (p < m_windowStart)
    ++m_windowStart;
  if (m_bullets != nullptr)
    m_bullets->onChrIndexShift(p, true);
  return handle;
}

int32_t CChrManagerCm::removeChr(CChrBase* chr) {
  if (chr == nullptr)
    return count();
  assertNoPhase();
  for (int32_t i = 0; i < kTalkHandles; ++i)
    if (m_handles[i].get() == chr)
      m_handles[i].clear();
  const bool listed = isListed(chr);
  const int32_t index = listed ? chr->managerIndex : -1;
  if (listed) {
    if (index < m_windowStart)
      --m_windowStart;
    if (m_bullets != nullptr)
      m_bullets->onChrIndexShift(index, false);
  }
  if (m_handles[kHandlePlayer].slot != nullptr && *m_handles[kHandlePlayer].slot == chr)
    m_handles[kHandlePlayer].clear();
  if (!listed)
    return count();

  chr->joinJob();
  for (CChrBase* other : m_chrs)
    if (other != chr)
      other->onChrRemoved(chr, static_cast<int16_t>(index));
  // Without the list's lock: listeners link and unlink only between frames.
  m_listeners.notify(chr, static_cast<int16_t>(index));
  if (const int32_t n = nodeOf(chr); n >= 0)
    m_nodes[n].linked = false;
  m_chrs.erase(m_chrs.begin() + index);
  renumber(index);
  chr->managerIndex = -1;
  chr->hitSlot = -1;
  chr->setSelfHandle(ChrHandle{});
  chr->chrSerial = 0xFFFFFFFFu;
  // A removed character never resolves through the index.
  m_indexCount = eraseChrPtrRange(m_index, m_indexCount, findChrPointer(m_index, m_indexCount, chr),
                                  findChrPointer(m_index, m_indexCount, chr) + 1);
  if (m_soloPick == chr)
    m_soloPick = nullptr;
  for (CChrBase*& pick : m_pairPick)
    if (pick == chr)
      pick = nullptr;
  return index;
}

bool CChrManagerCm::releaseChr(CChrBase* chr) {
  if (chr == nullptr)
    return false;
  removeChr(chr);
  const int32_t n = nodeOf(chr);
  bool owned = false;
  if (n >= 0) {
    CChrObjNode& node = m_nodes[n];
    owned = node.chr == chr && (node.flags & CChrObjNode::kFlagOwned) != 0;
    node.chr = nullptr;
    node.linked = false;
    node.flags = static_cast<uint8_t>(node.flags & ~(CChrObjNode::kFlagOwned | CChrObjNode::kFlagKept));
    // The slot-table entry the manager took goes back (to the table it came from).
    if (node.staticSlot >= 0) {
      CChrStatic* table = node.staticTable;
      if (table != nullptr && table == CChrStatic::instance()) {
        if (const CChrStaticSlot* entry = table->slot(node.staticSlot); entry != nullptr && entry->chr == chr)
          table->releaseChr(node.staticSlot, entry->serial);
      }
      chr->serial = -1;
      node.staticSlot = -1;
      node.staticTable = nullptr;
    }
    if (chr->holderCell == &node.chr)
      chr->holderCell = nullptr;
  }
  if (chr->m_manager == this)
    chr->m_manager = nullptr;
  if (owned)
    delete chr;
  return true;
}

ChrHandle CChrManagerCm::handleOf(const CChrBase* chr) {
  if (chr == nullptr)
    return ChrHandle{};
  if (!chr->selfHandle.isEmpty())
    return chr->selfHandle;
  return ChrHandle{chr->holderCell, {handleSerialOf(chr)}};
}

void CChrManagerCm::setPlayer(CChrBase* chr) { m_handles[kHandlePlayer] = handleOf(chr); }

// ---- Lookups ------------------------------------------------------------------

ChrHandle CChrManagerCm::findChrByKey(uint32_t key) const {
  CChrBase* chr = findChrById(key);
  if (chr == nullptr || chr->holderCell == nullptr)
    return ChrHandle{};
  return ChrHandle{chr->holderCell, {handleSerialOf(chr)}};
}

CChrBase* CChrManagerCm::findChrById(uint32_t key) const {
  const CChrKey k{key};
  if (k.owner() == kAnyOwner) {
    const uint16_t id = k.charaId();
    for (CChrBase* chr : m_chrs)
      if (chr->getCharaId() == id)
        return chr;
    return nullptr;
  }
  // Four keys read before one branch: the loads of a group overlap.
  CChrBase* const* items = m_chrs.data();
  const int32_t n = count();
  const uint32_t want = key & kIdentityMask;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const bool m0 = (items[i]->getKey() & kIdentityMask) == want;
    const bool m1 = (items[i + 1]->getKey() & kIdentityMask) == want;
    const bool m2 = (items[i + 2]->getKey() & kIdentityMask) == want;
    const bool m3 = (items[i + 3]->getKey() & kIdentityMask) == want;
    if (m0 | m1 | m2 | m3)
      return items[m0 ? i : m1 ? i + 1 : m2 ? i + 2 : i + 3];
  }
  for (; i < n; ++i)
    if ((items[i]->getKey() & kIdentityMask) == want)
      return items[i];
  return nullptr;
}

CChrBase* CChrManagerCm::findIndexedChr(uint32_t key) const {
  for (int32_t i = 0; i < m_indexCount; ++i)
    if (isChrLookupMatch(m_index[i], key))
      return m_index[i];
  return nullptr;
}

CChrBase* CChrManagerCm::chooseFreeOwnerNumber(int32_t* ownerNumber, uint32_t key) const {
  if (ownerNumber == nullptr)
    return nullptr;
  const CChrKey k{key};
  bool taken[256] = {};
  for (const CChrBase* chr : m_chrs) {
    const CChrKey c{chr->getKey()};
    if (c.charaId() == k.charaId() && (c.flags() & CChrKey::kIdentityFlag) == 0)
      taken[c.owner()] = true;
  }
  int32_t number = *ownerNumber;
  if (number < 0 || number > 255 || !taken[number])
    return nullptr;
  while (number <= kOwnerNumberLimit && taken[number])
    ++number;
  if (number > kOwnerNumberLimit) {
    for (CChrBase* chr : m_chrs)
      if (isChrKeyMatch(chr, key))
        return chr;
    *ownerNumber = k.owner();
    return nullptr;
  }
  *ownerNumber = number;
  return nullptr;
}

bool CChrManagerCm::isReserved(const CChrBase* chr, bool hold) const {
  if (m_reservation.loaderQueued && m_reservation.loaderQueued(chr))
    return true;
  if (hold && (chr->controller == nullptr || chr->controller->getKind() != CChrControllerBase::kKindPlayer))
    return true;
  return m_reservation.commandPending && m_reservation.commandPending(chr);
}

bool CChrManagerCm::isReserved(const CChrBase* chr) const {
  return chr != nullptr && isReserved(chr, m_reservation.globalHold && m_reservation.globalHold());
}

void CChrManagerCm::rebuildIndex() {
  m_indexCount = 0;
  const bool hold = m_reservation.globalHold && m_reservation.globalHold();
  for (CChrBase* chr : m_chrs) {
    if (m_indexCount >= kMaxChrs)
      break;
    if (!isReserved(chr, hold))
      m_index[m_indexCount++] = chr;
  }
}

// ---- Frame --------------------------------------------------------------------

void CChrManagerCm::coopFrameStart() {
  if (!NetMatching::isMatchingThreadRunning() || !NetMatching::isCmReady())
    return;
  NetMatching::lockSession();
  for (CChrBase* chr : m_chrs)
    if (chr->isSynchronised())
      chr->receiveSyncState(false);
  NetMatching::unlockSession();
  for (CChrBase* chr : m_chrs)
    if (chr->isSynchronised())
      chr->applySyncState(false);
}

void CChrManagerCm::coopPhase5() {
  if (!NetMatching::isInSession() || !NetMatching::isCmReady())
    return;
  NetMatching::lockSession();
  for (CChrBase* chr : m_chrs)
    if (chr->isSynchronised())
      chr->publishSyncState(false);
  // Local enemy records whose enemy is no longer listed stop being valid.
  if (CEnemyManagerCm* enemies = CEnemyManagerCm::instance())
    enemies->checkLocalRecords(m_chrs.data(), m_chrs.data() + m_chrs.size());
  NetMatching::unlockSession();
}

void CChrManagerCm::startFrameUpdate(Radad::PThreadPool* pool, bool /*withModelPartRequests*/) {
  coopFrameStart();
  updateFrameStartBudgets();
  // The window of 5 from its start, wrapping past the end of the list.
  const int32_t s = m_windowStart;
  const int32_t n = count();
  const int32_t e = s - n + kWindowSize;
  for (int32_t i = 0; i < n; ++i) {
    CChrBase* chr = m_chrs[static_cast<size_t>(i)];
    const bool marked = (s <= i && i < s + kWindowSize) || (e >= 0 && i < e);
    chr->windowMark = marked ? 1 : 0;
    if (chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1))
      continue;
    // A second render-time start before the update pairs with a join first.
    chr->joinJob();
    chr->submitPhase1(pool);
  }
  if (n != 0)
    m_windowStart = static_cast<int32_t>(static_cast<uint32_t>(s + kWindowSize) % static_cast<uint32_t>(n));
  beginPhase();
}

void CChrManagerCm::startPhase1Late(Radad::PThreadPool* pool) {
  for (CChrBase* chr : m_chrs)
    if (chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1))
      chr->submitPhase1(pool);
  beginPhase();
}

void CChrManagerCm::waitPhase1(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs)
    chr->joinJob();
  endPhase();
}

void CChrManagerCm::startPreUpdate(Radad::PThreadPool* pool) {
  beginPhase();
  for (CChrBase* chr : m_chrs)
    chr->submitPreUpdateJob(pool);
}

void CChrManagerCm::waitPreUpdate(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs) {
    chr->joinJob();
    if (m_resetPending)
      chr->resetModelSet();
  }
  m_resetPending = false;
  endPhase();
}

void CChrManagerCm::startPhase2(Radad::PThreadPool* pool) {
  beginPhase();
  for (CChrBase* chr : m_chrs)
    chr->submitPhase2Job(pool);
}

void CChrManagerCm::pickNearChrs() {
  m_soloPick = nullptr;
  m_pairPick[0] = m_pairPick[1] = nullptr;

  // Solo: the characters with an AI tracer in tracer order, one a frame.
  // With none nothing is marked and the cursor stays.
  m_scratch.clear();
  for (CChrBase* chr : m_chrs)
    if (chr->aiUnit != nullptr)
      m_scratch.push_back(chr);
  if (const auto n = static_cast<int32_t>(m_scratch.size()); n > 0) {
    sortChrsByTracerValue(m_scratch.data(), n);
    const int32_t at = m_soloCursor % n;
    m_soloPick = m_scratch[static_cast<size_t>(at)];
    m_soloCursor = at + 1;
  }

  // Pair: two consecutive non-humanoid characters without a player, chain or
  // script controller (a single one is picked twice). With none nothing is
  // marked and the cursor stays.
  m_scratch.clear();
  for (CChrBase* chr : m_chrs) {
    const int32_t kind = chr->controller != nullptr ? chr->controller->getKind() : -1;
    if (kind == CChrControllerBase::kKindPlayer || kind == CChrControllerBase::kKindChain ||
        kind == CChrControllerBase::kKindScript || chr->isHumanModel())
      continue;
    m_scratch.push_back(chr);
  }
  if (const auto n = static_cast<int32_t>(m_scratch.size()); n > 0) {
    const int32_t start = m_pairCursor > n ? 0 : m_pairCursor;
    const int32_t second = (start + 1) % n;
    m_pairPick[0] = m_scratch[static_cast<size_t>(start % n)];
    m_pairPick[1] = m_scratch[static_cast<size_t>(second)];
    m_pairCursor = static_cast<int16_t>(second + 1);
  }
}

void CChrManagerCm::waitPhase2(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs) {
    chr->joinJob();
    chr->soloMark = chr == m_soloPick ? 1 : 0;
    chr->pairMark = chr == m_pairPick[0] || chr == m_pairPick[1] ? 1 : 0;
  }
  m_soloPick = nullptr;
  m_pairPick[0] = m_pairPick[1] = nullptr;
  endPhase();
}

void CChrManagerCm::startPhase3(Radad::PThreadPool* pool) {
  assertPhaseBarrier();
  openPushBoard();
  beginPhase();
  for (CChrBase* chr : m_chrs)
    chr->submitPhase3(pool);
}

void CChrManagerCm::openPushBoard() {
  m_pushBoard.fill(m_chrs.data(), count());
  m_pushBoardOpen = true;
}

void CChrManagerCm::waitPhase3(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs)
    chr->joinJob();
  endPhase();
  closePushBoard();
}

void CChrManagerCm::postUpdate() {
  constexpr int32_t kDrawFocus = 8, kDrawPair = 9;
  if (drawMode.active && drawMode.state == kDrawFocus) {
    if (CChrBase* focus = drawMode.focus.get())
      focus->updateDrawState();
  } else if (drawMode.active && drawMode.state == kDrawPair && (drawMode.subState == 254 || drawMode.subState == 9)) {
    for (const ChrHandle& h : drawMode.pair)
      if (CChrBase* chr = h.get())
        chr->updateDrawState();
  } else {
    for (CChrBase* chr : m_chrs)
      chr->updateDrawState();
  }

  // The camera locks onto the player's target while the controller's lock-on holds.
  CChrBase* player = getPlayerChr();
  if (player == nullptr || !cameraLock.exists)
    return;
  const CAtkObjBase* target = player->getTarget();
  if (target == nullptr || player->controller == nullptr || player->controller->lockOn == 0)
    return;
  const float4 at = target->getPosition();
  cameraLock.point = at;
  cameraLock.yaw = std::atan2(at.x - player->position.x, at.z - player->position.z);
  ++cameraLock.recomputes;
}

void CChrManagerCm::startPhase4(Radad::PThreadPool* pool) {
  assertPhaseBarrier();
  beginPhase();
  // Riders read what their carriers committed in the previous frame.
  for (CChrBase* chr : m_chrs)
    chr->publishCommittedPose();
  CChrBase* player = getPlayerChr();
  if (player != nullptr && !isListed(player))
    player = nullptr;
  if (player != nullptr)
    player->submitPhase4(pool);
  for (CChrBase* chr : m_chrs)
    if (chr != player)
      chr->submitPhase4(pool);
}

void CChrManagerCm::waitPhase4Of(CChrBase* chr) {
  if (chr == nullptr)
    return;
  chr->joinJob();
  CSound3dTable* sounds = CSound3dTable::instance();
  if (sounds == nullptr)
    return;
  for (uint32_t& id : chr->soundPlaybackIds) {
    if (id == CChrBase::kNoPlayback)
      continue;
    if (sounds->playbackStatus(id) == CSound3dTable::kStatusRemoved)
      id = CChrBase::kNoPlayback;
    else
      sounds->moveSources(id, chr->position.x, chr->position.y, chr->position.z);
  }
}

void CChrManagerCm::waitPhase4(bool playerOnly) {
  CChrBase* player = getPlayerChr();
  if (player != nullptr && !isListed(player))
    player = nullptr;
  if (playerOnly) {
    waitPhase4Of(player);
    return;
  }
  for (CChrBase* chr : m_chrs)
    if (chr != player)
      waitPhase4Of(chr);
  endPhase();
}

void CChrManagerCm::startPhase5(Radad::PThreadPool* pool) {
  assertPhaseBarrier();
  coopPhase5();
  beginPhase();
  // Carried characters' models follow the pose their carriers committed this frame.
  for (CChrBase* chr : m_chrs)
    chr->publishCommittedPose();
  for (CChrBase* chr : m_chrs)
    chr->updateCollectionQueries(0);
  openNearbyBoard();
  for (CChrBase* chr : m_chrs)
    chr->submitPhase5(pool);
}

void CChrManagerCm::openNearbyBoard() {
  m_nearbyBoard.fill(m_chrs.data(), count());
  m_nearbyBoardOpen = true;
}

void CChrManagerCm::waitPhase5(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs) {
    const bool ran = chr->jobPhase() == 5;
    chr->joinJob();
    if (ran)
      chr->updateCollectionQueries(0);
  }
  endPhase();
  closeNearbyBoard();
  for (CChrBase* chr : m_chrs)
    chr->flushPendingEffects();
}

void CChrManagerCm::prepareAllChrs() {
  for (CChrBase* chr : m_chrs)
    chr->prepareForMap();
}

void CChrManagerCm::resetAllChrs() {
  for (CChrBase* chr : m_chrs)
    chr->resetForMap();
}

void CChrManagerCm::processEventRequests() {
  for (CChrBase* chr : m_chrs)
    chr->processEventRequests();
}
