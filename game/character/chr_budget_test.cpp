#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "game/character/chr_budget.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_manager.h"
#include "game/character/testsupport/chr_budget_fixture.h"

namespace {

using BudgetChr = CModelPresenceChr;

struct ChrSetup {
  int32_t rank = 1;
  bool important = false;
  bool keyed = false;
  uint8_t litSlots = 0;  // bit i: model slot i carries lights
  int8_t stop2 = 0;
  bool model = true;
  uint8_t reducedBefore = 0;
};

struct Expect {
  uint8_t reduced;
  uint8_t lights[3];
};

constexpr uint8_t N = CChrBase::kNoLightSlot;

class ChrBudget : public ::testing::Test {
protected:
  BudgetChr& add(const ChrSetup& s) {
    chars.push_back(std::make_unique<BudgetChr>(static_cast<uint16_t>(100 + chars.size())));
    BudgetChr& c = *chars.back();
    c.priorityKey = s.rank;
    c.isImportant = s.important ? 1 : 0;
    if (s.keyed)
      c.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    for (int32_t i = 0; i < CChrBase::kModelSlots; ++i) {
      c.modelHasLight[i] = (s.litSlots >> i) & 1u;
      c.modelLightSlot[i] = 7;  // stale from an earlier frame
    }
    c.stopCount2 = s.stop2;
    c.model = s.model;
    c.reducedDetail = s.reducedBefore;
    EXPECT_TRUE(manager.insertChr(&c));
    return c;
  }

  CChrManagerCm manager;
  std::vector<std::unique_ptr<BudgetChr>> chars;
};

std::vector<ChrSetup> ranked(int32_t count) {
  std::vector<ChrSetup> setups;
  for (int32_t i = 0; i < count; ++i)
    setups.push_back(ChrSetup{.rank = 20 - i});  // listed in reverse rank order
  return setups;
}

TEST_F(ChrBudget, FullDetailLightSlotsAndSwitchedOffLights) {
  struct Case {
    const char* name;
    std::vector<ChrSetup> chrs;
    std::vector<Expect> expect;
    std::vector<int32_t> lightsOff;
  };
  std::vector<Case> cases;
  {
    // Ranks 20..1: ranks 1-16 full, 17-20 reduced.
    Case c{"twenty ranked", ranked(20), {}, {60, 61, 62, 63}};
    for (int32_t i = 0; i < 20; ++i)
      c.expect.push_back(Expect{static_cast<uint8_t>(i < 4 ? 1 : 0), {N, N, N}});
    cases.push_back(c);
  }
  {
    // Rank 18 keyed: full past the budget; 17, 19 and 20 reduced.
    Case c{"a keyed 17th", ranked(20), {}, {60, 61, 62, 63}};
    c.chrs[2].keyed = true;
    for (int32_t i = 0; i < 20; ++i)
      c.expect.push_back(Expect{static_cast<uint8_t>(i < 4 && i != 2 ? 1 : 0), {N, N, N}});
    cases.push_back(c);
  }
  cases.push_back(Case{"three lit slots, then two that do not fit",
                       {ChrSetup{.rank = 2, .litSlots = 0b011}, ChrSetup{.rank = 1, .litSlots = 0b111}},
                       {Expect{0, {N, N, N}}, Expect{0, {3, 2, 1}}},
                       {60}});
  cases.push_back(Case{"lights in slot order, the rest for the next",
                       {ChrSetup{.rank = 1, .litSlots = 0b101}, ChrSetup{.rank = 2, .litSlots = 0b010},
                        ChrSetup{.rank = 3, .litSlots = 0b001}},
                       {Expect{0, {3, N, 2}}, Expect{0, {N, 1, N}}, Expect{0, {0, N, N}}},
                       {}});
  cases.push_back(Case{"rank 0 or below goes reduced, unless flagged always full",
                       {ChrSetup{.rank = 0, .litSlots = 1}, ChrSetup{.rank = -1, .litSlots = 1},
                        ChrSetup{.rank = 0, .important = true, .litSlots = 1, .reducedBefore = 1}},
                       {Expect{1, {N, N, N}}, Expect{1, {N, N, N}}, Expect{0, {3, N, N}}},
                       {60, 61, 62}});
  cases.push_back(Case{"a stopped character keeps its detail, its lights emptied",
                       {ChrSetup{.rank = 1, .litSlots = 1, .stop2 = -1, .reducedBefore = 1}},
                       {Expect{1, {N, N, N}}},
                       {60, 61, 62, 63}});
  cases.push_back(Case{"a character without a model is not touched",
                       {ChrSetup{.rank = 1, .litSlots = 1, .model = false, .reducedBefore = 1}},
                       {Expect{1, {7, 7, 7}}},
                       {60, 61, 62, 63}});
  cases.push_back(Case{"nobody listed switches every light off", {}, {}, {60, 61, 62, 63}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chars.clear();
    std::vector<int32_t> off;
    std::vector<BudgetChr*> listed;
    for (const ChrSetup& s : c.chrs)
      listed.push_back(&add(s));
    manager.switchOffLight = [&off](int32_t id) { off.push_back(id); };
    EXPECT_EQ(manager.updateDetailBudget(), static_cast<int32_t>(c.lightsOff.size()));
    EXPECT_EQ(off, c.lightsOff);
    ASSERT_EQ(listed.size(), c.expect.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(listed[i]->reducedDetail, c.expect[i].reduced);
      for (int32_t s = 0; s < CChrBase::kModelSlots; ++s)
        EXPECT_EQ(listed[i]->modelLightSlot[s], c.expect[i].lights[s]) << "slot " << s;
    }
  }
}

// Front enemies: non-humanoid rank-1 enemies with 1 at byte 29 of the graphic record.
struct OrderSetup {
  int32_t rank;
  bool important;
  bool frontEnemy;
  int16_t model;
};

void applyOrder(CChrBase& c, CHR_GRAPHIC_SETTING& graphic, const OrderSetup& s) {
  c.priorityKey = s.rank;
  c.isImportant = s.important ? 1 : 0;
  c.dataRank = s.frontEnemy ? 1 : 0;
  c.side = CChrBase::kSideEnemy;
  graphic.bytes[29] = 1;
  graphic.setBodyType(1);  // not humanoid
  graphic.setModelId(s.model);
  c.graphicRecord = &graphic;
}

TEST(ChrDetailRank, OrdersFrontRanksFlagsEnemiesByClassThenRank) {
  uint8_t classes[kMonsterModelClassCount];
  std::fill(std::begin(classes), std::end(classes), uint8_t{1});
  classes[5] = 0;
  classes[6] = 3;
  struct Case {
    const char* name;
    OrderSetup a, b;
    bool aFirst;
  };
  const Case cases[] = {
      {"rank -1 before any flag", {-1, true, false, 0}, {1, false, true, 5}, true},
      {"unflagged before flagged", {50, false, false, 0}, {1, true, true, 5}, true},
      {"a front enemy before a lower rank", {50, false, true, 6}, {1, false, false, 0}, true},
      {"front enemies by class", {1, false, true, 6}, {50, false, true, 5}, false},
      {"a model id of 1000 or more is class 1", {1, false, true, 1000}, {50, false, true, 5}, false},
      {"then rank ascending", {3, false, false, 0}, {2, false, false, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BudgetChr a(1), b(2);
    CHR_GRAPHIC_SETTING ga, gb;
    applyOrder(a, ga, c.a);
    applyOrder(b, gb, c.b);
    EXPECT_EQ(compareChrDetailRank(&a, &b, classes), c.aFirst);
    EXPECT_EQ(compareChrDetailRank(&b, &a, classes), !c.aFirst);
    EXPECT_EQ(chrDetailRankKey(a, classes) < chrDetailRankKey(b, classes), c.aFirst);
  }
  // Without a table every model is class 1.
  EXPECT_EQ(monsterModelClass(nullptr, 5), 1);
  EXPECT_EQ(monsterModelClass(classes, -1), 1);
}

// The packed key the budget sorts agrees with the comparison on every pair.
TEST(ChrDetailRank, PackedKeyAgreesWithTheComparison) {
  uint8_t classes[kMonsterModelClassCount];
  std::mt19937 rng(43);
  for (uint8_t& v : classes)
    v = static_cast<uint8_t>(rng() % 4);
  constexpr int32_t kCount = 64;
  std::vector<std::unique_ptr<BudgetChr>> chrs;
  std::vector<CHR_GRAPHIC_SETTING> graphics(kCount);
  const int32_t ranks[] = {-1, 0, 1, 2, 1000, -5, 0x7FFFFFFF, INT32_MIN};
  for (int32_t i = 0; i < kCount; ++i) {
    chrs.push_back(std::make_unique<BudgetChr>(static_cast<uint16_t>(i + 1)));
    const OrderSetup s{ranks[rng() % 8], rng() % 2 == 0, rng() % 2 == 0, static_cast<int16_t>(rng() % 1100)};
    applyOrder(*chrs.back(), graphics[static_cast<size_t>(i)], s);
    graphics[static_cast<size_t>(i)].bytes[29] = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : 1);
    graphics[static_cast<size_t>(i)].setBodyType(rng() % 4 == 0 ? 0 : 1);
  }
  for (const auto& a : chrs)
    for (const auto& b : chrs)
      ASSERT_EQ(compareChrDetailRank(a.get(), b.get(), classes),
                chrDetailRankKey(*a, classes) < chrDetailRankKey(*b, classes));
}

} // namespace
