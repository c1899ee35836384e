// Hit scenes for tests, tools and benchmarks: characters that are attack
// objects with a related character, a target and a shape-placement log, a
// bullet without parts, and a world (character manager, damage manager,
// battle-mode objects) installed for the scene's lifetime.
//
//   CHitScene scene;
//   CHitChr& atk = scene.add(0x00010000, {0, 0, 0});
//   CHitChr& def = scene.add(0x00020000, {0, 0, 2}).enemyOf(atk);
//   scene.armFan(atk, 0, 2.0f, 90);
//   atk.processHitWindows(CAtkObjBase::kHitReach);
//
// Everything is header-only and allocates only while the scene is built.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/battle_notices.h"
#include "game/battle/chr_damage_manager.h"
#include "game/battle/hit_chr.h"
#include "game/battle/hit_skill.h"
#include "game/battle/hit_world.h"
#include "game/battle/testsupport/part_table.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "system/testsupport/offs3_builder.h"

// The condition ids every scene character holds, so the candidate lists of
// every target byte take them.
inline constexpr int32_t kHitSceneConditions[] = {58997, 55992, 56000, 56005, 55207, 55100, 55101, 55000};

// A hit part of a scene's part table: at its offset from the character,
// with its radius, height and group, on the table's one joint.
inline PartTable::Part hitPart(float x, float y, float z, float radius, float height, uint8_t group) {
  return PartTable::Part{x, y, z, radius, height, 0.0f, 0, group};
}

// One joint with the identity matrix.
class CHitSkeleton final : public IAttachSkeleton {
public:
  int32_t findJoint(const uint8_t* boneEntry) const override { return boneEntry != nullptr ? 0 : -1; }
  void updateJoint(int32_t) const override {}
  bool getJointMatrix(int32_t joint, mat44* out) const override {
    if (joint != 0)
      return false;
    *out = mat44{};
    out->rows[0].x = out->rows[1].y = out->rows[2].z = out->rows[3].w = 1.0f;
    return true;
  }
};

class CHitChr final : public CChrBase {
public:
  CHitChr(uint32_t key, const float4& at) {
    holderCell = &cell;
    cell = this;
    setKeyDefault(key);
    // The key's flag bit 6 is the character's key flag.
    if ((key & 0x4000u) != 0)
      keyFlags |= 1u << kKeyFlagLatePhase1;
    // In play: the main status idles in state 0.
    mainStatus.forceStatus(0, 0, *this);
    charaId = static_cast<int32_t>(key >> 16);
    position = at;
    prevPosition = at;
    collisionCylinder.valid = 1;
    collisionCylinder.radius = 0.5f;
    collisionCylinder.height = 2.0f;
    collisionCylinder.base = at;
    attackCylinder = collisionCylinder;
    if (CChrStatic* table = CChrStatic::instance()) {
      m_slot = table->registerChr(this, key, 0);
      serial = m_slot >= 0 ? table->handleSerial(m_slot) : -1;
    }
  }
  ~CHitChr() override {
    joinJob();
    CChrStatic* table = CChrStatic::instance();
    if (table != nullptr && m_slot >= 0)
      if (const CChrStaticSlot* s = table->slot(m_slot); s != nullptr && s->chr == this)
        table->releaseChr(m_slot, s->serial);
    cell = nullptr;
  }

  ChrHandle handle() const {
    ChrHandle h;
    h.slot = const_cast<CChrBase**>(&cell);
    h.serial.value = serial;
    return h;
  }
  // Moves the character (and its body cylinder); prev keeps where it was.
  void moveTo(const float4& at, const float4& from) {
    prevPosition = from;
    position = at;
    collisionCylinder.base = at;
  }
  // Gives the character the parts of the table, placed at its position.
  bool bindParts(const PartTable& parts) {
    static const CHitSkeleton skeleton;
    if (!posture.bind(parts.table, PartTable::kSetId, true))
      return false;
    posture.initJoints(parts.table, &skeleton, position);
    posture.resetPoints(&skeleton, position, position, float4{0.0f, 0.0f, 0.0f, 0.0f},
                        float4{1.0f, 1.0f, 1.0f, 1.0f});
    return true;
  }
  CHitChr& enemyOf(const CHitChr& other) {
    side = other.side == kSideParty ? kSideEnemy : kSideParty;
    return *this;
  }

  bool getRelatedChr(uint8_t selector, CAtkObjBase** out, bool) const override {
    *out = (selector & 0x12u) != 0 ? related : nullptr;
    return (selector & 0x12u) != 0;
  }
  bool getRelatedChrForHit(uint8_t selector, CAtkObjBase** out, bool flag) const override {
    return getRelatedChr(selector, out, flag);
  }
  CAtkObjBase* getTargetForHit() const override { return target; }
  CAtkObjBase* getTarget() const override { return target; }
  int32_t getHeldItemId() const override { return heldSkill; }
  void onHitShapePlaced(const float4& p) override {
    if (placements.size() < placements.capacity())
      placements.push_back(p);
  }
  bool isForcedTargetMode() const override { return forcedTargetMode; }
  // The candidate-list ids lie above the character's own condition range:
  // scene characters answer every one of them (unless listOut is set).
  bool hasCondition(int32_t id) const override {
    for (int32_t listed : kHitSceneConditions)
      if (id == listed)
        return !listOut;
    return CChrBase::hasCondition(id);
  }

  CChrBase* cell = nullptr;
  CAtkObjBase* related = nullptr;
  CAtkObjBase* target = nullptr;
  int32_t heldSkill = 0;
  bool forcedTargetMode = false;
  bool listOut = false;  // kept out of every candidate list
  // The shape positions of the sub-steps (reserve capacity to record).
  std::vector<float4> placements;

private:
  int32_t m_slot = -1;
};

// A bullet: an attack object without parts that hits for its owner.
class CHitBullet final : public TJobObjBase<CAtkObjBase> {
public:
  float4 getPosition() const override { return position; }
  float4 getPrevPosition() const override { return prevPosition; }
  float4 getRotation() const override { return float4{0.0f, yaw, 0.0f, 0.0f}; }
  float getAngle() const override { return yaw; }
  float getScale() const override { return 1.0f; }
  bool isBullet() const override { return true; }
  bool isKeyFlagSet() const override { return owner != nullptr && owner->isKeyFlagSet(); }
  bool isRemote() const override { return owner != nullptr && owner->isRemote(); }
  bool isPlayer() const override { return owner != nullptr && owner->isPlayer(); }
  bool hasCondition(int32_t id) const override { return owner != nullptr && owner->hasCondition(id); }
  CAtkObjBase* getOwnerChr() const override { return owner; }
  uint32_t getBulletKeyWord() const override { return keyWord; }
  uint32_t getTargetKey() const override { return 0; }
  void setTargetByKey(uint32_t) override {}
  CAtkObjBase* getTarget() const override { return nullptr; }
  CAtkObjBase* getTargetForHit() const override { return nullptr; }
  int32_t getSide() const override { return owner != nullptr ? owner->getSide() : 0; }
  int32_t getHeldItemId() const override { return heldSkill; }
  void setTintEntries(int16_t, uint16_t, float, uint32_t) override {}
  void flushEffectRequests() override {}
  bool getRelatedChrForHit(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  bool getRelatedChr(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  CAtkObjBase* getHitTarget(uint32_t*) override { return nullptr; }
  bool checkTargetASame(const CAtkObjBase*) const override { return false; }
  bool checkTargetBSame(const CAtkObjBase*) const override { return false; }
  const CColBox* getCollisionBox() const override { return nullptr; }
  const CColCylinder* getCollisionCylinder() const override { return nullptr; }
  const CColBox* getAttackBox() const override { return nullptr; }
  const CColCylinder* getAttackCylinder() const override { return &attackCylinder; }
  bool hasExtraHeight() const override { return false; }
  float getExtraHeight() const override { return 0.0f; }
  bool hasExtraReach(const CAtkObjBase*, int32_t, uint32_t) const override { return false; }
  float getExtraReach() const override { return 0.0f; }
  bool isLowerPriority() const override { return false; }

  float4 position{};
  float4 prevPosition{};
  float yaw = 0.0f;
  CChrBase* owner = nullptr;
  uint32_t keyWord = 0x1234;
  int32_t heldSkill = 0;
  CColCylinder attackCylinder;
};

// A world of characters: the static table, the character manager they are
// listed in, a damage manager, a party collaboration and a finishing-art
// mode, installed while the scene lives.
class CHitScene {
public:
  CHitScene() : m_table(std::make_unique<CChrStatic>()), m_scope(&skills) {
    world.damageManager = &damage;
    world.partyCollabo = &collabo;
    world.finishArts = &finishArts;
    world.chrManager = &manager;
    m_previous = installHitWorld(&world);
  }
  ~CHitScene() {
    installHitWorld(m_previous);
    chrs.clear();
  }
  CHitScene(const CHitScene&) = delete;
  CHitScene& operator=(const CHitScene&) = delete;

  // A character with that key at a position, listed in the manager and
  // indexed; every character's hit slot is its list position, as the hit
  // sets shift with the list. Past the manager's 64 a character stays
  // unlisted (hit slot -1) and is nobody's candidate.
  CHitChr& add(uint32_t key, const float4& at) {
    chrs.push_back(std::make_unique<CHitChr>(key, at));
    CHitChr& c = *chrs.back();
    manager.insertChr(&c);
    reindex();
    return c;
  }
  // Rebuilds the manager's index (the list numbers the hit slots).
  void reindex() { manager.rebuildIndex(); }
  // A skill record with hit count, target mode and target byte.
  SkillRecord& skill(uint16_t id, uint8_t hitCount, uint8_t targetMode, uint8_t targetByte) {
    records.emplace_back();
    records.back().hitCount(hitCount).u8(HitSkillField::kTargetMode, targetMode).u8(HitSkillField::kTargetByte,
                                                                                     targetByte);
    recordIds.push_back(id);
    return records.back();
  }
  // Installs every record made with skill().
  void commitSkills() {
    for (size_t i = 0; i < records.size(); ++i)
      records[i].addTo(skills, recordIds[i]);
  }
  // Opens a fan window of the attacker's held skill and arms it (mask 1:
  // enemy hits with rolls).
  static bool armFan(CAtkObjBase& atk, int32_t tag, float radius, int32_t opening, int32_t frames = 10,
                     uint8_t mask = 1) {
    if (!atk.startHitWindowFan(tag, -1, -1, -1, frames, 0, 3.0f, -1.0f, 0, 0.0f, radius, opening, 0))
      return false;
    HIT_REACTION_AMEND amend;
    amend.tagWord = static_cast<int16_t>(tag);
    amend.targetMask = mask;
    return atk.applyReactionAmend(amend);
  }

  CHitWorld world;
  CChrManagerCm manager;
  CChrDamageManager damage;
  CPartyCollabo collabo;
  CFinishArtsMode finishArts;
  CSkillDataRegistry skills;
  std::vector<SkillRecord> records;
  std::vector<uint16_t> recordIds;
  std::vector<std::unique_ptr<CHitChr>> chrs;

private:
  std::unique_ptr<CChrStatic> m_table;
  CSkillDataScope m_scope;
  const CHitWorld* m_previous = nullptr;
};
