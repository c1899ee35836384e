#include "game/battle/reaction_mng.h"

#include <atomic>

#include "game/character/chr_manager.h"

namespace Reaction {
namespace {
std::atomic<CReactionMng*> g_instance{nullptr};

// Holds the manager's mutex for one scope (no lock when it was not created).
struct Hold {
  MutexGuard& guard;
  bool held;
  explicit Hold(MutexGuard& g) : guard(g), held(waitMutexGuard(&g)) {}
  ~Hold() {
    if (held)
      releaseMutexGuard(&guard);
  }
};
} // namespace

CReactionMng::CReactionMng() { openMutexGuard(&m_mutex, "ReactionMng"); }

CReactionMng::~CReactionMng() {
  CReactionMng* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
  closeMutexGuard(&m_mutex);
}

int32_t CReactionMng::addEntry(const REACTION_EVENT& event) {
  Hold hold(m_mutex);
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if (!m_used[i]) {
      m_used[i] = true;
      m_entries[i] = event;
      return i;
    }
  }
  return -1;
}

void CReactionMng::resetEntry(int32_t index) {
  if (index < 0 || index >= kEntryCount)
    return;
  Hold hold(m_mutex);
  m_used[index] = false;
  m_entries[index] = REACTION_EVENT{};
}

void CReactionMng::postEvent(const REACTION_EVENT& event) {
  Hold hold(m_mutex);
  m_posted.push_back(event);
}

bool CReactionMng::canReact(int32_t kind, const CChrBase* chr) const {
  if (chr == nullptr || kind < 0 || kind >= 32)
    return false;
  return ((m_kinds >> kind) & 1u) != 0;
}

int32_t CReactionMng::usedCount() const {
  Hold hold(m_mutex);
  int32_t n = 0;
  for (bool used : m_used)
    n += used ? 1 : 0;
  return n;
}

const REACTION_EVENT* CReactionMng::entry(int32_t index) const {
  if (index < 0 || index >= kEntryCount)
    return nullptr;
  Hold hold(m_mutex);
  return m_used[index] ? &m_entries[index] : nullptr;
}

std::vector<REACTION_EVENT> CReactionMng::postedEvents() const {
  Hold hold(m_mutex);
  return m_posted;
}

CReactionMng* CReactionMng::instance() { return g_instance.load(std::memory_order_acquire); }

void CReactionMng::setInstance(CReactionMng* manager) { g_instance.store(manager, std::memory_order_release); }

void makeReactionActor(const CChrBase* chr, REACTION_EVENT* event) {
  event->actor = chr;
  event->actorCharaId = chr != nullptr ? chr->charaId : 0;
}

} // namespace Reaction
