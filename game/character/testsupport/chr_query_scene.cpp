#include "game/character/testsupport/chr_query_scene.h"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/battle/util_handle.h"
#include "game/character/chr_conditions.h"
#include "game/character/chr_list.h"

CChrQueryScene::CChrQueryScene(const std::vector<ChrQueryPlacement>& placements, const char* playerName) {
  m_prevTeams = CTeamManager::install(&teams);
  for (int32_t i = 0; i < kTeams; ++i) {
    teamObjects[i].id = 100 + i;
    teams.registerTeam(&teamObjects[i]);
  }
  int32_t cell = 0;
  for (const ChrQueryPlacement& placement : placements) {
    if (cell >= CChrManagerCm::kMaxChrs)
      break;
    const uint8_t flags = placement.keyFlag ? CChrKey::kIdentityFlag : 0;
    auto chr = std::make_unique<CTestChr>(&m_cells[static_cast<size_t>(cell++)],
                                          CChrKey::make(placement.owner, flags, placement.charaId).value, placement.owner);
    if (placement.keyFlag)
      chr->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    chr->position = float4{placement.x, 0.0f, placement.z, 1.0f};
    chr->yaw = placement.yaw;
    chr->withSide(placement.side).withHp(placement.hp, placement.hpMax);
    chr->teamId = placement.teamId;
    if (placement.controllerKind >= 0) {
      m_controllers.push_back(std::make_unique<CTestController>(placement.controllerKind));
      chr->controller = m_controllers.back().get();
    }
    manager.insertChr(chr.get());
    if (placement.teamId >= 100 && placement.teamId < 100 + kTeams) {
      CTeamBase& team = teamObjects[placement.teamId - 100];
      team.addMember(chr.get());
      if (team.leaderIndex < 0)
        team.leaderIndex = 0;
    }
    m_names.emplace_back(placement.name);
    m_chrs.push_back(std::move(chr));
  }
  if (CTestChr* p = get(playerName))
    manager.setPlayer(p);
  manager.rebuildIndex();
}

CChrQueryScene::~CChrQueryScene() {
  for (auto it = m_chrs.rbegin(); it != m_chrs.rend(); ++it)
    manager.removeChr(it->get());
  m_chrs.clear();
  CTeamManager::install(m_prevTeams);
}

std::unique_ptr<CChrQueryScene> CChrQueryScene::fixture() {
  // Enemies stand around the player (at the origin, facing +z) at several
  // angles and distances; "fallen" has ended, "cub" is owned by "wolf",
  // "scout" stands exactly 10 away and "ghost" has the key flag set.
  auto scene = std::make_unique<CChrQueryScene>(std::initializer_list<ChrQueryPlacement>{
      {"player", 1, 0.0f, 0.0f, 0.0f, 1, 0, false, 100, 100, 100, 0},
      {"ally", 2, -2.0f, -1.0f, 0.0f, 1, 0, false, 100},
      {"ally2", 3, 2.0f, -1.0f, 0.0f, 1, 0, false, 100},
      {"wolf", 20001, 0.0f, 6.0f, 3.1415927f, 2, 0, false, 101, 40, 100},
      {"bat", 20002, 4.0f, 4.0f, 3.1415927f, 2, 0, false, 101, 90, 100},
      {"slime", 20003, -5.0f, 2.0f, 3.1415927f, 2, 0, false, 102, 10, 100},
      {"golem", 20004, 0.0f, -12.0f, 0.0f, 2, 0, false, 102, 100, 100},
      {"cub", 20005, 1.0f, 7.0f, 0.0f, 2, 0, false, 101},
      {"fallen", 20006, 3.0f, 1.0f, 0.0f, 2, 0, false, -1, 0, 100},
      {"scout", 20007, 6.0f, 8.0f, 0.0f, 2, 0, false, -1},
      {"guest", 3005, 0.0f, 30.0f, 0.0f, 1, 0, false, -1},
      {"ghost", 20008, 0.0f, 3.0f, 0.0f, 2, 1, true, -1},
  });
  CTestChr* cub = scene->get("cub");
  cub->ownerHandle = scene->get("wolf")->handle();
  // Ended: state none with no reservation.
  scene->get("fallen")->mainStatus.current.word = StatusSet::kNoneWord;
  return scene;
}

CTestChr* CChrQueryScene::get(const std::string& name) const {
  for (size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i] == name)
      return m_chrs[i].get();
  return nullptr;
}

const std::string& CChrQueryScene::nameOf(const CChrBase* chr) const {
  static const std::string none = "-";
  for (size_t i = 0; i < m_chrs.size(); ++i)
    if (m_chrs[i].get() == chr)
      return m_names[i];
  return none;
}

CTestController* CChrQueryScene::controllerOf(const std::string& name) const {
  CTestChr* chr = get(name);
  return chr != nullptr ? static_cast<CTestController*>(chr->controller) : nullptr;
}

namespace {

std::string describe(const CChrQueryScene& scene, const CChrBase* chr, const CChrBase* ref) {
  const CChrBase* player = scene.manager.getPlayerChr();
  char line[160];
  float angle = 0.0f;
  if (player != nullptr && ref != nullptr) {
    const float base = std::atan2(ref->position.x - player->position.x, ref->position.z - player->position.z);
    angle = wrapAngleClosed(
        std::atan2(chr->position.x - player->position.x, chr->position.z - player->position.z) - base);
  }
  float distance = 0.0f;
  if (ref != nullptr) {
    const float dx = chr->position.x - ref->position.x, dz = chr->position.z - ref->position.z;
    distance = std::sqrt(dx * dx + dz * dz);
  }
  std::snprintf(line, sizeof line, "  %-8s id %5u angle %+.3f distance %.3f\n", scene.nameOf(chr).c_str(),
                static_cast<unsigned>(chr->getCharaId()), static_cast<double>(angle),
                static_cast<double>(distance));
  return line;
}

} // namespace

std::string runChrQuery(const CChrQueryScene& scene, const ChrQueryRequest& request) {
  std::string text;
  CTestChr* ref = scene.get(request.reference);
  if (ref == nullptr)
    return "unknown reference: " + request.reference + "\n";
  const CChrManagerCm& m = scene.manager;
  CChrBase* resolved = m.resolveChrId(request.role, 0xFFFFFFFFu, ref, false);
  text += "role " + std::to_string(request.role) + " -> " + (resolved != nullptr ? scene.nameOf(resolved) : "null") +
          "\n";

  const auto run = equalRangeChrsByFlag(m.chrs().data(), m.count(), ref->isKeyFlagSet());
  std::vector<CChrBase*> survivors(m.chrs().begin() + run.first, m.chrs().begin() + run.second);
  text += "candidates:\n";
  for (const CChrBase* c : survivors)
    text += describe(scene, c, ref);
  for (int32_t condition : request.conditions) {
    std::vector<CChrBase*> next;
    for (CChrBase* c : survivors)
      if (c != ref && m.matchChrCondition(c, condition, nullptr, ref))
        next.push_back(c);
    survivors.swap(next);
    text += "after " + std::to_string(condition) + ":\n";
    for (const CChrBase* c : survivors)
      text += describe(scene, c, ref);
  }
  CChrBase* out[CChrManagerCm::kMaxChrs + 1];
  int32_t kept = 0;
  m.filterChrList(static_cast<uint32_t>(run.second - run.first), request.sortMode, ref, out,
                  CChrManagerCm::kMaxChrs + 1, request.conditions.data(),
                  static_cast<int32_t>(request.conditions.size()), nullptr, &kept, m.chrs().data() + run.first, -1,
                  false, nullptr);
  text += "order (sort " + std::to_string(request.sortMode) + "):\n";
  for (int32_t i = 0; i < kept; ++i)
    text += describe(scene, out[i], ref);
  return text;
}

namespace {

bool parseNumber(const std::string& text, long long lo, long long hi, long long* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || errno != 0 || v < lo || v > hi)
    return false;
  *out = v;
  return true;
}

} // namespace

bool parseChrQueryArgs(int argc, const char* const* argv, ChrQueryRequest* out, std::string* error) {
  ChrQueryRequest request;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      *error = "missing value after " + option;
      return false;
    }
    const std::string value = argv[++i];
    long long n = 0;
    if (option == "--scene") {
      if (value != "fixture") {
        *error = "unknown scene: " + value;
        return false;
      }
    } else if (option == "--role") {
      if (!parseNumber(value, 0, 0xFFFFFFFFll, &n)) {
        *error = "bad role: " + value;
        return false;
      }
      request.role = static_cast<uint32_t>(n);
    } else if (option == "--ref") {
      request.reference = value;
    } else if (option == "--conds") {
      request.conditions.clear();
      size_t start = 0;
      while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!parseNumber(item, 0, 59999, &n)) {
          *error = "bad condition: " + item;
          return false;
        }
        request.conditions.push_back(static_cast<int32_t>(n));
        if (comma == std::string::npos)
          break;
        start = comma + 1;
      }
    } else if (option == "--sort") {
      if (!parseNumber(value, -1, 1000, &n)) {
        *error = "bad sort mode: " + value;
        return false;
      }
      request.sortMode = static_cast<int32_t>(n);
    } else {
      *error = "unknown option: " + option;
      return false;
    }
  }
  *out = request;
  return true;
}
