#include "game/character/model/chr_model_manager.h"

#include <atomic>

#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"

namespace {
std::atomic<CChrModelManager*> g_instance{nullptr};
} // namespace

CChrModelManager::CChrModelManager() {
  CChrModelManager* none = nullptr;
  g_instance.compare_exchange_strong(none, this);
  m_loads.reserve(64);
  m_done.reserve(64);
  m_released.reserve(64);
  m_releasedPrev.reserve(64);
}

CChrModelManager::~CChrModelManager() {
  CChrModelManager* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
  for (CChrModel* m : m_releasedPrev)
    delete m;
  for (CChrModel* m : m_released)
    delete m;
}

CChrModelManager* CChrModelManager::instance() { return g_instance.load(std::memory_order_acquire); }

bool CChrModelManager::requestLoad(CChrBase* chr, int32_t slot) {
  if (chr == nullptr || slot < 0 || slot >= CChrLodModelSet::kLevels)
    return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loads.push_back(Load{chr, chr->getKey(), slot, loadFrames});
  return true;
}

void CChrModelManager::collectRequests(CChrBase& chr) {
  const uint8_t bits = chr.modelReinstallBits;
  if (bits == 0)
    return;
  chr.modelReinstallBits = 0;
  for (int32_t slot = 0; slot < CChrLodModelSet::kLevels; ++slot) {
    if ((bits & (1u << slot)) == 0)
      continue;
    chr.modelLoadPendingBits = static_cast<uint8_t>(chr.modelLoadPendingBits | (1u << slot));
    requestLoad(&chr, slot);
  }
}

int32_t CChrModelManager::cancelRequests(uint32_t chrKey) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint32_t k = chrKey & kKeyMask;
  int32_t n = 0;
  for (size_t i = 0; i < m_loads.size();) {
    if ((m_loads[i].key & kKeyMask) == k) {
      m_loads.erase(m_loads.begin() + static_cast<std::ptrdiff_t>(i));
      ++n;
    } else {
      ++i;
    }
  }
  return n;
}

void CChrModelManager::requestDelete(CChrModel* model) {
  if (model == nullptr)
    return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_released.push_back(model);
}

void CChrModelManager::step() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CChrModel* m : m_releasedPrev)
      delete m;
    m_deleted += static_cast<int32_t>(m_releasedPrev.size());
    m_releasedPrev.clear();
    m_releasedPrev.swap(m_released);
    m_done.clear();
    for (size_t i = 0; i < m_loads.size();) {
      if (--m_loads[i].framesLeft <= 0) {
        m_done.push_back(m_loads[i]);
        m_loads.erase(m_loads.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (m_busyFrames > 0)
      --m_busyFrames;
  }
  // Hand-over outside the lock: the character may release a replaced
  // pending model, which takes the lock again.
  for (const Load& load : m_done) {
    CChrModel* model = makeModel ? makeModel(load.key, load.slot) : makeDefaultModel();
    // A built model maps the attach points to its joints by their default names.
    CChrBase::buildBoneIndexTable(model, nullptr);
    load.chr->setPendingModel(model, load.slot, true);
    ++m_delivered;
  }
}

bool CChrModelManager::isBusy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_busyFrames > 0 || !m_loads.empty();
}

int32_t CChrModelManager::queuedLoads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_loads.size());
}

int32_t CChrModelManager::waitingDeletes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_released.size() + m_releasedPrev.size());
}

CChrModel* CChrModelManager::makeDefaultModel() {
  CChrModel* m = new CChrModel();
  m->base = std::make_unique<CModelBase>();
  mat44 identity{{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
  m->base->addJoint("0", identity);
  m->motions.push_back(CChrMotionEntry{0, 60.0f, 0.0f, 1u});
  return m;
}
