// Condition predicates, filterChrList, the sort modes, the targeting cone and
// score, over the query scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/character/chr_conditions.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_list.h"
#include "game/character/testsupport/chr_query_scene.h"

namespace {

class ChrConditionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    scene = CChrQueryScene::fixture();
    chrFindContext() = CChrFindContext{};
  }
  void TearDown() override { chrFindContext() = CChrFindContext{}; }

  // The names of the listed characters that meet condition.
  std::string matching(int32_t condition, const char* extra, const char* subject) const {
    const CChrBase* e = extra != nullptr ? scene->get(extra) : nullptr;
    const CChrBase* s = subject != nullptr ? scene->get(subject) : nullptr;
    std::string names;
    for (const CChrBase* c : scene->manager.chrs())
      if (scene->manager.matchChrCondition(c, condition, e, s))
        names += (names.empty() ? "" : " ") + scene->nameOf(c);
    return names;
  }
  std::string names(CChrBase* const* list, int32_t n) const {
    std::string text;
    for (int32_t i = 0; i < n; ++i)
      text += (text.empty() ? "" : " ") + (list[i] != nullptr ? scene->nameOf(list[i]) : std::string("null"));
    return text;
  }

  ScopedPlayerParty party{1, 2, 3};
  std::unique_ptr<CChrQueryScene> scene;
};

struct PredicateCase {
  int32_t condition;
  const char* extra;
  const char* subject;
  const char* expected;
};

TEST_F(ChrConditionsTest, PredicatesSelectTheirCharacters) {
  const char* all = "player ally ally2 guest wolf bat slime golem cub fallen scout ghost";
  const PredicateCase cases[] = {
      // chara ids and roles
      {20001, nullptr, nullptr, "wolf"},
      {49999, nullptr, nullptr, ""},
      {50010, "bat", nullptr, "bat"},
      {50000, nullptr, nullptr, "player"},
      {54999, nullptr, nullptr, ""},
      {55001, nullptr, nullptr, ""},
      // party and player
      {55000, nullptr, nullptr, "player ally ally2"},
      {55006, nullptr, nullptr, "guest wolf bat slime golem cub fallen scout ghost"},
      {55007, nullptr, nullptr, "player ally ally2"},
      {55008, nullptr, nullptr, "player guest wolf bat slime golem cub fallen scout ghost"},
      {55017, nullptr, nullptr, all},
      {55981, nullptr, nullptr, all},
      // sides
      {55989, nullptr, nullptr, "player ally ally2 guest"},
      {59007, nullptr, nullptr, "wolf bat slime golem cub fallen scout ghost"},
      {55902, nullptr, nullptr, "wolf bat slime golem fallen scout ghost"},
      {55913, nullptr, nullptr, "player ally ally2 guest wolf bat slime golem fallen scout ghost"},
      {56000, "ally", nullptr, "player ally ally2 guest"},
      {56001, "ally", nullptr, "wolf bat slime golem cub fallen scout ghost"},
      {56005, "ally", nullptr, "wolf bat slime golem cub fallen scout ghost"},
      {56001, nullptr, nullptr, ""},
      {56002, "ally", nullptr, ""},
      {56003, "ally", nullptr, ""},
      {56004, "ally", nullptr, ""},
      // states
      {55984, nullptr, nullptr, "player ally ally2 guest wolf bat slime golem cub scout ghost"},
      {55106, nullptr, nullptr, "fallen"},
      {59012, nullptr, nullptr, "player ally ally2 guest wolf bat slime golem cub scout ghost"},
      {55100, nullptr, nullptr, "player ally ally2 guest wolf bat slime golem cub scout ghost"},
      {59013, nullptr, nullptr, all},
      {55993, nullptr, nullptr, all},
      {55109, nullptr, nullptr, all},
      {55107, nullptr, nullptr, all},
      {55209, nullptr, nullptr, "guest"},
      // links and owners
      {59008, nullptr, "wolf", "cub"},
      {59008, nullptr, "bat", ""},
      // teams
      {59005, "wolf", nullptr, "wolf bat cub"},
      {56080, nullptr, nullptr, "player wolf slime"},
      // chara ids of the extra
      {56121, "wolf", nullptr, "wolf"},
      {56122, "wolf", nullptr, "player ally ally2 guest bat slime golem cub fallen scout ghost"},
      {56121, nullptr, nullptr, ""},
      // distances: scout stands exactly 10 away, golem 12, guest 30
      {56124, "player", nullptr, "player ally ally2 wolf bat slime cub fallen scout ghost"},
      {56124, nullptr, nullptr, ""},
  };
  for (const PredicateCase& c : cases)
    EXPECT_EQ(matching(c.condition, c.extra, c.subject), c.expected) << c.condition << " extra "
                                                                     << (c.extra ? c.extra : "-");
}

// Condition 55301 reads byte 84 of the current map's info record: set, the
// side relation decides; clear or without a record, party and player.
TEST_F(ChrConditionsTest, MapInfoByte84SwitchesTheSideRule) {
  static uint8_t info[88] = {};
  CChrGameView& view = chrGameView();
  const CChrGameView saved = view;
  EXPECT_EQ(matching(55301, nullptr, nullptr), "player ally ally2");
  view.currentMapId = 7;
  view.findMapInfo = [](uint32_t mapId) -> const uint8_t* { return mapId == 7 ? info : nullptr; };
  EXPECT_EQ(matching(55301, nullptr, nullptr), "player ally ally2");
  info[84] = 1;
  EXPECT_EQ(matching(55301, nullptr, nullptr), "player ally ally2 guest");
  view.currentMapId = 8;
  EXPECT_EQ(matching(55301, nullptr, nullptr), "player ally ally2");
  info[84] = 0;
  view = saved;
}

TEST_F(ChrConditionsTest, TargetsAndControllersOfTheExtra) {
  scene->get("ally")->setTargetHandle(scene->get("cub")->handle());
  // 59009: the extra's target or that target's owner.
  EXPECT_EQ(matching(59009, "ally", nullptr), "wolf cub");
  EXPECT_EQ(matching(59009, "bat", nullptr), "");
  // 55061: candidates whose target carries the extra's key.
  scene->get("bat")->setTargetHandle(scene->get("player")->handle());
  EXPECT_EQ(matching(55061, "player", nullptr), "bat");
  EXPECT_EQ(matching(55802, "player", nullptr), "bat");
  // 59010: the target of the extra's controller.
  scene->controllerOf("player")->currentTarget = scene->get("slime");
  EXPECT_EQ(matching(59010, "player", nullptr), "slime");
  EXPECT_EQ(matching(59010, "ally", nullptr), "");
}

TEST_F(ChrConditionsTest, RanksAndReservations) {
  scene->get("wolf")->dataRank = 1;
  scene->get("bat")->dataRank = 2;
  scene->get("ally")->dataRank = 1;  // the party's side: no enemy
  EXPECT_EQ(matching(55051, nullptr, nullptr), "wolf");
  EXPECT_EQ(matching(55050, nullptr, nullptr), "bat");
  EXPECT_EQ(matching(55053, nullptr, nullptr), "wolf bat");
  EXPECT_EQ(matching(56140, nullptr, nullptr), "");
  CChrBase* slime = scene->get("slime");
  scene->manager.reservationTests().loaderQueued = [slime](const CChrBase* c) { return c == slime; };
  EXPECT_EQ(matching(56140, nullptr, nullptr), "slime");
  // A global hold reserves everything without a player controller.
  scene->manager.reservationTests().globalHold = [] { return true; };
  EXPECT_EQ(matching(56140, nullptr, nullptr), "ally ally2 guest wolf bat slime golem cub fallen scout ghost");
  scene->manager.reservationTests() = CChrManagerCm::ReservationTests{};
}

TEST_F(ChrConditionsTest, ReachesOfTheExtrasGraphicRecord) {
  CHR_GRAPHIC_SETTING record;
  record.setReach(0, 5.0f);  // 56060
  record.setReach(1, 6.0f);  // 56061
  record.setReach(2, 7.1f);  // 56062
  scene->get("player")->graphicRecord = &record;
  // From the player: fallen 3.2, slime 5.4, bat 5.7, wolf 6, cub 7.1 away.
  EXPECT_EQ(matching(56060, "player", nullptr), "player ally ally2 fallen ghost");
  EXPECT_EQ(matching(56061, "player", nullptr), "player ally ally2 wolf bat slime fallen ghost");
  EXPECT_EQ(matching(56062, "player", nullptr), "player ally ally2 wolf bat slime cub fallen ghost");
  EXPECT_EQ(matching(56060, "ally", nullptr), "");  // no graphic record
  EXPECT_EQ(matching(56060, nullptr, nullptr), "");
}

TEST_F(ChrConditionsTest, OnScreenUsesStrictScreenEdges) {
  // Focal 1, eye at the origin looking along +z: a point at forward 1 and
  // right 1920/1080 projects exactly onto the right edge.
  CChrFindCamera camera;
  camera.focal = 1.0f;
  const float aspect = CChrFindCamera::kWidth / CChrFindCamera::kHeight;
  struct Case {
    float x, y, z;
    bool onScreen;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, true},
      {aspect, 0.0f, 1.0f, false},            // x == 1920
      {aspect * 0.99f, 0.0f, 1.0f, true},
      {0.0f, 1.0f, 1.0f, false},              // y == 0
      {0.0f, -0.99f, 1.0f, true},
      {0.0f, 0.0f, -1.0f, false},             // behind the eye
  };
  for (const Case& c : cases)
    EXPECT_EQ(camera.isOnScreen(float4{c.x, c.y, c.z, 1.0f}, false), c.onScreen) << c.x << " " << c.y << " " << c.z;

  chrFindContext().camera = &camera;
  scene->get("wolf")->position = float4{0.0f, 0.0f, 1.0f, 1.0f};
  scene->get("bat")->position = float4{aspect, 0.0f, 1.0f, 1.0f};
  const std::string seen = matching(59001, nullptr, nullptr);
  EXPECT_NE(seen.find("wolf"), std::string::npos);
  EXPECT_EQ(seen.find("bat"), std::string::npos);
  chrFindContext().camera = nullptr;
  EXPECT_EQ(matching(59001, nullptr, nullptr), "");
}

TEST_F(ChrConditionsTest, FilterChrListFlagsSubjectCapacityAndClearing) {
  CChrManagerCm& m = scene->manager;
  CChrBase* const* table = m.chrs().data();
  const uint32_t n = static_cast<uint32_t>(m.count());
  CChrBase* player = scene->get("player");
  CChrBase* out[16];
  int32_t kept = -1;
  const int32_t conds[] = {59013, 55984};

  // The subject never survives a condition list; the ended one drops out.
  std::fill(std::begin(out), std::end(out), player);
  m.filterChrList(n, -1, player, out, 16, conds, 2, nullptr, &kept, table, -1, false, nullptr);
  EXPECT_EQ(names(out, kept), "ally ally2 guest wolf bat slime golem cub scout ghost");
  EXPECT_TRUE(std::all_of(out + kept, out + 16, [](CChrBase* c) { return c == nullptr; }));

  // Flag filter 1 keeps only the flagged; 0 only the others.
  m.filterChrList(n, -1, player, out, 16, nullptr, 0, nullptr, &kept, table, 1, false, nullptr);
  EXPECT_EQ(names(out, kept), "ghost");
  m.filterChrList(n, -1, player, out, 16, conds, 2, nullptr, &kept, table, 0, false, nullptr);
  EXPECT_EQ(names(out, kept), "ally ally2 guest wolf bat slime golem cub scout");

  // Without conditions: everything but the subject, then the subject appended.
  m.filterChrList(n, -1, player, out, 16, nullptr, 0, nullptr, &kept, table, 0, true, nullptr);
  EXPECT_EQ(names(out, kept), "ally ally2 guest wolf bat slime golem cub fallen scout player");

  // The output capacity bounds the survivors of the first condition.
  m.filterChrList(n, -1, player, out, 3, conds, 2, nullptr, &kept, table, -1, false, nullptr);
  EXPECT_EQ(names(out, kept), "ally ally2 guest");

  // The extras go with their condition; mode 0 puts the nearest to the
  // subject first (golem is 18 from wolf).
  const int32_t nearWolf[] = {56124, 59007};
  const CChrBase* extras[] = {scene->get("wolf"), nullptr};
  m.filterChrList(n, 0, player, out, 16, nearWolf, 2, extras, &kept, table, -1, false, nullptr);
  EXPECT_EQ(names(out, kept), "ghost fallen slime bat wolf cub scout");

  // No output: null and a zero count.
  EXPECT_EQ(m.filterChrList(n, 0, player, nullptr, 16, conds, 2, nullptr, &kept, table, 1, false, nullptr),
            nullptr);
  EXPECT_EQ(kept, 0);
}

TEST_F(ChrConditionsTest, FilterChrsChoosesTheKeyFlagRunAndAllocates) {
  CChrManagerCm& m = scene->manager;
  CChrBase* player = scene->get("player");
  int32_t kept = 0;
  const int32_t cond = 59007;
  CChrBase** list = m.filterChrs(player, nullptr, 0, &cond, 1, nullptr, &kept, nullptr, 0, -1, false, nullptr, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(names(list, kept), "fallen slime bat wolf cub scout golem");
  delete[] list;
  CChrBase* out[65];
  m.filterChrs(player, out, 65, &cond, 1, nullptr, &kept, nullptr, 0, 1, false, nullptr, -1);
  EXPECT_EQ(names(out, kept), "ghost");
  m.filterChrs(player, out, 65, &cond, 1, nullptr, &kept, nullptr, 0, -2, false, nullptr, -1);
  EXPECT_EQ(kept, 8);
  m.filterChrsBySingle(0, 56121, player, out, 65, scene->get("bat"), &kept);
  EXPECT_EQ(names(out, kept), "bat");

  list = m.filterIndexedChrs(0, player, &cond, 1, nullptr, &kept);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(names(list, kept), "fallen slime bat wolf cub scout golem");
  delete[] list;
}

// Characters at given angles (radians, 0 along +z) around the player at the
// origin, with the subject straight ahead at +z.
class ChrSortTest : public ::testing::Test {
protected:
  void place(const std::vector<float>& angles, float radius = 5.0f) {
    // The old scene restores the managers it replaced before the new one installs its own.
    scene.reset();
    scene = std::make_unique<CChrQueryScene>(std::initializer_list<ChrQueryPlacement>{
        {"player", 1, 0.0f, 0.0f}, {"subject", 2, 0.0f, 4.0f}, {"a", 20001}, {"b", 20002}, {"c", 20003},
        {"d", 20004}});
    const char* names[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < 4; ++i) {
      CTestChr* chr = scene->get(names[i]);
      if (i < angles.size())
        chr->position = float4{radius * std::sin(angles[i]), 0.0f, radius * std::cos(angles[i]), 1.0f};
      else
        scene->manager.removeChr(chr);
    }
  }
  std::string order(int32_t mode, const CChrBase* pivot = nullptr) const {
    CChrManagerCm& m = scene->manager;
    CChrBase* out[8];
    int32_t kept = 0;
    const CChrBase* subject = scene->get("subject");
    const int32_t cond = 59007;
    m.filterChrList(static_cast<uint32_t>(m.count()), mode, subject, out, 8, &cond, 1, nullptr, &kept,
                    m.chrs().data(), -1, false, pivot);
    std::string text;
    for (int32_t i = 0; i < kept; ++i)
      text += scene->nameOf(out[i]);
    return text;
  }
  std::unique_ptr<CChrQueryScene> scene;
};

TEST_F(ChrSortTest, TurningOrdersSplitAtZeroAndPi) {
  const ScopedPlayerParty partySide1({});
  struct Case {
    std::vector<float> angles;
    int32_t mode;
    const char* expected;
  } cases[] = {
      {{1.0f, -0.5f, 0.2f}, 5, "cab"},
      {{1.0f, -0.5f, 0.2f}, 6, "bac"},
      // Exactly 0 opens the first run of mode 5; exactly pi closes it.
      {{3.1415927f, 0.0f, -3.0f, 2.0f}, 5, "bdac"},
      {{3.1415927f, 0.0f, -3.0f, 2.0f}, 6, "bcad"},
      {{1.0f, -0.5f, 0.2f}, 11, "abc"},
      {{1.0f, -0.5f, 0.2f}, 9, "abc"},  // no pivot: no order
  };
  for (const Case& c : cases) {
    place(c.angles);
    // Every enemy is side 1 here: mark them side 2 for the condition.
    for (const char* n : {"a", "b", "c", "d"})
      scene->get(n)->withSide(2);
    EXPECT_EQ(order(c.mode), c.expected) << "mode " << c.mode;
  }
}

TEST_F(ChrSortTest, PivotModesMeasureFromThePivot) {
  const ScopedPlayerParty partySide1({});
  place({1.0f, -0.5f, 0.2f});
  for (const char* n : {"a", "b", "c"})
    scene->get(n)->withSide(2);
  // Seen from the player's place, a pivot there gives mode 5's order.
  EXPECT_EQ(order(9, scene->get("player")), "cab");
  EXPECT_EQ(order(10, scene->get("player")), "bac");
}

TEST_F(ChrSortTest, DistancePriorityAndHpOrders) {
  const ScopedPlayerParty partySide1({});
  place({0.0f, 1.0f, 2.0f});
  for (const char* n : {"a", "b", "c"})
    scene->get(n)->withSide(2);
  scene->get("a")->position = float4{0.0f, 0.0f, 9.0f, 1.0f};  // 5 from the subject
  scene->get("b")->position = float4{0.0f, 9.0f, 6.0f, 1.0f};  // 2 (height ignored)
  scene->get("c")->position = float4{2.0f, 0.0f, 4.0f, 1.0f};  // 2: a tie keeps b first
  EXPECT_EQ(order(0), "bca");
  EXPECT_EQ(order(1), "bca");
  // A NaN distance compares false both ways: the insertion sort leaves it
  // and whatever it would have to pass in place.
  scene->get("b")->position.x = std::nanf("");
  EXPECT_EQ(order(0), "abc");
  scene->get("b")->position.x = 0.0f;
  scene->get("a")->priorityWord = 3;
  scene->get("b")->priorityWord = 9;
  scene->get("c")->priorityWord = 3;
  EXPECT_EQ(order(2), "acb");
  // Whole percent rounded up: 1/3 is 34, tied with 34/100 (kept in order).
  scene->get("a")->withHp(1, 3);
  scene->get("b")->withHp(35, 100);
  scene->get("c")->withHp(34, 100);
  EXPECT_EQ(order(8), "bac");
  EXPECT_EQ(getHpPercentCeil(scene->get("a")), 34);
}

TEST(LockOnCurve, PiecewiseLinearWithZeroAtTheEnd) {
  const CLockOnCurve curve{{0.0f, 1.0f, 2.0f, 4.0f}, {1.0f, 0.5f, 0.25f, 0.0f}};
  const struct {
    float at, value;
  } cases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.75f}, {1.0f, 0.5f}, {3.0f, 0.125f}, {4.0f, 0.0f}, {9.0f, 0.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(curve.eval(c.at), c.value) << c.at;
}

TEST_F(ChrConditionsTest, TargetConeAndLockOnScore) {
  CChrFindContext& ctx = chrFindContext();
  ctx.angleCurve = CLockOnCurve{{0.0f, 0.5f, 1.0f, 1.5f}, {1.0f, 0.5f, 0.5f, 0.0f}};
  ctx.distanceCurve = CLockOnCurve{{0.0f, 5.0f, 10.0f, 20.0f}, {1.0f, 1.0f, 0.5f, 0.0f}};
  CTestChr* player = scene->get("player");
  CTestChr* wolf = scene->get("wolf");    // straight ahead, 6 away
  CTestChr* golem = scene->get("golem");  // straight behind, 12 away
  player->humanModel = true;
  wolf->humanModel = true;
  golem->humanModel = true;
  float angle = -1.0f, distance = -1.0f;
  ASSERT_TRUE(isInTargetCone(wolf, player, 0.0f, &angle, &distance, false, false, false, 0));
  EXPECT_FLOAT_EQ(angle, 0.0f);
  EXPECT_FLOAT_EQ(distance, 5.5f);  // less the body radius 0.5
  EXPECT_FALSE(isInTargetCone(golem, player, 0.0f, nullptr, nullptr, true, false, false, 0));
  EXPECT_TRUE(isInTargetCone(golem, player, 0.0f, nullptr, nullptr, false, false, false, 1u));  // any angle
  EXPECT_FALSE(isInTargetCone(golem, nullptr, 0.0f, nullptr, nullptr, false, false, false, 1u));
  // Locked on golem: the cone and range no longer apply.
  player->setTargetHandle(golem->handle());
  scene->controllerOf("player")->lockOn = 1;
  EXPECT_TRUE(isInTargetCone(golem, player, 0.0f, nullptr, nullptr, true, false, false, 0));
  EXPECT_FALSE(isInTargetCone(golem, player, 0.0f, nullptr, nullptr, false, false, false, 0));
  // Beyond the range without the lock.
  golem->position = float4{0.0f, 0.0f, 25.0f, 1.0f};
  EXPECT_FALSE(isInTargetCone(golem, player, 0.0f, nullptr, nullptr, false, false, false, 0));

  // Score: angle 0 -> 1, distance 5.5 -> 1 - 0.5 * 0.1 = 0.95.
  EXPECT_FLOAT_EQ(getLockOnScore(wolf, player), 0.95f);
  EXPECT_FLOAT_EQ(getLockOnScore(wolf, nullptr), 0.0f);
  scene->get("bat")->humanModel = true;  // 45 degrees, distance sqrt(32) - 0.5
  const float d = std::sqrt(32.0f) - 0.5f;
  const float a = 0.7853982f;
  EXPECT_GT(a, 0.5f);  // on the flat part of the angle curve
  EXPECT_NEAR(getLockOnScore(scene->get("bat"), player), 0.5f * (1.0f - (d - 5.0f) * 0.1f), 1e-5f);
}

TEST(CompareChrSides, SameSideIsOneOtherwiseTwo) {
  CChrQueryScene scene({{"p", 1, 0, 0, 0, 1}, {"q", 2, 0, 0, 0, 1}, {"e", 20001, 0, 0, 0, 2}}, "p");
  EXPECT_EQ(compareChrSides(scene.get("p"), scene.get("q")), 1);
  EXPECT_EQ(compareChrSides(scene.get("p"), scene.get("e")), 2);
  EXPECT_EQ(compareChrSides(scene.get("p"), nullptr), 2);
}

} // namespace

namespace {

TEST(ChrQueryTool, ArgumentsAndReport) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* error;
  } cases[] = {
      {{"chr_query", "--scene", "fixture", "--role", "50001", "--ref", "player", "--conds", "55984,59013", "--sort",
        "5"},
       true, ""},
      {{"chr_query", "--scene", "other"}, false, "unknown scene: other"},
      {{"chr_query", "--conds", "55984,,1"}, false, "bad condition: "},
      {{"chr_query", "--conds", "60000"}, false, "bad condition: 60000"},
      {{"chr_query", "--sort"}, false, "missing value after --sort"},
      {{"chr_query", "--role", "-3"}, false, "bad role: -3"},
      {{"chr_query", "--frames", "3"}, false, "unknown option: --frames"},
  };
  for (const Case& c : cases) {
    ChrQueryRequest request;
    std::string error;
    EXPECT_EQ(parseChrQueryArgs(static_cast<int>(c.args.size()), c.args.data(), &request, &error), c.ok)
        << c.args.back();
    EXPECT_EQ(error, c.error);
  }
  ChrQueryRequest request;
  std::string error;
  const char* args[] = {"chr_query", "--role", "50001", "--conds", "55984,59013", "--sort", "5"};
  ASSERT_TRUE(parseChrQueryArgs(7, args, &request, &error));
  ScopedPlayerParty party{1, 2, 3};
  const auto scene = CChrQueryScene::fixture();
  const std::string report = runChrQuery(*scene, request);
  EXPECT_EQ(report.rfind("role 50001 -> ally\n", 0), 0u) << report;
  // Mode 5 from the player: angle 0 first (guest, wolf in list order), the
  // negative angles last; the ended one never reaches the order.
  const std::string order = report.substr(report.find("order (sort 5):"));
  EXPECT_LT(order.find("guest"), order.find("wolf"));
  EXPECT_LT(order.find("golem"), order.find("ally "));
  EXPECT_LT(order.find("ally "), order.find("slime"));
  EXPECT_EQ(order.find("fallen"), std::string::npos);
  request.reference = "nobody";
  EXPECT_EQ(runChrQuery(*scene, request), "unknown reference: nobody\n");
}

} // namespace

namespace {

// filterChrList with 55984, 59013 and mode 0 keeps exactly what a plain
// copy_if with the two predicates and a stable sort by horizontal distance
// keep, in the same order, over scenes with ties and ended characters.
TEST(ChrFilterDifferential, MatchesThePlainFilterAndStableSort) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> grid(-4, 4);  // coarse: many equal distances
    std::vector<ChrQueryPlacement> placements;
    for (int32_t i = 0; i < 64; ++i) {
      ChrQueryPlacement placement;
      placement.name = i == 0 ? "player" : "other";
      placement.charaId = static_cast<uint16_t>(i == 0 ? 1 : 20000 + i);
      placement.x = i == 0 ? 0.0f : static_cast<float>(grid(rng));
      placement.z = i == 0 ? 0.0f : static_cast<float>(grid(rng));
      placements.push_back(placement);
    }
    CChrQueryScene scene(placements);
    CChrManagerCm& m = scene.manager;
    for (int32_t i = 1; i < m.count(); ++i)
      if (rng() % 5 == 0)
        m.at(i)->mainStatus.current.word = StatusSet::kNoneWord;
    const CChrBase* subject = scene.get("player");
    CChrBase* out[65];
    int32_t kept = 0;
    const int32_t conds[] = {55984, 59013};
    m.filterChrList(static_cast<uint32_t>(m.count()), 0, subject, out, 65, conds, 2, nullptr, &kept,
                    m.chrs().data(), -1, false, nullptr);
    std::vector<CChrBase*> plain;
    std::copy_if(m.chrs().begin(), m.chrs().end(), std::back_inserter(plain), [subject](const CChrBase* c) {
      const CChrStatusMain* s = c->getMainStatusObject();
      return c != subject && s != nullptr && !(s->current.state == StatusSet::kNone && s->reserved.state > 253) &&
             !c->testFlag1Or4();
    });
    const std::vector<CChrBase*> listOrder = plain;
    const auto d = [](const CChrBase* c) { return c->position.x * c->position.x + c->position.z * c->position.z; };
    std::stable_sort(plain.begin(), plain.end(), [&](const CChrBase* a, const CChrBase* b) { return d(a) < d(b); });
    ASSERT_EQ(std::vector<CChrBase*>(out, out + kept), plain) << "seed " << seed;

    // Mode 2 (priority words with ties) and mode 5 (angles from the player,
    // with ties, 0 and pi on the grid) against a stable sort of their keys.
    for (CChrBase* c : listOrder)
      c->priorityWord = rng() % 4 == 0 ? 0x80000000u : rng() % 3;
    m.filterChrList(static_cast<uint32_t>(m.count()), 2, subject, out, 65, conds, 2, nullptr, &kept,
                    m.chrs().data(), -1, false, nullptr);
    std::vector<CChrBase*> byWord = listOrder;
    std::stable_sort(byWord.begin(), byWord.end(),
                     [](const CChrBase* a, const CChrBase* b) { return a->priorityWord < b->priorityWord; });
    const auto inList = [&](const std::vector<CChrBase*>& want) { return std::vector<CChrBase*>(out, out + kept) == want; };
    EXPECT_TRUE(inList(byWord)) << "seed " << seed;
    // Mode 5 measures from the player, the subject at the player's place
    // (the direction to it is the yaw 0).
    std::vector<CChrBase*> byTurn = listOrder;
    std::stable_sort(byTurn.begin(), byTurn.end(), [](const CChrBase* a, const CChrBase* b) {
      const float ya = wrapAngleClosed(std::atan2(a->position.x, a->position.z));
      const float yb = wrapAngleClosed(std::atan2(b->position.x, b->position.z));
      const uint32_t ga = ya >= 0.0f ? 0 : 1, gb = yb >= 0.0f ? 0 : 1;
      return ga != gb ? ga < gb : ya < yb;
    });
    m.filterChrList(static_cast<uint32_t>(m.count()), 5, subject, out, 65, conds, 2, nullptr, &kept,
                    m.chrs().data(), -1, false, nullptr);
    EXPECT_TRUE(inList(byTurn)) << "seed " << seed;
  }
}

} // namespace
