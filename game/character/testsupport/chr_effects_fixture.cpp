#include "game/character/testsupport/chr_effects_fixture.h"

#include <cstring>

CEffectChr::CEffectChr(CChrBase** cell, uint32_t key) {
  holderCell = cell;
  *cell = this;
  setKeyDefault(key);
  if (CChrStatic* table = CChrStatic::instance()) {
    m_slot = table->registerChr(this, key, 0);
    serial = m_slot >= 0 ? table->handleSerial(m_slot) : -1;
  }
  param.param.hpMax = 1000;
  param.param.hp = 1000;
  mainStatus.current.state = 0;
  mainStatus.current.subState = 0;
}

CEffectChr::~CEffectChr() {
  joinJob();
  if (CChrStatic* table = CChrStatic::instance(); table != nullptr && m_slot >= 0)
    if (const CChrStaticSlot* s = table->slot(m_slot); s != nullptr && s->chr == this)
      table->releaseChr(m_slot, s->serial);
  *holderCell = nullptr;
}

void CEffectChr::updateMain() {
  if (onMain != nullptr)
    onMain(*this, context);
}

void CEffectChr::updateLate() {
  if (onLate != nullptr)
    onLate(*this, context);
}

int32_t CEffectChr::pendingCount() const {
  int32_t n = 0;
  for (const EFFECT_ENTRY& e : pendingEffects)
    n += e.isFree() ? 0 : 1;
  return n;
}

SKILL_DATA makeEffectSkill(const EffectSkill& skill) {
  SKILL_DATA record{};
  std::memset(record.bytes, 0, sizeof record.bytes);
  const uint32_t id = skill.id;
  std::memcpy(record.bytes, &id, 4);
  for (size_t i = 0; i < 4; ++i) {
    std::memcpy(record.bytes + 228 + 4 * i, &skill.effects[i], 2);
    record.bytes[230 + 4 * i] = skill.chances[i];
    record.bytes[231 + 4 * i] = skill.effectFlags[i];
  }
  for (size_t i = 0; i < 8; ++i)
    std::memcpy(record.bytes + 168 + 2 * i, &skill.linked[i], 2);
  std::memcpy(record.bytes + SkillField::kFlags, &skill.flags, 4);
  std::memcpy(record.bytes + SkillField::kEffectPower, &skill.power, 4);
  return record;
}

CEffectWorld::CEffectWorld() { m_previousTeams = CTeamManager::install(&teams); }

CEffectWorld::~CEffectWorld() {
  for (auto& team : teamObjects)
    teams.unregisterTeam(team.get());
  chars.clear();
  CTeamManager::install(m_previousTeams);
  clearBuffData();
  setBuffConditionMap(nullptr);
  setBuffResistTest(nullptr);
}

CEffectChr& CEffectWorld::add(uint16_t charaId) {
  const size_t i = chars.size();
  chars.push_back(std::make_unique<CEffectChr>(&m_cells[i], CChrKey::make(0, 0, charaId).value));
  manager.insertChr(chars.back().get());
  return *chars.back();
}

void CEffectWorld::addSkill(const EffectSkill& skill) { skills.add(skill.id, makeEffectSkill(skill)); }

CTeamBase& CEffectWorld::makeTeam(int32_t teamId, std::initializer_list<CEffectChr*> members) {
  teamObjects.push_back(std::make_unique<CTeamBase>());
  CTeamBase& team = *teamObjects.back();
  team.id = teamId;
  team.leaderIndex = 0;
  for (CEffectChr* chr : members) {
    team.addMember(chr);
    chr->teamId = teamId;
  }
  teams.registerTeam(&team);
  return team;
}
