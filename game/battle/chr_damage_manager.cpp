#include "game/battle/chr_damage_manager.h"

#include <atomic>

#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/battle_param.h"
#include "game/battle/hit_chain.h"
#include "game/battle/hit_world.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"

namespace {
std::atomic<CChrDamageManager*> g_damageManager{nullptr};

// The buff a landed hit gives its defender.
constexpr uint16_t kLandedHitBuff = 16;
} // namespace

DamageJobViews& damageJobViews() {
  static DamageJobViews views;
  return views;
}

DamageAttacker resolveDamageAttacker(const DAMAGE_INFO& info) {
  DamageAttacker out;
  const CHitWorld* world = hitWorld();
  if (world == nullptr)
    return out;
  if (info.attackerKey < 0x10000u) {
    CBltBase* bullet = world->bulletManager != nullptr ? world->bulletManager->findBullet(info.bulletKey) : nullptr;
    out.attackObject = bullet;
    if (bullet != nullptr) {
      CAtkObjBase* owner = bullet->getOwnerChr();
      if (owner != nullptr && owner->isCharacter())
        out.attacker = static_cast<CChrBase*>(owner);
    }
  } else if (world->chrManager != nullptr) {
    out.attacker = world->chrManager->findChrById(info.attackerKey);
    out.attackObject = out.attacker;
  }
  out.direct = out.attacker;
  out.chain = out.attacker != nullptr && out.attacker->isChainControlled();
  if (out.chain && world->chainRedirect) {
    const CTeamBase* team = out.attacker->getTeam();
    if (CChrBase* leader = team != nullptr ? team->getLeader2() : nullptr) {
      out.attacker = leader;
      out.attackObject = leader;
    }
  }
  return out;
}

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
  out->outcome = 0;
  out->damage = 0;
  const CHitWorld* world = hitWorld();
  if (world == nullptr || world->chrManager == nullptr)
    return;
  // The listed characters by key (the list, not the index: a character added
  // this frame takes its hits before the next index rebuild).
  CChrBase* defender = world->chrManager->findChrById(info.defenderKey);
  if (defender == nullptr)
    return;
  const DamageAttacker who = resolveDamageAttacker(info);
  DAMAGE_EXTRAS extras;
  const int64_t before = defender->getHp();
  uint8_t outcome = 0;
  defender->receiveDamage(&outcome, who.attackObject, &info, &extras);
  out->resolved = 1;
  out->outcome = outcome;
  out->damage = before - defender->getHp();
  // Follow-up events: the heals of the attacker and the defender, a fixed hit.
  const auto followUp = [&](CChrBase* target, float amount, uint8_t flags) {
    if (target == nullptr || !(amount > 0.0f))
      return;
    DAMAGE_INFO next;
    initDamageInfo(&next);
    next.attackerKey = info.attackerKey;
    next.defenderKey = target->getKey();
    next.bulletKey = info.bulletKey;
    next.skillId = info.skillId;
    next.value = static_cast<double>(amount);
    next.flags = flags;
    next.flags2 = DAMAGE_INFO::kFlag2Secondary;
    uint8_t ignored = 0;
    target->receiveDamage(&ignored, who.attackObject, &next, nullptr);
  };
  followUp(who.attacker, extras.attackerHeal, DAMAGE_INFO::kFlagHeal);
  followUp(defender, extras.defenderHeal, DAMAGE_INFO::kFlagHeal);
  followUp(defender, extras.fixed, DAMAGE_INFO::kFlagFixedDamage | DAMAGE_INFO::kFlagSilent);
  if ((outcome & 7u) == CChrBase::kDamageOutcomeLanded)
    CChrBase::addEffect(defender, kLandedHitBuff, info.skillId, CChrBase::kSourceHit, 255.0f, who.attackObject, 0.0f);
}
