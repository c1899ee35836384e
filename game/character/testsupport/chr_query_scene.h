// A scene of listed characters for the finding operations: each at a given
// position and facing, with a side, owner peer, key flag, team, HP and an
// optional controller; a slot table, a team manager and a player. The query
// runner resolves a role, filters by conditions and sorts, reporting each
// step as text (the chr_query tool prints it).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/test_chr.h"

struct ChrQueryPlacement {
  const char* name = "";
  uint16_t charaId = 0;
  float x = 0.0f, z = 0.0f;
  float yaw = 0.0f;
  int32_t side = 1;
  uint8_t owner = 0;
  bool keyFlag = false;
  int32_t teamId = -1;       // 100-103 name the scene's teams
  int64_t hp = 100, hpMax = 100;
  int32_t controllerKind = -1;  // -1: no controller
};

class CChrQueryScene {
public:
  static constexpr int32_t kTeams = 4;

  // Lists the characters in the given order; the first named playerName
  // becomes the local player's character. The index is rebuilt.
  CChrQueryScene(const std::vector<ChrQueryPlacement>& placements, const char* playerName = "player");
  ~CChrQueryScene();
  CChrQueryScene(const CChrQueryScene&) = delete;
  CChrQueryScene& operator=(const CChrQueryScene&) = delete;

  // The standard scene: the player, two party members, five enemies around
  // the player and one ended enemy.
  static std::unique_ptr<CChrQueryScene> fixture();

  CTestChr* get(const std::string& name) const;
  const std::string& nameOf(const CChrBase* chr) const;
  CTestController* controllerOf(const std::string& name) const;

  CChrStatic table;
  CTeamManager teams;
  CTeamBase teamObjects[kTeams];
  CChrManagerCm manager;

private:
  CTeamManager* m_prevTeams = nullptr;
  std::array<CChrBase*, CChrManagerCm::kMaxChrs> m_cells{};
  std::vector<std::unique_ptr<CTestChr>> m_chrs;
  std::vector<std::unique_ptr<CTestController>> m_controllers;
  std::vector<std::string> m_names;
};

// What a query asks: a role to resolve against a reference, a condition list
// and a sort mode.
struct ChrQueryRequest {
  uint32_t role = 0;
  std::string reference = "player";
  std::vector<int32_t> conditions;
  int32_t sortMode = 0;
};

// Resolves the role, then lists the candidates (the reference's key-flag
// run), the survivors of each condition in turn, and the final order with
// each one's relative angle from the player and horizontal distance from
// the reference. Lines end in '\n'; an unknown reference is reported.
std::string runChrQuery(const CChrQueryScene& scene, const ChrQueryRequest& request);

// The tool's arguments: --scene fixture, --role N, --ref NAME, --conds
// A,B,... (ids 0-59999), --sort N (-1 to 10; other values keep the filter
// order). False with a message on anything else.
bool parseChrQueryArgs(int argc, const char* const* argv, ChrQueryRequest* out, std::string* error);
