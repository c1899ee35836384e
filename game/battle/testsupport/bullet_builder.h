// Bullets for tests and tools, filled as a character's attack fills them: key
// id 0x7fff in group 1 with the owner's key flag, owner and target handles
// with their keys, the owner's 6-bit bullet counter in the owner key's second
// byte, a seed and five fractions from the owner's random source (advanced
// by 5). Skill records for bullets come from BulletSkills.
#pragma once

#include <cstdint>

#include "game/battle/blt_base.h"
#include "game/battle/blt_desc.h"
#include "game/battle/blt_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"

// A skill registry with a plain bullet skill (id 1), a destructible one (2),
// and one that shows loop effects and has no preview (3); installed for the
// scope.
class BulletSkills {
public:
  static constexpr uint16_t kPlain = 1, kDestructible = 2, kLoopNoPreview = 3;
  BulletSkills() : m_scope(&m_registry) {
    SkillRecord().hitCount(1).addTo(m_registry, kPlain);
    SkillRecord().hitCount(1).flags(kSkillDestructible).addTo(m_registry, kDestructible);
    SkillRecord().hitCount(1).flags(kSkillLoopDisplay | kSkillNoPreview).addTo(m_registry, kLoopNoPreview);
  }
  CSkillDataRegistry& registry() { return m_registry; }

private:
  CSkillDataRegistry m_registry;
  CSkillDataScope m_scope;
};

// What CChrBase::createBullet fills, for an owner whose counter the caller keeps.
inline BULLET_DESC makeBulletDesc(CChrBase* owner, const ChrHandle& ownerHandle, CChrBase* target,
                                  const ChrHandle& targetHandle, uint32_t* counter, uint16_t attackId) {
  BULLET_DESC desc;
  initBulletDesc(&desc);
  const uint8_t flag = owner != nullptr && owner->isKeyFlagSet() ? 1 : 0;
  desc.key = BltKey::make(BltKey::kNoId, 1, flag);
  desc.keyFlag = flag;
  desc.attackId = attackId;
  if (owner != nullptr) {
    desc.owner = ownerHandle;
    desc.ownerKey = (owner->getKey() & ~0x3f00u) | ((*counter & 0x3fu) << 8);
    *counter = (*counter + 1) & 0x3fu;
    desc.position = owner->getPosition();
    desc.rotation = float4{0.0f, owner->getAngle(), 0.0f, 0.0f};
    sysRand& source = owner->random();
    desc.seed = static_cast<int32_t>(source.counter);
    for (float& f : desc.fractions)
      f = static_cast<float>(source.getFloatIncl());
  }
  if (target != nullptr) {
    desc.target = targetHandle;
    desc.targetKey = target->getKey();
  }
  return desc;
}

// Runs one frame's five phases and draw state inline (no pool), as the frame does.
inline void runBulletFrame(CBltManager& manager) {
  for (int32_t i = 0; i < manager.liveCount(); ++i)
    manager.liveAt(i)->updateMain();
  for (int32_t i = 0; i < manager.liveCount(); ++i)
    manager.liveAt(i)->updateMove();
  for (int32_t i = 0; i < manager.liveCount(); ++i)
    manager.liveAt(i)->updateMapCollision();
  for (int32_t i = 0; i < manager.liveCount(); ++i)
    manager.liveAt(i)->updateChrCollision();
  for (int32_t i = 0; i < manager.liveCount(); ++i)
    manager.liveAt(i)->updateLate();
  manager.updateDrawState();
}

// The back job's bullet step: links, then one removal pass.
inline void runBulletBackJob(CBltManager& manager) {
  manager.linkPendingBullets();
  manager.processPendingRemovals();
}
