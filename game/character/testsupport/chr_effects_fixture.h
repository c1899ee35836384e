// Characters, skills and buff records for effect requests: characters that
// sit in the character table and a manager, the buff records and skills the
// effect tests and the effects scenario give.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game/battle/skill_data.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/chr_team.h"

// A character registered in the character table; its phase bodies run the
// hooks a test sets (none by default) and count the parameter rebuilds.
class CEffectChr : public CChrBase {
public:
  CEffectChr(CChrBase** cell, uint32_t key);
  ~CEffectChr() override;

  void updateMain() override;
  void updateMove() override {}
  void updateMapCollision() override {}
  void updateChrCollision() override {}
  void updateLate() override;
  void updatePre() override {}
  void rebuildParams() override {
    ++rebuilds;
    buff.paramDirty = 0;
  }
  // The number of taken pending entries.
  int32_t pendingCount() const;

  // Called from the character's phase-1 and phase-5 jobs.
  void (*onMain)(CEffectChr& self, void* context) = nullptr;
  void (*onLate)(CEffectChr& self, void* context) = nullptr;
  void* context = nullptr;
  int32_t rebuilds = 0;

private:
  int32_t m_slot = -1;
};

// Skill records built in code: four effect entries {id, chance, flags},
// linked skills, flags and the effect power.
struct EffectSkill {
  uint16_t id = 0;
  uint16_t effects[4] = {};
  uint8_t chances[4] = {255, 255, 255, 255};
  uint8_t effectFlags[4] = {};
  uint16_t linked[8] = {};
  uint32_t flags = 0;
  float power = 0.0f;
};
SKILL_DATA makeEffectSkill(const EffectSkill& skill);

// The world of an effect test: the character table, a team manager, the
// character manager and the records, installed for the fixture's life.
class CEffectWorld {
public:
  CEffectWorld();
  ~CEffectWorld();
  CEffectWorld(const CEffectWorld&) = delete;
  CEffectWorld& operator=(const CEffectWorld&) = delete;

  // A character of chara id (owner peer 0) listed in the manager, with HP and a live main status.
  CEffectChr& add(uint16_t charaId);
  void addSkill(const EffectSkill& skill);
  // A buff record (list, category, type, class and flags as given).
  void addBuff(const BUFF_DATA& record) { registerBuffRecord(record); }
  // Puts the characters of ids into one team (id teamId) led by the first.
  CTeamBase& makeTeam(int32_t teamId, std::initializer_list<CEffectChr*> members);

  CChrStatic table;
  CTeamManager teams;
  CChrManagerCm manager;
  CSkillDataRegistry skills;
  std::vector<std::unique_ptr<CEffectChr>> chars;
  std::vector<std::unique_ptr<CTeamBase>> teamObjects;

private:
  CTeamManager* m_previousTeams = nullptr;
  CSkillDataScope m_scope{&skills};
  CChrBase* m_cells[CChrManagerCm::kMaxChrs] = {};
};
