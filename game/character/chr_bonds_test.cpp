#include "game/character/chr_bonds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "game/character/chr_game_view.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/event/script_globals.h"
#include "game/online/game_server.h"

namespace {

// What the links saw, and what they answer.
struct LinkState {
  std::map<uint16_t, float> bondLevels;
  float kind1Factor = 1.0f;
  float kind2Factor = 1.0f;
  float ownFactor = 1.0f;
  int32_t temporaryCreated = 0;
  int32_t temporaryDeleted = 0;
  bool temporaryHas178 = false;
  std::vector<int32_t> trophies;
  std::vector<uint16_t> achievementChecks;
  std::vector<std::vector<int32_t>> rankCalls;
};
LinkState g_state;

void recordRank(uint16_t id, int32_t oldRank, int32_t newRank) { g_state.rankCalls.push_back({id, oldRank, newRank}); }

// Characters 1 (main, progress 0), 5 (progress 4, categories A 7 / B 2),
// 6 (progress 5, no categories), 7 (progress 6, category B 13), 8 (progress
// 7, category B 14), 50 (progress 8) and 9 (no records, parameter points 25).
class ChrBondsTest : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    g_state = LinkState{};
    ChrBondLinks links;
    links.getBondLevel = [](uint16_t id) {
      auto it = g_state.bondLevels.find(id);
      return it != g_state.bondLevels.end() ? it->second : 0.0f;
    };
    links.reviseFriendGain = [](const CChrBase*, int32_t kind, float gain) {
      return gain * (kind == 1 ? g_state.kind1Factor : kind == 2 ? g_state.kind2Factor : g_state.ownFactor);
    };
    links.createTemporaryChr = [](uint16_t id) -> CChrBase* {
      ++g_state.temporaryCreated;
      auto* chr = new CSelfHeldTestChr(id);
      if (g_state.temporaryHas178)
        chr->setCondition(178);
      return chr;
    };
    links.deleteTemporaryChr = [](CChrBase* chr) {
      ++g_state.temporaryDeleted;
      delete chr;
    };
    links.requestTrophyUnlock = [](int32_t n) { g_state.trophies.push_back(n); };
    links.checkFriendRankAchievement = [](uint16_t id) { g_state.achievementChecks.push_back(id); };
    setChrBondLinks(links);
    world.tables().set(74, chrFriendRankTable({0, 1, 21, 41}));
    world.install({
        chrParamRecord(1, 0, 0).u8(49, 3).u8(50, 255),
        chrParamRecord(5, 4, 3).u8(49, 7).u8(50, 2),
        chrParamRecord(6, 5, 4).u8(49, 255).u8(50, 255),
        chrParamRecord(7, 6, 5).u8(49, 255).u8(50, 13),
        chrParamRecord(8, 7, 6).u8(49, 255).u8(50, 14),
        chrParamRecord(50, 8, 7).u8(49, 255).u8(50, 255),
        chrParamRecord(9).u8(26, 25).u8(50, 255),
    });
    resetScriptGlobalsForTest();
    resetChrProgressSection(&world.section());
    chrBondCompletionMasks() = ChrBondCompletionMasks{};
    GameServer::clearQueuedEvents();
  }
  void TearDown() override {
    chrGameView().chrManager = nullptr;
    setChrBondLinks(ChrBondLinks{});
    resetScriptGlobalsForTest();
    GameServer::clearQueuedEvents();
    LimitReportCapture::TearDown();
  }
  CHR_PROGRESS_DATA* rec(uint16_t id) { return getChrProgressData(id); }
  // A listener slot of each list for this test (the lists never shrink:
  // the recorders are registered once per process).
  static void listen() {
    static const bool once = [] {
      friendRankHooks().append(&recordRank);
      return true;
    }();
    (void)once;
  }

  ChrWorldScope world;
};

// ---- Gauges --------------------------------------------------------------------------

TEST_F(ChrBondsTest, GaugeIsClampedToTheCapOfTheBondLevel) {
  struct Case {
    const char* name;
    float level;
    int32_t value;
    int32_t stored;
  } cases[] = {
      {"cap 4000 keeps 9999 at 4000", 40.0f, 9999, 4000},
      {"cap 4000 stores a value below it", 40.0f, 1234, 1234},
      {"cap 0 stores 0", 0.0f, 500, 0},
      {"negative bond level stores 0", -3.0f, 500, 0},
      {"cap never above 10000", 250.0f, 20000, 10000},
      {"negative value stores 0", 100.0f, -5, 0},
      {"NaN bond level stores 0", std::nanf(""), 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_state.bondLevels[5] = c.level;
    CHR_PROGRESS_DATA* r = rec(5);
    r->bondGaugeA[0] = 77;
    setChrBondGaugeA(r, 0, c.value, false);
    EXPECT_EQ(r->bondGaugeA[0], c.stored);
  }
}

TEST_F(ChrBondsTest, GaugeCapTruncatesInSinglePrecision) {
  struct Case {
    float level;
    int32_t cap;
  } cases[] = {{0.0f, 0}, {0.4f, 40}, {12.345f, 1234}, {40.0f, 4000}, {100.0f, 10000}, {1e9f, 10000}};
  for (const Case& c : cases) {
    g_state.bondLevels[5] = c.level;
    EXPECT_EQ(rec(5)->getBondGaugeCap(), c.cap) << c.level;
  }
}

TEST_F(ChrBondsTest, MarkingCompletesOnlyAtExactlyTenThousand) {
  g_state.bondLevels[5] = 100.0f;
  CHR_PROGRESS_DATA* r = rec(5);
  setChrBondGaugeA(r, 0, 9999, true);
  EXPECT_FALSE(isChrCategoryABondComplete(5));
  EXPECT_EQ(chrBondCompletionMasks().lineA, 0u);
  setChrBondGaugeA(r, 0, 10000, false);
  EXPECT_FALSE(isChrCategoryABondComplete(5));  // no marking
  setChrBondGaugeA(r, 0, 10000, true);
  EXPECT_TRUE(isChrCategoryABondComplete(5));
  EXPECT_EQ(chrBondCompletionMasks().lineA, 1u << 7);
  EXPECT_EQ(r->completionMaskA[0], 0x80);
  setChrBondGaugeB(r, 0, 10000, true);
  EXPECT_TRUE(isChrCategoryBBondComplete(5));
  EXPECT_EQ(chrBondCompletionMasks().lineB, 1u << 2);
}

TEST_F(ChrBondsTest, MainCharacterCompletingSetsAllOwnBitsAndTheGlobalBitOnce) {
  CHR_PROGRESS_DATA* hero = rec(1);
  hero->markBondComplete(0, 5);
  EXPECT_EQ(hero->completionMaskA[0], 0xFF);
  EXPECT_EQ(hero->completionMaskA[1], 0xFF);
  EXPECT_EQ(hero->completionMaskA[2], 0xFF);
  EXPECT_EQ(chrBondCompletionMasks().lineA, 1u << 5);
  chrBondCompletionMasks().lineA = 0;
  hero->markBondComplete(0, 5);
  EXPECT_EQ(chrBondCompletionMasks().lineA, 0u);  // already complete: nothing else
  // Other lines and categories do nothing.
  hero->markBondComplete(2, 5);
  hero->markBondComplete(1, 24);
  EXPECT_EQ(chrBondCompletionMasks().lineB, 0u);
}

TEST_F(ChrBondsTest, ReadersAnswerZeroWithoutACategory) {
  g_state.bondLevels[6] = 100.0f;
  CHR_PROGRESS_DATA* r = rec(6);
  r->bondGaugeA[0] = 300;
  setChrBondGaugeA(r, 0, 500, true);
  EXPECT_EQ(r->bondGaugeA[0], 300);  // no category: nothing stored
  EXPECT_EQ(getChrBondGaugeA(r, 0), 0);
  EXPECT_EQ(getChrBondGaugeAMax(r), 0);
  EXPECT_EQ(getChrSubCategory(r), 255);
  EXPECT_EQ(getChrSubCategory(nullptr), 255);
  EXPECT_EQ(getChrBondGaugeAById(999), 0);
  EXPECT_FALSE(isChrCategoryABondComplete(6));
  EXPECT_EQ(getChrBondGaugeA(rec(5), 2), 0);  // n outside 0-1
}

TEST_F(ChrBondsTest, GaugeInUseFollowsTheOverrideAndMaxTakesTheLarger) {
  g_state.bondLevels[5] = 100.0f;
  CHR_PROGRESS_DATA* r = rec(5);
  r->bondGaugeA[0] = 100;
  r->bondGaugeA[1] = 900;
  EXPECT_EQ(getChrBondGaugeAById(5), 100);
  EXPECT_EQ(getChrBondGaugeAMax(r), 900);
  r->bondCategoryA = 9;
  EXPECT_EQ(getChrSubCategory(r), 9);
  EXPECT_EQ(getChrBondGaugeAById(5), 900);
  addChrBondGaugeA(5, 50);
  EXPECT_EQ(r->bondGaugeA[1], 950);
  addChrBondGaugeA(5, -5000);
  EXPECT_EQ(r->bondGaugeA[1], 0);
  setChrBondGaugesB(r, 4000);
  EXPECT_EQ(r->bondGaugeB[0], 4000);
  EXPECT_EQ(r->bondGaugeB[1], 4000);
}

TEST_F(ChrBondsTest, GaugeListenersHearOnlyChanges) {
  // The manager's listener marks the listed character of a changed gauge.
  CChrManagerCm manager;
  chrGameView().chrManager = &manager;
  CSelfHeldTestChr five(5);
  ASSERT_TRUE(manager.insertChr(&five));
  g_state.bondLevels[5] = 100.0f;
  CHR_PROGRESS_DATA* r = rec(5);
  struct Case {
    int32_t line;
    int32_t value;
    uint8_t refresh;
  } cases[] = {{0, 300, 1}, {0, 300, 0}, {1, 20, 1}, {1, 20, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    five.bondRefresh = 0;
    (c.line == 0 ? setChrBondGaugeA : setChrBondGaugeB)(r, 0, c.value, false);
    EXPECT_EQ(five.bondRefresh, c.refresh) << c.line << " " << c.value;
  }
  manager.removeChr(&five);
}

TEST_F(ChrBondsTest, CompletedCategoriesAreListedAscending) {
  chrBondCompletionMasks().lineA = (1u << 20) | (1u << 3) | (1ull << 40);
  uint8_t out[4] = {};
  EXPECT_EQ(listBondCompleteCategories(0, out, 4), 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(listBondCompleteCategories(0, out, 1), 1);
  EXPECT_EQ(listBondCompleteCategories(1, out, 4), 0);
  EXPECT_EQ(listBondCompleteCategories(2, out, 4), 0);
  EXPECT_EQ(listBondCompleteCategories(0, nullptr, 4), 0);
  EXPECT_EQ(listBondCompleteCategories(0, out, 0), 0);
}

// ---- Categories ----------------------------------------------------------------------

TEST_F(ChrBondsTest, CategoryChangeRules) {
  g_state.bondLevels[5] = 100.0f;
  g_state.bondLevels[1] = 100.0f;
  CHR_PROGRESS_DATA* r = rec(5);
  // 255 is out of range: nothing.
  r->bondCategoryA = 9;
  setChrBondCategoryA(r, 255, nullptr);
  EXPECT_EQ(r->bondCategoryA, 9);
  // The parameter's own category resets the override.
  setChrBondCategoryA(r, 7, nullptr);
  EXPECT_EQ(r->bondCategoryA, 255);
  // A new category: the changed flag tells of a positive gauge in use.
  r->bondGaugeA[1] = 600;
  bool changed = false;
  setChrBondCategoryA(r, 11, &changed);
  EXPECT_EQ(r->bondCategoryA, 11);
  EXPECT_TRUE(changed);
  EXPECT_EQ(r->bondGaugeA[1], 600);
  // A category already completed fills the gauge in use.
  r->completionMaskA[1] = 0x01;  // category 8
  setChrBondCategoryA(r, 8, nullptr);
  EXPECT_EQ(r->bondGaugeA[1], 10000);
  // Chara id 0 and categories above 23 do nothing.
  setChrBondCategoryA(r, 24, nullptr);
  EXPECT_EQ(r->bondCategoryA, 8);
}

TEST_F(ChrBondsTest, MainCharacterCarriesItsGaugeOverCategoryChanges) {
  g_state.bondLevels[1] = 100.0f;
  CHR_PROGRESS_DATA* hero = rec(1);
  hero->bondGaugeA[0] = 700;
  setChrBondCategoryA(hero, 9, nullptr);
  EXPECT_EQ(hero->bondGaugeA[1], 700);  // the old gauge in use carried to gauge 1
  hero->bondGaugeA[1] = 900;
  setChrBondCategoryA(hero, 3, nullptr);  // back to the default
  EXPECT_EQ(hero->bondCategoryA, 255);
  EXPECT_EQ(hero->bondGaugeA[0], 900);
  EXPECT_EQ(hero->bondGaugeA[1], 900);
  hero->completionMaskA[0] = 0x10;  // category 4 complete
  setChrBondCategoryA(hero, 4, nullptr);
  EXPECT_EQ(hero->bondGaugeA[0], 10000);
  EXPECT_EQ(hero->bondGaugeA[1], 10000);
}

// ---- Friend ranks --------------------------------------------------------------------

TEST_F(ChrBondsTest, RankFromPointsOverThresholds) {
  struct Case {
    int32_t points;
    int32_t rank;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {20, 1}, {21, 2}, {40, 2}, {41, 3}, {9999, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(calcFriendRankFromPoints(c.points), c.rank) << c.points;
  EXPECT_EQ(getFriendRankCount(), 4);
  EXPECT_EQ(getFriendRankThreshold(2), 21u);
  EXPECT_EQ(getFriendRankThreshold(9), 41u);  // past the end: the last
  EXPECT_EQ(getFriendRankThreshold(-4), 0u);
  EXPECT_EQ(getFriendRankThresholdClamped(0), 0u);
  EXPECT_EQ(getFriendRankThresholdClamped(3), 41u);
  EXPECT_EQ(getFriendRankCount(1), 0);  // a plain table has one section
}

TEST_F(ChrBondsTest, SectionsOfTheContainerFollowCategoryB) {
  world.tables().set(74, chrFriendRankContainer({{0, 10, 20}, {0, 100, 200, 300}, {0, 5}}));
  struct Case {
    uint16_t charaId;
    int16_t points;
    int32_t rank;
  } cases[] = {
      {5, 150, 2},  // category B 2: section 0
      {7, 150, 1},  // 13: section 1
      {8, 150, 1},  // 14: section 2 (two ranks)
      {7, 300, 3},
  };
  for (const Case& c : cases) {
    rec(c.charaId)->friendPoints = c.points;
    EXPECT_EQ(calcChrFriendRank(c.charaId, nullptr), c.rank) << c.charaId;
  }
  EXPECT_EQ(getFriendRankCount(1), 4);
  EXPECT_EQ(getFriendRankCount(3), 0);
  // Ranks set from a rank number always use section 0.
  setChrFriendRank(7, 2);
  EXPECT_EQ(rec(7)->friendPoints, 20);
}

TEST_F(ChrBondsTest, ThresholdOfASectionWithoutRanksIsZero) {
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    int32_t count;
  } cases[] = {
      {"empty section", chrFriendRankContainer({{}}), 0},
      {"container that does not parse", {'O', 'F', 'S', '3', 1, 2, 3}, -1},
      {"no table", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.tables().set(74, c.table);
    EXPECT_EQ(getFriendRankCount(0), c.count);
    EXPECT_EQ(getFriendRankThreshold(0), 0u);
    EXPECT_EQ(getFriendRankThreshold(5), 0u);
    EXPECT_EQ(calcFriendRankFromPoints(50), 0);
  }
}

TEST_F(ChrBondsTest, PointsWithoutARecordComeFromTheParameter) {
  EXPECT_EQ(getChrFriendPoints(9, nullptr), 25);
  EXPECT_EQ(calcChrFriendRank(9, nullptr), 2);
  EXPECT_EQ(getChrFriendPoints(4321, nullptr), 0);
}

TEST_F(ChrBondsTest, SettingPointsClampsAndTellsRankChanges) {
  listen();
  setChrFriendPoints(5, 25);
  setChrFriendPoints(5, 30);
  setChrFriendPoints(5, 20000);
  EXPECT_EQ(rec(5)->friendPoints, 9999);
  setChrFriendPoints(5, -4);
  EXPECT_EQ(rec(5)->friendPoints, 0);
  ASSERT_EQ(g_state.rankCalls.size(), 3u);
  EXPECT_EQ(g_state.rankCalls[0], (std::vector<int32_t>{5, 0, 2}));
  EXPECT_EQ(g_state.rankCalls[1], (std::vector<int32_t>{5, 2, 3}));
  EXPECT_EQ(g_state.rankCalls[2], (std::vector<int32_t>{5, 3, 0}));
}

TEST_F(ChrBondsTest, CharaFiftyStaysBelowRankTwoUnderFlagEight) {
  struct Case {
    bool flag;
    int16_t points;
    int32_t gain;
    int32_t granted;
  } cases[] = {{true, 15, 10, 5}, {true, 15, 3, 3}, {true, 20, 10, 0}, {false, 15, 10, 10}};
  for (const Case& c : cases) {
    setScriptFlag(8, c.flag);
    rec(50)->friendPoints = c.points;
    EXPECT_EQ(giveChrFriendPoints(50, c.gain), c.granted) << c.points << "+" << c.gain;
    EXPECT_EQ(calcChrFriendRank(50, nullptr) <= 1, c.flag);
  }
  setScriptFlag(8, true);
  setChrFriendRank(50, 3);
  EXPECT_EQ(rec(50)->friendPoints, 1);
  setChrFriendPointsCapped(50, 500);
  EXPECT_EQ(rec(50)->friendPoints, 20);
}

TEST_F(ChrBondsTest, PositiveGrantsPostAnEventAndCountNegativeOnesDoNot) {
  rec(5)->friendPoints = 10;
  rec(5)->counter246 = 0;
  EXPECT_EQ(giveChrFriendPoints(5, 15), 15);
  EXPECT_EQ(rec(5)->friendPoints, 25);
  EXPECT_EQ(rec(5)->counter246, 15);
  auto events = GameServer::queuedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 80);
  EXPECT_EQ(events[0].subKind, 12);
  EXPECT_EQ(events[0].value, 25);
  EXPECT_EQ(events[0].chrKey >> 16, 5u);
  EXPECT_EQ(g_state.achievementChecks, std::vector<uint16_t>{5});

  EXPECT_EQ(giveChrFriendPoints(5, -20), -20);
  EXPECT_EQ(rec(5)->friendPoints, 5);
  EXPECT_EQ(rec(5)->counter246, 15);
  EXPECT_EQ(GameServer::queuedEvents().size(), 1u);
  EXPECT_EQ(g_state.achievementChecks.size(), 1u);
}

TEST_F(ChrBondsTest, AbilityRevisionsOfTheMainCharacterAndTheTarget) {
  CChrManagerCm manager;
  chrGameView().chrManager = &manager;
  std::vector<LeRecord> profiles = {chrProfileRecord(1), chrProfileRecord(5).u8(40, 1), chrProfileRecord(6).u8(40, 2),
                                    chrProfileRecord(7), chrProfileRecord(8), chrProfileRecord(50), chrProfileRecord(9)};
  world.tables().set(10, chrTable(profiles));
  world.rebind();
  CSelfHeldTestChr hero(1);
  ASSERT_TRUE(manager.insertChr(&hero));
  g_state.kind1Factor = 2.0f;
  g_state.kind2Factor = 3.0f;
  g_state.ownFactor = 0.5f;
  struct Case {
    const char* name;
    int32_t heroCondition;  // -1 none
    uint16_t target;
    bool targetHas178;
    int32_t gain;
    int32_t granted;
  } cases[] = {
      {"kind 1 without ability", -1, 5, false, 4, 4},
      {"kind 1 with 156", 156, 5, false, 4, 8},
      {"kind 1 with 178", 178, 5, false, 4, 8},
      {"kind 1 ignores 157", 157, 5, false, 4, 4},
      {"kind 2 with 157", 157, 6, false, 4, 12},
      {"kind 2 ignores 156", 156, 6, false, 4, 4},
      {"target's own 178 halves its share", -1, 5, true, 4, 2},
      {"a gain revised to 0 still grants 1", -1, 5, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t id : {156, 157, 178})
      hero.setCondition(id, id == c.heroCondition);
    g_state.temporaryHas178 = c.targetHas178;
    g_state.temporaryCreated = g_state.temporaryDeleted = 0;
    rec(c.target)->friendPoints = 0;
    EXPECT_EQ(giveChrFriendPoints(c.target, c.gain), c.granted);
    // The target is not listed: a temporary one was built and deleted.
    EXPECT_EQ(g_state.temporaryCreated, 1);
    EXPECT_EQ(g_state.temporaryDeleted, 1);
  }
  manager.removeChr(&hero);
}

TEST_F(ChrBondsTest, HundredFriendsAboveIdHundredRequestTheAchievement) {
  CHR_SECTION& s = world.section();
  for (int32_t i = 0; i < 100; ++i) {
    CHR_PROGRESS_DATA& r = s.progress[300 + i];
    r.charaId = static_cast<uint16_t>(i == 99 ? 100 : 200 + i);  // 100 does not count
    r.friendPoints = 21;
    r.bondCategoryB = 255;
  }
  EXPECT_EQ(countFriendRankTwoRecords(), 99);
  giveChrFriendPoints(5, 1);
  EXPECT_TRUE(g_state.trophies.empty());
  s.progress[399].charaId = 101;
  EXPECT_EQ(countFriendRankTwoRecords(), 100);
  giveChrFriendPoints(5, 1);
  EXPECT_EQ(g_state.trophies, std::vector<int32_t>{34});
  giveChrFriendPoints(5, -1);
  EXPECT_EQ(g_state.trophies.size(), 1u);  // negative grants check nothing
}

} // namespace
