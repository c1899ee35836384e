#include "game/character/chr_manager.h"

#include <algorithm>

namespace {
constexpr uint16_t kRoleIdFirst = 50000, kRoleIdLast = 54999;

float distanceSq(const CChrBase* a, const CChrBase* b) {
  const float dx = a->position.x - b->position.x, dy = a->position.y - b->position.y,
              dz = a->position.z - b->position.z;
  return dx * dx + dy * dy + dz * dz;
}
} // namespace

CChrManagerCm::CChrManagerCm() {
  m_chrs.reserve(kMaxChrs);
  m_scratch.reserve(kMaxChrs);
}

CChrManagerCm::~CChrManagerCm() {
  while (!m_chrs.empty())
    removeChr(m_chrs.back());
}

CChrBase* CChrManagerCm::next(const CChrBase* chr) {
  if (chr == nullptr || chr->m_manager == nullptr)
    return nullptr;
  return chr->m_manager->at(chr->managerIndex + 1);
}

void CChrManagerCm::renumber(int32_t from) {
  for (int32_t i = from; i < count(); ++i)
    m_chrs[static_cast<size_t>(i)]->managerIndex = static_cast<int16_t>(i);
}

bool CChrManagerCm::insertChr(CChrBase* chr) {
  if (chr == nullptr || chr->m_manager != nullptr || count() >= kMaxChrs)
    return false;
  const auto pos = std::upper_bound(m_chrs.begin(), m_chrs.end(), chr->priorityWord,
                                    [](uint32_t word, const CChrBase* c) { return word < c->priorityWord; });
  const int32_t index = static_cast<int32_t>(pos - m_chrs.begin());
  m_chrs.insert(pos, chr);
  chr->m_manager = this;
  renumber(index);
  chr->setSelfHandle(ChrHandle{chr->holderCell, {chr->serial}});
  for (CChrBase* other : m_chrs)
    if (other != chr)
      other->onChrInserted(chr, static_cast<int16_t>(index));
  return true;
}

void CChrManagerCm::removeChr(CChrBase* chr) {
  if (chr == nullptr || chr->m_manager != this)
    return;
  chr->joinJob();
  const int32_t index = chr->managerIndex;
  for (CChrBase* other : m_chrs)
    if (other != chr)
      other->onChrRemoved(chr, static_cast<int16_t>(index));
  m_chrs.erase(m_chrs.begin() + index);
  renumber(index);
  chr->m_manager = nullptr;
  chr->managerIndex = -1;
  chr->setSelfHandle(ChrHandle{});
  m_index.erase(chr);
  if (m_player == chr)
    m_player = nullptr;
  if (m_soloPick == chr)
    m_soloPick = nullptr;
  for (CChrBase*& pick : m_pairPick)
    if (pick == chr)
      pick = nullptr;
}

void CChrManagerCm::startFrameUpdate(Radad::PThreadPool* pool, bool) {
  const int32_t n = count();
  for (CChrBase* chr : m_chrs)
    chr->windowMark = 0;
  if (n > 0) {
    if (m_windowStart >= n)
      m_windowStart = 0;
    for (int32_t i = 0; i < kWindowSize && i < n; ++i)
      m_chrs[static_cast<size_t>((m_windowStart + i) % n)]->windowMark = 1;
    m_windowStart += kWindowSize;
  }
  if (m_hold)
    return;
  for (CChrBase* chr : m_chrs) {
    if (chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1))
      continue;
    // A second render-time start before the update pairs with a join first.
    chr->joinJob();
    chr->submitPhase1(pool);
  }
}

void CChrManagerCm::startPhase1Late(Radad::PThreadPool* pool) {
  if (m_hold)
    return;
  for (CChrBase* chr : m_chrs)
    if (chr->isKeyFlagSet(CChrBase::kKeyFlagLatePhase1))
      chr->submitPhase1(pool);
}

void CChrManagerCm::startPreUpdate(Radad::PThreadPool* pool) {
  for (CChrBase* chr : m_chrs)
    chr->submitPreUpdateJob(pool);
}

void CChrManagerCm::startPhase2(Radad::PThreadPool* pool) {
  if (m_hold)
    return;
  for (CChrBase* chr : m_chrs)
    chr->submitPhase2Job(pool);
}

void CChrManagerCm::waitPreUpdate(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs) {
    chr->joinJob();
    if (m_resetPending)
      chr->resetModelSet();
  }
  m_resetPending = false;
}

void CChrManagerCm::pickNearChrs() {
  m_soloPick = nullptr;
  m_pairPick[0] = m_pairPick[1] = nullptr;
  if (m_hold)
    return;

  // Solo: the characters with an AI unit, nearest the player first.
  m_scratch.clear();
  for (CChrBase* chr : m_chrs)
    if (chr->aiUnit != nullptr)
      m_scratch.push_back(chr);
  if (!m_scratch.empty()) {
    // Insertion sort: stable and without the temporary buffer of
    // std::stable_sort (at most 64 characters, no allocation per frame).
    if (const CChrBase* player = m_player; player != nullptr) {
      for (size_t i = 1; i < m_scratch.size(); ++i) {
        CChrBase* chr = m_scratch[i];
        const float d = distanceSq(chr, player);
        size_t j = i;
        for (; j > 0 && distanceSq(m_scratch[j - 1], player) > d; --j)
          m_scratch[j] = m_scratch[j - 1];
        m_scratch[j] = chr;
      }
    }
    m_soloPick = m_scratch[m_soloCursor % m_scratch.size()];
    ++m_soloCursor;
  }

  // Pair: two consecutive characters without a player, chain or script controller.
  m_scratch.clear();
  for (CChrBase* chr : m_chrs) {
    const int32_t kind = chr->controller != nullptr ? chr->controller->getKind() : -1;
    if (kind == CChrControllerBase::kKindPlayer || kind == CChrControllerBase::kKindChain ||
        kind == CChrControllerBase::kKindScript || chr->isCurrentModelTypeMatch())
      continue;
    m_scratch.push_back(chr);
  }
  const size_t n = m_scratch.size();
  if (n > 0) {
    const size_t first = (static_cast<size_t>(m_pairCursor) * kPairSize) % n;
    m_pairPick[0] = m_scratch[first];
    m_pairPick[1] = n > 1 ? m_scratch[(first + 1) % n] : nullptr;
    ++m_pairCursor;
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
}

void CChrManagerCm::startPhase3(Radad::PThreadPool* pool) {
  openPushBoard();
  submitPhase(pool, 3);
}

void CChrManagerCm::openPushBoard() {
  m_pushBoard.fill(m_chrs.data(), count());
  m_pushBoardOpen = true;
}

void CChrManagerCm::waitPhase3(Radad::PThreadPool* pool) {
  joinAll(pool);
  closePushBoard();
  // The manager's own post-phase step: the key index follows the list.
}

void CChrManagerCm::postUpdate() {
  for (CChrBase* chr : m_chrs)
    chr->updateDrawState();
}

void CChrManagerCm::startPhase4(Radad::PThreadPool* pool) {
  if (m_hold)
    return;
  if (m_player != nullptr && m_player->m_manager == this)
    m_player->submitPhase4(pool);
  for (CChrBase* chr : m_chrs)
    if (chr != m_player)
      chr->submitPhase4(pool);
}

void CChrManagerCm::joinPhase4Chr(CChrBase* chr) {
  if (chr == nullptr || chr->jobPhase() != 4)
    return;
  chr->joinJob();
  chr->moveVoicesToPosition();
}

void CChrManagerCm::waitPhase4(bool playerOnly) {
  if (playerOnly) {
    joinPhase4Chr(m_player);
    return;
  }
  for (CChrBase* chr : m_chrs)
    if (chr != m_player)
      joinPhase4Chr(chr);
}

void CChrManagerCm::startPhase5(Radad::PThreadPool* pool) {
  if (m_hold)
    return;
  for (CChrBase* chr : m_chrs)
    chr->updateCollectionQueries();
  for (CChrBase* chr : m_chrs)
    chr->submitPhase5(pool);
}

void CChrManagerCm::waitPhase5(Radad::PThreadPool*) {
  // Joined whatever the hold flag says now: it may have been set after the start.
  for (CChrBase* chr : m_chrs) {
    const bool ran = chr->jobPhase() == 5;
    chr->joinJob();
    if (ran)
      chr->updateCollectionQueries();
  }
  if (m_hold)
    return;
  for (CChrBase* chr : m_chrs)
    chr->flushPendingEffects();
}

void CChrManagerCm::processEventRequests() {
  for (CChrBase* chr : m_chrs)
    chr->processEventRequests();
}

void CChrManagerCm::rebuildIndex() { m_index.rebuild(m_chrs.data(), count()); }

CChrBase* CChrManagerCm::resolveChrId(uint16_t charaId, int32_t ownerPeer) const {
  if (charaId == 0 || (charaId >= kRoleIdFirst && charaId <= kRoleIdLast))
    return nullptr;
  for (CChrBase* chr : m_chrs)
    if (chr->getCharaId() == charaId && (ownerPeer < 0 || CChrKey{chr->getKey()}.owner() == ownerPeer))
      return chr;
  return nullptr;
}

void CChrManagerCm::submitPhase(Radad::PThreadPool* pool, int32_t phase) {
  if (m_hold)
    return;
  for (CChrBase* chr : m_chrs) {
    switch (phase) {
    case 1: chr->submitPhase1(pool); break;
    case 3: chr->submitPhase3(pool); break;
    default: break;
    }
  }
}

void CChrManagerCm::joinAll(Radad::PThreadPool*) {
  for (CChrBase* chr : m_chrs)
    chr->joinJob();
}
