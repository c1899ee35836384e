#include "game/battle/chr_damage_manager.h"

#include <atomic>

#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/hit_chain.h"
#include "game/battle/hit_world.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"

namespace {
std::atomic<CChrDamageManager*> g_damageManager{nullptr};

// The damage job's scratch views: one attacker and two defenders, bound to
// nothing until a record rebinds them. Built on first use (the job is the
// only user, one job at a time).
struct DamageJobViews {
  BattleCalc::CAtkChara attacker{ChrRef{}, 0};
  BattleCalc::CDefChara defender{ChrRef{}};
  BattleCalc::CDefChara second{ChrRef{}};
};
DamageJobViews& damageJobViews() {
  static DamageJobViews views;
  return views;
}

ChrRef refOf(CChrBase* chr) {
  ChrRef ref;
  ref.resolved = chr;
  return ref;
}
} // namespace

Radad::PResult CChrDamageJob::execute(void*, uint32_t, uint32_t) {
  if (owner != nullptr)
    owner->processQueue();
  return Radad::kResultOk;
}

CChrDamageManager::CChrDamageManager() {
  openMutexGuard(&m_sync, kMutexName);
  for (DAMAGE_INFO& info : m_queue)
    initDamageInfo(&info);
  m_job.owner = this;
  m_job.m_name = "CChrDamageManager";
}

CChrDamageManager::~CChrDamageManager() {
  joinJob();
  CChrDamageManager* self = this;
  g_damageManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  closeMutexGuard(&m_sync);
}

bool CChrDamageManager::pushDamage(const DAMAGE_INFO& info) {
  if (info.defenderCharaId() == 0)
    return false;
  if (!waitMutexGuard(&m_sync))
    return false;
  bool pushed = false;
  if (m_count < kQueueSize) {
    m_queue[m_count++] = info;
    pushed = true;
  }
  releaseMutexGuard(&m_sync);
  return pushed;
}

int32_t CChrDamageManager::queuedCount() {
  if (!waitMutexGuard(&m_sync))
    return m_count;
  const int32_t count = m_count;
  releaseMutexGuard(&m_sync);
  return count;
}

void CChrDamageManager::clearQueue() {
  if (!waitMutexGuard(&m_sync)) {
    m_count = 0;
    return;
  }
  m_count = 0;
  releaseMutexGuard(&m_sync);
}

Radad::PResult CChrDamageManager::startJob(Radad::PThreadPool* pool) {
  if (pool == nullptr)
    return Radad::kResultNullArgument;
  if (m_jobInFlight)
    return Radad::kResultOk;
  m_jobInFlight = true;
  m_pool = pool;
  const Radad::PResult r = pool->addJobLocked(&m_job);
  if (r != Radad::kResultOk)
    m_jobInFlight = false;
  return r;
}

void CChrDamageManager::joinJob() {
  if (!m_jobInFlight)
    return;
  m_pool->waitForJob(&m_job);
  m_jobInFlight = false;
}

CChrDamageManager* CChrDamageManager::instance() {
  return g_damageManager.load(std::memory_order_acquire);
}

CChrDamageManager* CChrDamageManager::install(CChrDamageManager* manager) {
  return g_damageManager.exchange(manager, std::memory_order_acq_rel);
}

void CChrDamageManager::processQueue() {
  const bool locked = waitMutexGuard(&m_sync);
  m_resultCount = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    const DAMAGE_INFO& info = m_queue[i];
    DAMAGE_RESULT& out = m_results[m_resultCount++];
    out = DAMAGE_RESULT{};
    out.attackerKey = info.attackerKey;
    out.defenderKey = info.defenderKey;
    out.bulletKey = info.bulletKey;
    out.skillId = info.skillId;
    out.flags = info.flags;
    computeDamage(info, &out);
  }
  m_count = 0;
  if (locked)
    releaseMutexGuard(&m_sync);
}

void CChrDamageManager::computeDamage(const DAMAGE_INFO& info, DAMAGE_RESULT* out) {
  out->resolved = 0;
  out->damage = 0;
  const CHitWorld* world = hitWorld();
  if (world == nullptr || world->chrManager == nullptr)
    return;
  // The listed characters by key (the list, not the index: a character added
  // this frame takes its hits before the next index rebuild).
  CChrBase* defender = world->chrManager->findChrById(info.defenderKey);
  if (defender == nullptr)
    return;
  CChrBase* attacker = info.attackerKey != 0 ? world->chrManager->findChrById(info.attackerKey) : nullptr;
  DamageJobViews& views = damageJobViews();
  views.attacker.rebind(refOf(attacker), info.skillId);
  views.defender.rebind(refOf(defender), 0);
  views.second.rebind(refOf(attacker), 0);
  views.attacker.setHitIndex(info.tag);
  // Unit factors: damage type 1, no bonus, no other defender, main hand.
  const float damage = BattleCalc::calcFinalDamage(views.attacker, views.defender, 1.0f, 1.0f, false, 1.0f, 0, 0,
                                                   1.0f, 1, 1.0f, 0.0f, 1.0f, 1.0f, nullptr, 0.0f, 0);
  out->damage = static_cast<int64_t>(truncToInt32(damage));
  out->resolved = 1;
  // The hit counts into the defender's hit chain (a hit of 0 counts nothing).
  addChainHit(CChrKey{info.defenderKey}, static_cast<int32_t>(out->damage), damage, false);
}
