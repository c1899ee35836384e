#include "game/battle/battle_param.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/item_links.h"
#include "game/data/limited_value.h"
#include "system/testsupport/alloc_counter.h"
#include "system/time/sys_rand.h"

using namespace BattleCalc;

namespace {

CHR_PARAM_REVISE_ENTRY entry(float v0, float p0, float v1 = 0.0f, float p1 = 0.0f) {
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0] = {v0, p0};
  e.pair[1] = {v1, p1};
  return e;
}

std::vector<std::string>* g_reports = nullptr;
void collectReport(const char* line) {
  if (g_reports != nullptr)
    g_reports->push_back(line);
}

// Characters, a skill registry, status and battle constants for one test.
class BattleViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    BattleCalcRecord().plain().publish();
    setStatusCalcBlock(nullptr);
  }
  void TearDown() override {
    setStatusCalcBlock(nullptr);
    setLimitReportSink(nullptr);
    g_reports = nullptr;
    bindHolySkillTable(nullptr, 0);
    bindAttackedStateTable(nullptr, 0);
    BattleCalcRecord().publish();
  }

  CTestChr& make(uint32_t charaId) {
    cells.push_back(std::make_unique<CChrBase*>(nullptr));
    chars.push_back(std::make_unique<CTestChr>(cells.back().get(), charaId << 16));
    return *chars.back();
  }

  CChrStatic table;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CTestChr>> chars;
};

// ---------------------------------------------------------------- records

TEST(ChrParamReviseSet, FreshSetIsNeutralAndTotalsClampPerPair) {
  CChrParamReviseSet set;
  const CHR_PARAM_REVISE_ENTRY fresh = set.getTotal(100);
  EXPECT_EQ(fresh.pair[0].value, 0.0f);
  EXPECT_EQ(fresh.pair[1].percent, 0.0f);
  for (int32_t layer = 0; layer < CChrParamReviseSet::kLayerCount; ++layer)
    *set.entry(layer, 7) = entry(20000.0f, 60.0f, -20000.0f, -60.0f);
  const CHR_PARAM_REVISE_ENTRY t = set.getTotal(7);
  EXPECT_EQ(t.pair[0].value, 99999.0f);
  EXPECT_EQ(t.pair[0].percent, 100.0f);
  EXPECT_EQ(t.pair[1].value, -99999.0f);
  EXPECT_EQ(t.pair[1].percent, -100.0f);
  EXPECT_EQ(set.getSum(7).pair[0].value, 220000.0f);
  EXPECT_EQ(set.entry(11, 0), nullptr);
  EXPECT_EQ(set.entry(0, 312), nullptr);
  EXPECT_EQ(set.getTotal(312).pair[0].value, 0.0f);
}

TEST(CalcParamRevision, SumsListedEntriesAndTheBuffEntryOfTheirIds) {
  CChrBuffEntry buff;
  ASSERT_TRUE(buff.set(12, entry(3.0f, 10.0f)));
  ASSERT_TRUE(buff.set(40, entry(1000.0f, 0.0f)));
  const CHR_REVISE_ID_ENTRY list[2] = {{12, entry(5.0f, 20.0f, 1.0f, 5.0f)}, {13, entry(-2.0f, 0.0f)}};
  const RevisionPair p = calcParamRevision(list, 2, &buff);
  EXPECT_EQ(p.value, 7.0f);
  EXPECT_EQ(p.percent, 35.0f);
  // Values clamp at +-99999, percents at 2000; below -100 stays (means 0).
  const CHR_REVISE_ID_ENTRY big[1] = {{1, entry(150000.0f, 2500.0f)}};
  EXPECT_EQ(calcParamRevision(big, 1, nullptr).value, 99999.0f);
  EXPECT_EQ(calcParamRevision(big, 1, nullptr).percent, 2000.0f);
  const CHR_REVISE_ID_ENTRY low[1] = {{1, entry(0.0f, -150.0f)}};
  EXPECT_LT(calcParamRevision(low, 1, nullptr).percent, -100.0f);
}

TEST(CalcParamRevision, TheRevisionRule) {
  struct Case {
    float x, add, pct, expected;
  };
  const Case cases[] = {
      {100.0f, 0.0f, -150.0f, 0.0f}, // below -100: zero
      {-10.0f, 0.0f, 50.0f, -5.0f},  // a gain moves a negative value toward zero
      {0.0f, -10.0f, 50.0f, -5.0f},  // the addition comes first
      {40.0f, 10.0f, -100.0f, 0.0f},
      {40.0f, 10.0f, 20.0f, 60.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(applyRevision(c.x, RevisionPair{c.add, c.pct}), c.expected) << c.x << " " << c.add << " " << c.pct;
}

TEST(SkillData, RegistryLookupsAndGroupA) {
  CSkillDataRegistry registry;
  EXPECT_EQ(findSkillData(5), nullptr);  // nothing installed
  {
    CSkillDataScope scope(&registry);
    SkillRecord().skillClass(1).type(9).addTo(registry, 5, 44);
    ASSERT_NE(findSkillData(5), nullptr);
    EXPECT_EQ(findSkillData(0), nullptr);
    EXPECT_EQ(findSkillData(6), nullptr);
    EXPECT_EQ(getSkillRevisedValue(5), 44);
    EXPECT_EQ(getSkillRevisedValue(6), 0);
  }
  EXPECT_EQ(findSkillData(5), nullptr);
  for (uint8_t type = 0; type < 20; ++type) {
    const SKILL_DATA a = SkillRecord().skillClass(1).type(type).record();
    const SKILL_DATA b = SkillRecord().skillClass(2).type(type).record();
    const bool groupA = type == 1 || type == 2 || type == 6 || type == 7 || type == 9 || type == 10 || type == 17;
    EXPECT_EQ(isGroupASkill(&a), groupA) << int(type);
    EXPECT_FALSE(isGroupASkill(&b));
  }
  EXPECT_FALSE(isGroupASkill(nullptr));
}

TEST(SkillData, ElementClassesFromTheHolyTable) {
  // Elements 1, 3, 4, 6 with class bytes 1, 2, 3 and 7, sorted by element.
  std::vector<LeRecord> rows;
  const uint8_t elements[][2] = {{1, 1}, {3, 2}, {4, 3}, {6, 7}};
  for (const auto& e : elements)
    rows.push_back(LeRecord(100).u8(0, e[0]).u8(1, e[1]));
  const std::vector<uint8_t> bytes = leConcat(rows);
  EXPECT_EQ(getElementClass(1), 3);  // no table
  bindHolySkillTable(bytes.data(), static_cast<int32_t>(bytes.size()));
  const int32_t expected[10] = {3, 0, 3, 1, 2, 3, 3, 3, 3, 3};
  for (int32_t element = 0; element < 10; ++element)
    EXPECT_EQ(getElementClass(element), expected[element]) << element;
  bindHolySkillTable(nullptr, 0);
}

// ---------------------------------------------------------------- random draws

TEST(ViewRandom, HashMatchesTheSharedGeneratorAndTheKnownVectors) {
  EXPECT_EQ(hashRandomCounter(0), 0x09449553u);
  EXPECT_EQ(hashRandomCounter(1), 0x20B1B623u);
  for (uint32_t c = 0; c < 4096; ++c) {
    const uint32_t counter = c * 2654435761u;
    sysRand r(counter);
    ASSERT_EQ(hashRandomCounter(counter), r.next()) << counter;
  }
}

TEST_F(BattleViewTest, TwoDrawsGiveTheKnownValuesAndLeaveTheCounterAtTwo) {
  CTestChr& a = make(1);
  a.random().counter = 0;
  const CAtkChara view(a.ref(), 0);
  const IAtkBase& atk = view;
  EXPECT_EQ(atk.getRandomInt(0, 99), 3);
  EXPECT_EQ(atk.getRandomInt(0, 99), 12);
  EXPECT_EQ(a.randomCounter(), 2u);
  // The float draw divides by 2^32 - 1 and does one step too.
  a.random().counter = 0;
  EXPECT_EQ(atk.getRandomFloat(0.0f, 1.0f), static_cast<float>(0x09449553u / 4294967295.0));
  EXPECT_EQ(a.randomCounter(), 1u);
  // The bounds are not reordered and the range is computed in double.
  a.random().counter = 0;
  EXPECT_EQ(atk.getRandomInt(-5, 5), static_cast<int32_t>(std::trunc(0x09449553u / 4294967296.0 * 11.0) - 5));
}

TEST_F(BattleViewTest, DrawsWithoutACharacterUseTheSharedGeneratorOrAnswerZero) {
  const CAtkChara view(ChrRef{}, 0);
  if (CRandMT::registeredCount() == 0) {
    EXPECT_EQ(view.getRandomInt(0, 99), 0);
    EXPECT_EQ(view.getRandomFloat(0.0f, 1.0f), 0.0f);
  }
  CRandMT shared;
  shared.seed(1234);
  if (CRandMT::registered(0) == &shared) {
    CRandMT twin;
    twin.seed(1234);
    EXPECT_EQ(view.getRandomInt(0, 1000), twin.getInt(0, 1000));
  }
}

TEST_F(BattleViewTest, ConcurrentDrawsNeverShareACounterValue) {
  CTestChr& a = make(1);
  a.random().counter = 0;
  constexpr int32_t kThreads = 4, kDraws = 2000;
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < kDraws; ++i)
        seen[t].push_back(a.drawRandomCounter());
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(a.randomCounter(), static_cast<uint32_t>(kThreads * kDraws));
  // A block of five draws takes five consecutive values.
  EXPECT_EQ(a.drawRandomCounter(5), static_cast<uint32_t>(kThreads * kDraws));
  EXPECT_EQ(a.randomCounter(), static_cast<uint32_t>(kThreads * kDraws + 5));
  std::vector<uint8_t> hit(kThreads * kDraws, 0);
  for (const auto& s : seen)
    for (uint32_t v : s) {
      ASSERT_LT(v, hit.size());
      EXPECT_EQ(hit[v]++, 0) << v;
    }
}

// ---------------------------------------------------------------- views

TEST_F(BattleViewTest, BindingCopiesTheBlockAndLaterChangesDoNotReachTheView) {
  CTestChr& a = make(7);
  a.withLevel(30, 4).withHp(500, 1000).withStats({10, 20, 30, 40, 50, 60, 70}).withRevision(0, entry(5.0f, 0.0f));
  CAtkChara view(a.ref(), 0);
  a.withStats({1, 1, 1, 1, 1, 1, 1}).withRevision(0, entry(0.0f, 0.0f)).withLevel(1);
  EXPECT_EQ(view.getLevel(), 30);
  EXPECT_EQ(view.getSubLevel(), 4);
  EXPECT_EQ(view.getStat0(false), 10.0f);
  EXPECT_EQ(view.getStat0(true), 15.0f);
  EXPECT_EQ(view.getStat6(false), 70.0f);
  EXPECT_EQ(view.wearerId, 7u);
  EXPECT_EQ(view.chr, &a);
  EXPECT_EQ(view.equipmentCount, 8u);
  // Rebinding takes the new block and clears the per-hit state.
  view.markExtraFlag();
  view.rebind(a.ref(), 0);
  EXPECT_EQ(view.getStat0(true), 1.0f);
  EXPECT_EQ(view.extraFlag, 0);
  // A reference that does not resolve keeps the block but drops the character.
  view.rebind(ChrRef{}, 0);
  EXPECT_EQ(view.chr, nullptr);
  EXPECT_EQ(view.getSide(), 0);
}

// A view does not clear its block before the bind copies over it: views
// built in storage full of stale bytes answer exactly as views built in
// zeroed storage, bound or not, and their blocks hold the character's bytes
// (or a cleared block when nothing resolves).
TEST_F(BattleViewTest, ViewsOverStaleStorageAnswerAsOverZeroedStorage) {
  BattleCalcRecord().plain().attackStatFactors(2.0f, 3.0f).defenceStatFactors(0.5f, 0.25f).evasion(0.5f, 1.0f).publish();
  CTestChr& a = make(3);
  a.withLevel(42, 7).withHp(900, 1200).withGaugePair(5, 9).withStats({11, 22, 33, 44, 55, 66, 77});
  a.withRevision(0, entry(5.0f, 10.0f, 1.0f, -5.0f)).withRevision(311, entry(-3.0f, 0.0f), 10);
  a.withRevision(12, entry(2.0f, 20.0f), 4);
  a.param.param.experience = 1234;
  a.param.param.subExperience = -8;
  a.param.param.lastWord = 0xdeadbeefu;

  // Every answer that reads the block, as bits.
  const auto answers = [](const CBattleParamChara& v) {
    std::vector<uint32_t> out;
    const auto put = [&](float f) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      out.push_back(bits);
    };
    out.push_back(v.getLevel());
    out.push_back(v.getSubLevel());
    for (const bool r : {false, true}) {
      put(v.getStat0(r));
      put(v.getStat1(r));
      put(v.getStat2(r));
      put(v.getStat3(r));
      put(v.getStat4(r));
      put(v.getStat5(r));
      put(v.getStat6(r));
      put(v.calcAttack(r, false, false, 10.0f, 5.0f));
      put(v.calcDefence(r));
      put(v.calcAccuracy(r));
      put(v.calcEvasion(r));
      put(v.calcEvasion2(r));
      put(v.calcCriticalRate(r, true));
    }
    put(v.reviseDamage(100.0f));
    put(v.reviseBreakPower(50.0f));
    put(v.revise1(80.0f, 12));
    put(v.revise1(80.0f, 311));
    return out;
  };
  const auto sameBlock = [](const CHR_PARAM& x, const CHR_PARAM& y) {
    return x.hp == y.hp && x.hpMax == y.hpMax && x.hp2 == y.hp2 && x.hp2Max == y.hp2Max &&
           x.experience == y.experience && x.level == y.level && x.subLevel == y.subLevel &&
           x.subExperience == y.subExperience && std::memcmp(x.stats, y.stats, sizeof x.stats) == 0 &&
           std::memcmp(&x.revise, &y.revise, sizeof x.revise) == 0 && x.lastWord == y.lastWord;
  };
  const CChrParamBase cleared;

  struct Case {
    const char* name;
    ChrRef ref;
    const CHR_PARAM* block;
  };
  const Case cases[] = {{"bound", a.ref(), &a.param.param}, {"unbound", ChrRef{}, &cleared.param}};
  for (const Case& c : cases) {
    std::vector<uint32_t> expected[2];
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xff}, uint8_t{0xa5}}) {
      alignas(CAtkChara) static unsigned char atkStorage[sizeof(CAtkChara)];
      alignas(CDefChara) static unsigned char defStorage[sizeof(CDefChara)];
      std::memset(atkStorage, fill, sizeof atkStorage);
      std::memset(defStorage, fill, sizeof defStorage);
      auto* atk = new (atkStorage) CAtkChara(c.ref, 0);
      auto* def = new (defStorage) CDefChara(c.ref);
      EXPECT_TRUE(sameBlock(atk->param.param, *c.block)) << c.name << " fill " << int{fill};
      EXPECT_TRUE(sameBlock(def->param.param, *c.block)) << c.name << " fill " << int{fill};
      const std::vector<uint32_t> got[2] = {answers(*atk), answers(*def)};
      for (int32_t v = 0; v < 2; ++v) {
        if (fill == 0)
          expected[v] = got[v];
        else
          EXPECT_EQ(got[v], expected[v]) << c.name << " view " << v << " fill " << int{fill};
      }
      atk->~CAtkChara();
      def->~CDefChara();
    }
  }
}

TEST_F(BattleViewTest, SkillFromTheArgumentTheHeldActionOrTheOwner) {
  SkillRecord().hitCount(3).addTo(skills, 300);
  SkillRecord().hitCount(1).addTo(skills, 301);
  CTestChr& owner = make(1);
  CTestChr& part = make(2);
  owner.mainStatus.current.state = 4;
  owner.heldItemId = 301;
  part.mainStatus.current.state = 1;
  part.heldItemId = 300;

  CAtkChara explicitSkill(part.ref(), 300);
  EXPECT_EQ(explicitSkill.skillId, 300);
  EXPECT_TRUE(explicitSkill.hasSkill());
  CDefChara held(part.ref());
  EXPECT_EQ(held.skillId, 300);
  part.ownerHandle = owner.handle();
  CDefChara owned(part.ref());
  EXPECT_EQ(owned.skillId, 301);
  owner.mainStatus.current.state = 2;  // not an action state: no held id
  CDefChara idle(owner.ref());
  EXPECT_EQ(idle.skillId, 0);
  EXPECT_EQ(idle.skill, nullptr);
}

TEST_F(BattleViewTest, HitIndexMarksTheLastHit) {
  SkillRecord().hitCount(3).addTo(skills, 300);
  CTestChr& a = make(1);
  CAtkChara view(a.ref(), 300);
  view.setHitIndex(1);
  EXPECT_EQ(view.isLastHit(), 0);
  EXPECT_EQ(view.hitIndex, 1u);
  view.setHitIndex(2);
  EXPECT_EQ(view.isLastHit(), 1);
  CAtkChara none(a.ref(), 0);
  none.setHitIndex(2);
  EXPECT_EQ(none.hitIndex, 0u);
}

TEST_F(BattleViewTest, NoEquipmentWeaponAttackDependsOnTheBody) {
  const std::vector<uint8_t> status = StatusCalcRecord()
                                          .table(212, {1, 2, 3, 4, 5, 6, 7})
                                          .table(240, {10, 20, 30, 40, 50, 60, 70})
                                          .bytes();
  setStatusCalcBlock(status.data());
  CTestChr& beast = make(1);
  beast.withLevel(10, 2).withSettingByte(212, 2).withSettingByte(214, 4).withSettingByte(213, 1);
  const CAtkChara b(beast.ref(), 0);
  EXPECT_EQ(b.getWeaponAttack(0), 30.0f);   // L x T+212[2]
  EXPECT_EQ(b.getWeaponAttack(-1), 30.0f);
  EXPECT_EQ(b.getWeaponAttack2(0), 50.0f);  // L x T+212[4]
  EXPECT_EQ(b.getEquipParam34Sum(), 0.0f);
  EXPECT_EQ(b.getEquipParam35Sum(), 200.0f);  // fallback L x T+240[1]
  EXPECT_EQ(b.getAbilityValue(98, false, false), 0);

  CTestChr& human = make(2);
  human.withLevel(10, 2).withSettingByte(212, 2).withSettingByte(214, 4);
  human.humanModel = true;
  const CAtkChara h(human.ref(), 0);
  EXPECT_EQ(h.getWeaponAttack(0), 0.0f);
  EXPECT_EQ(h.getWeaponAttack(-1), 0.0f);
  EXPECT_EQ(h.getWeaponAttack(5), 0.0f);
  EXPECT_EQ(h.getWeaponAttack2(0), 10.0f);  // S x T+212[4], no equipment part
  EXPECT_EQ(h.getEquipParam35Sum(), 0.0f);
}

TEST_F(BattleViewTest, ClassBytesAboveSixAreReportedAndReadAsThree) {
  std::vector<std::string> reports;
  g_reports = &reports;
  setLimitReportSink(collectReport);
  const std::vector<uint8_t> status = StatusCalcRecord().table(324, {0, 1, 2, 3.5f, 4, 5, 6}).bytes();
  setStatusCalcBlock(status.data());
  CTestChr& enemy = make(1);
  enemy.withLevel(2).withSettingByte(217, 9).withSide(CChrBase::kSideEnemy);
  const CAtkChara view(enemy.ref(), 0);
  EXPECT_EQ(view.isOpponentSide(), 1);
  EXPECT_EQ(view.getProgressAttack(), 7.0f);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("LimitValueOver("), std::string::npos);
  // Without a block every entry is 0.
  setStatusCalcBlock(nullptr);
  EXPECT_EQ(view.getProgressAttack(), 0.0f);
}

TEST_F(BattleViewTest, FormulasOfTheView) {
  const ScopedPlayerParty partySide1({});
  BattleCalcRecord()
      .plain()
      .attackStatFactors(2.0f, 3.0f)
      .defenceStatFactors(0.5f, 0.25f)
      .defenceBase(7)
      .subRates(1.5f, 2.5f)
      .evasion(0.5f, 1.0f)
      .evasion2(0.25f, 2.0f)
      .attribute(2, 3, 1.75f)
      .attribute(5, 1, 0.5f)
      .sideFactorDivisor(200)
      .publish();
  CTestChr& a = make(1);
  a.withLevel(10, 4).withStats({100, 40, 30, 20, 10, 8, 6}).withSettingByte(20, 1).withSettingByte(220, 15);
  a.humanModel = true;
  const CAtkChara party(a.ref(), 0);
  EXPECT_EQ(party.calcAttack(false, false, false, 0.0f, 0.0f), 200.0f);
  EXPECT_EQ(party.calcDefence(false), 27.0f);  // 40 x 0.5 + 7
  EXPECT_EQ(party.calcAccuracy(false), 15.0f);
  EXPECT_EQ(party.getSubAttack(), 6.0f);        // S x 1.5 with byte 20 = 1
  EXPECT_EQ(party.getSubDefence(), 10.0f);
  EXPECT_EQ(party.calcAttributeAttack(3, 2, false), 6.0f + 1.75f + 5.0f);
  EXPECT_EQ(party.calcAttributeAttack(1, 5, false), 6.0f + 0.5f + 5.0f);
  EXPECT_EQ(party.calcAttributeAttack(0, 5, false), 6.0f + 5.0f);
  EXPECT_EQ(party.calcAttributeAttack(2, 0, false), 6.0f + 1.0f + 5.0f);
  EXPECT_EQ(party.calcAttributeAttack(4, 2, false), 6.0f + 1.0f + 5.0f);
  EXPECT_EQ(party.calcEvasion(false), 10.0f);   // progress 0
  EXPECT_EQ(party.calcEvasion2(false), 15.0f);
  EXPECT_EQ(party.calcCriticalRate(false, false), 15.0f);
  EXPECT_EQ(party.getEquipDamageRate(), 1.0f);
  EXPECT_EQ(party.getSideDamageFactor(), 1.0f);

  a.withSide(CChrBase::kSideEnemy);
  a.gauge.value = 50.0f;
  const CAtkChara enemy(a.ref(), 0);
  EXPECT_EQ(enemy.calcAttack(false, false, false, 0.0f, 0.0f), 300.0f);
  EXPECT_EQ(enemy.calcDefence(false), 17.0f);
  EXPECT_EQ(enemy.getSideDamageFactor(), 0.75f);
  const CDefChara def(a.ref());
  EXPECT_EQ(def.getSideDamageFactor(), 0.75f);
  // A zero divisor gives the neutral factor.
  BattleCalcRecord().plain().publish();
  EXPECT_EQ(def.getSideDamageFactor(), 1.0f);
}

TEST_F(BattleViewTest, ResistsAndImmuneStates) {
  const std::vector<uint8_t> status = StatusCalcRecord().table(408, {0, 1, 2, 3, 4, 5, 60}).bytes();
  setStatusCalcBlock(status.data());
  std::vector<LeRecord> rows = {LeRecord(100).u8(0, 2).u8(1, 2)};  // element 2: class 1
  const std::vector<uint8_t> holy = leConcat(rows);
  bindHolySkillTable(holy.data(), static_cast<int32_t>(holy.size()));
  CTestChr& d = make(1);
  d.withLevel(2).withSettingByte(229, 11).withSettingByte(231, 22).withSettingByte(230, 33);
  d.withSettingByte(249, 5).withSettingByte(250, static_cast<uint8_t>(-6)).withSettingByte(245 + 1, 9);
  d.withSettingByte(232, 1).withSettingByte(233 + 2, 4);
  d.withSettingByte(252, 6);  // immune while down
  const CDefChara view(d.ref());
  EXPECT_EQ(view.getResistBase(1), 11.0f);
  EXPECT_EQ(view.getResistBase(2), 22.0f);
  EXPECT_EQ(view.getResistBase(3), 33.0f);
  EXPECT_EQ(view.getResistBase(4), 0.0f);
  EXPECT_EQ(view.getClassResistBase(2), -6.0f);
  EXPECT_EQ(view.getClassResistBase(0), 0.0f);
  EXPECT_EQ(view.calcResistByClass(1, true), -6.0f);
  EXPECT_EQ(view.calcAttributeDefence(0, 2, false), 9.0f);
  EXPECT_EQ(view.getEffectResistRate(0), 1.0f);
  EXPECT_EQ(view.getEffectResistRate(2), 4.0f);
  EXPECT_EQ(view.getEffectResistRate(9), 0.0f);
  EXPECT_EQ(view.calcEffectResist(255, true), 0.0f);
  EXPECT_EQ(view.calcEffectResist(0, false), 2.0f);

  // Down (attacked state 6 while the attacker handle is live): immune.
  CTestChr& attacker = make(2);
  d.attacked.attackerHandle = attacker.handle();
  d.attacked.entryId = 6;
  EXPECT_TRUE(view.isDown());
  EXPECT_EQ(view.calcResistByKind(1, false), 0.0f);
  EXPECT_EQ(view.calcResistByClass(1, false), 0.0f);
  EXPECT_EQ(view.calcAttributeDefence(0, 2, false), 0.0f);
  EXPECT_EQ(view.getEffectResistRate(2), 60.0f);
  d.attacked.attackerHandle.clear();
  EXPECT_FALSE(view.isDown());
  EXPECT_EQ(view.calcResistByKind(1, false), 11.0f);
}

// ---------------------------------------------------------------- conditional revisions

TEST_F(BattleViewTest, AttackRevisionCountsEntriesOnlyUnderTheirConditions) {
  CTestChr& a = make(1);
  a.withRevision(7, entry(10.0f, 50.0f));
  const CAtkChara without(a.ref(), 0);
  EXPECT_FALSE(without.attackRevision(0, 0, false, false).selected);
  EXPECT_EQ(without.reviseAttack(100.0f, false, false, 0.0f, 0.0f), 100.0f);
  a.withCondition(10);
  const CAtkChara with(a.ref(), 0);
  EXPECT_EQ(with.reviseAttack(100.0f, false, false, 0.0f, 0.0f), 165.0f);
  // Behind and down rows need both the flag and the condition.
  a.withRevision(94, entry(0.0f, 100.0f)).withCondition(53);
  const CAtkChara behind(a.ref(), 0);
  EXPECT_EQ(behind.reviseAttack(100.0f, false, false, 0.0f, 0.0f), 165.0f);
  EXPECT_EQ(behind.reviseAttack(100.0f, true, false, 0.0f, 0.0f), 275.0f);  // (10, 50 + 100)
}

TEST_F(BattleViewTest, AttackRevisionRatioOfTheDefendersHate) {
  CTestChr& a = make(1);
  a.withRevision(243, entry(0.0f, 100.0f)).withCondition(241);
  // Without a hate manager P + Q counts as 1: (1 - 0.25 / 1) x 100 = 75.
  EXPECT_EQ(CAtkChara(a.ref(), 0).attackRevision(0.0f, 0.25f, false, false).pair.percent, 75.0f);
  CHateManager hate;
  uint8_t table[56] = {};
  const float p = 30.0f, q = 10.0f;
  std::memcpy(table + 48, &p, 4);
  std::memcpy(table + 52, &q, 4);
  ASSERT_TRUE(hate.bindParams(table, sizeof table));
  CHateManager* previous = CHateManager::install(&hate);
  // (1 - 10 / 40) x 100 = 75 again, now from the table.
  EXPECT_EQ(CAtkChara(a.ref(), 0).attackRevision(0.0f, 10.0f, false, false).pair.percent, 75.0f);
  CHateManager::install(previous);
}

TEST_F(BattleViewTest, DamageRevisionRows) {
  CTestChr& a = make(1);
  a.withHp(1000, 1000).withRevision(79, entry(0.0f, 20.0f)).withCondition(125);
  EXPECT_EQ(CAtkChara(a.ref(), 0).reviseDamage(100.0f), 120.0f);
  a.withHp(990, 1000);
  const CAtkChara hurt(a.ref(), 0);
  EXPECT_TRUE(hurt.damageRevision().selected);
  EXPECT_EQ(hurt.reviseDamage(100.0f), 100.0f);

  // 25% HP with condition 51 and permanent 236 = (0, +100): entry 268 = (0, +75).
  CTestChr& b = make(2);
  b.withHp(250, 1000).withRevision(236, entry(0.0f, 100.0f)).withCondition(51);
  const RevisionResult r = CAtkChara(b.ref(), 0).damageRevision();
  EXPECT_EQ(r.pair.value, 0.0f);
  EXPECT_EQ(r.pair.percent, 75.0f);

  // Attribute rows follow the skill's attribute.
  SkillRecord().attribute(2).addTo(skills, 400);
  SkillRecord().attribute(3).addTo(skills, 401);
  CTestChr& c = make(3);
  c.withRevision(191, entry(0.0f, 10.0f)).withRevision(192, entry(0.0f, 30.0f)).withCondition(339).withCondition(340);
  EXPECT_EQ(CAtkChara(c.ref(), 400).damageRevision().pair.percent, 10.0f);
  EXPECT_EQ(CAtkChara(c.ref(), 401).damageRevision().pair.percent, 30.0f);
  EXPECT_EQ(CAtkChara(c.ref(), 0).damageRevision().pair.percent, 0.0f);

  // Row 10: the kind-8 skill count as a percentage, or row 2's pair with buff 20042.
  CTestChr& d = make(4);
  d.withRevision(181, entry(0.0f, 100.0f)).withCondition(326);
  d.kind8SkillCount = 13;
  EXPECT_EQ(CAtkChara(d.ref(), 0).damageRevision().pair.percent, 100.0f);
  d.kind8SkillCount = 3;
  EXPECT_EQ(CAtkChara(d.ref(), 0).damageRevision().pair.percent, 30.0f);
  d.buff.addBuff(20042);
  EXPECT_EQ(CAtkChara(d.ref(), 0).damageRevision().pair.percent, 0.0f);
}

TEST_F(BattleViewTest, AccuracyAndCriticalRevisionsAlwaysBuildButNeedACharacter) {
  const CAtkChara nobody(ChrRef{}, 0);
  EXPECT_FALSE(nobody.accuracyRevision().selected);
  EXPECT_EQ(nobody.accuracyRevision().pair.percent, 0.0f);
  EXPECT_EQ(nobody.getCriticalResist(), 0.0f);
  CTestChr& a = make(1);
  a.withRevision(12, entry(4.0f, 0.0f)).withRevision(93, entry(2.0f, 10.0f));
  a.withSettingByte(220, 10);
  const CAtkChara view(a.ref(), 0);
  EXPECT_TRUE(view.accuracyRevision().selected);
  EXPECT_EQ(view.accuracyRevision().pair.value, 4.0f);
  EXPECT_EQ(view.getCriticalRevisionValue(false, 0.0f), 0.0f);
  EXPECT_EQ(view.getCriticalRevisionValue(true, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(view.calcCriticalRate(true, true), 13.2f);
  // Critical resist: (100 revised by 35) - 100, -100 below a -100 percent.
  a.withRevision(35, entry(0.0f, -150.0f));
  EXPECT_EQ(CDefChara(a.ref()).getCriticalResist(), -100.0f);
  a.withRevision(35, entry(10.0f, 0.0f));
  EXPECT_EQ(CDefChara(a.ref()).getCriticalResist(), 10.0f);
}

TEST_F(BattleViewTest, StyleRevisionIds) {
  const ScopedPlayerParty partySide1({});
  CTestChr& a = make(1);
  a.weaponStyle = 10;
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(&a, 0), 312);
  a.withCondition(307);
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(&a, 0), 162);
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(&a, 1), 312);
  a.withCondition(319);
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(&a, 1), 174);
  a.weaponStyle = 3;
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(&a, 0), 312);
  a.weaponStyle = 10;
  a.withSide(CChrBase::kSideEnemy);
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(&a, 0), 312);
  EXPECT_EQ(CBattleParamChara::getStyleRevisionId(nullptr, 0), 312);
}

TEST_F(BattleViewTest, BreakSkillRevisionUsesTheOwnEntry303) {
  SkillRecord().type(40).addTo(skills, 500);
  SkillRecord().type(8).addTo(skills, 501);
  CTestChr& a = make(1);
  // 303 is carried by condition 210: its entry comes from the condition
  // entries, never from the revision set; the buff entry of 303 still adds.
  a.withRevision(303, entry(0.0f, 50.0f));
  a.buff.entryActive = true;
  a.buff.entry.set(303, entry(0.0f, 20.0f));
  EXPECT_EQ(CAtkChara(a.ref(), 500).reviseBreakSkill(10.0f), 10.0f);
  a.withCondition(210);
  EXPECT_EQ(CAtkChara(a.ref(), 500).reviseBreakSkill(10.0f), 12.0f);
  EXPECT_EQ(CAtkChara(a.ref(), 501).reviseBreakSkill(10.0f), 10.0f);
  EXPECT_TRUE(CAtkChara(a.ref(), 500).isBreakSkill());
  EXPECT_FALSE(CAtkChara(a.ref(), 501).isBreakSkill());
}

// ---------------------------------------------------------------- interfaces

TEST_F(BattleViewTest, StageBonusFollowsTheSkillsPercents) {
  SkillRecord().stagePercents(10, 30, 50).stageUse(1).addTo(skills, 600);
  SkillRecord().stagePercents(10, 30, 50).stageUse(2).addTo(skills, 601);
  CTestChr& a = make(1);
  const CAtkChara damage(a.ref(), 600);
  EXPECT_FLOAT_EQ(damage.getStageBonus(1, 0.5f, 1), 0.2f);
  EXPECT_FLOAT_EQ(damage.getStageBonus(0, 2.0f, 1), 0.1f);  // fraction clamped
  EXPECT_FLOAT_EQ(damage.getStageBonus(2, 1.0f, 1), 0.5f);
  EXPECT_EQ(damage.getStageBonus(3, 0.5f, 1), 0.0f);
  EXPECT_EQ(CAtkChara(a.ref(), 601).getStageBonus(1, 0.5f, 1), 0.0f);
}

TEST_F(BattleViewTest, StageOfTheChargedSkill) {
  SkillRecord().flags(SkillField::kFlagStaged).stageThresholds(10, 20, 40).releaseLimit(100).addTo(skills, 700);
  SkillRecord().stageThresholds(10, 20, 40).addTo(skills, 701);
  SkillRecord().parts(3, 0).stageThresholds(10, 20, 40).addTo(skills, 702);
  CTestChr& d = make(1);
  d.skillAction.playing = true;
  d.skillAction.skillId = 700;
  d.mainStatus.current.state = 1;
  d.heldItemId = 700;
  struct Case {
    float charge;
    int32_t stage;
    float fraction;
  };
  const Case cases[] = {{0.0f, 0, 0.0f}, {5.0f, 0, 0.5f}, {10.0f, 1, 0.0f}, {15.0f, 1, 0.5f},
                        {30.0f, 2, 0.5f}, {40.0f, 2, 1.0f}};
  for (const Case& c : cases) {
    d.skillAction.charge = c.charge;
    const CDefChara view(d.ref());
    float f = -1.0f;
    EXPECT_EQ(view.getStage(&f), c.stage) << c.charge;
    EXPECT_FLOAT_EQ(f, c.fraction) << c.charge;
  }
  // Past the last threshold: the play's release between its limit and 326.
  d.skillAction.charge = 80.0f;
  d.skillAction.second = 10.0f;  // below t2: o = 0
  d.skillAction.limit = 60;
  float f = 0.0f;
  EXPECT_EQ(CDefChara(d.ref()).getStage(&f), 2);
  EXPECT_FLOAT_EQ(f, 0.5f);
  // Without bit 19 and not a part: none.
  d.heldItemId = 701;
  EXPECT_EQ(CDefChara(d.ref()).getStage(&f), 3);
  EXPECT_EQ(f, 0.0f);
  // A part (index 2) takes its owner's charge and needs part number 3 in the skill.
  CTestChr& owner = make(2);
  owner.mainStatus.current.state = 1;
  owner.heldItemId = 702;
  owner.skillAction = d.skillAction;
  owner.skillAction.charge = 15.0f;
  CTestChr& part = make(3);
  part.partIndex = 2;
  part.mainStatus.current.state = 1;
  part.heldItemId = 702;
  EXPECT_EQ(CDefChara(part.ref()).getStage(&f), 3);  // no owner
  part.ownerHandle = owner.handle();
  EXPECT_EQ(CDefChara(part.ref()).getStage(&f), 1);
  EXPECT_FLOAT_EQ(f, 0.5f);
  EXPECT_EQ(CDefChara(ChrRef{}).getStage(&f), 3);
}

TEST_F(BattleViewTest, CategoryClassesAndSettingFlags) {
  const int32_t expected[20] = {0, 2, 0, 1, 1, 0, 3, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 7, 0};
  for (int32_t c = 0; c < 20; ++c)
    EXPECT_EQ(categoryClassOf(c), expected[c]) << c;
  CTestChr& d = make(1);
  d.settingRecord.setCategory(9);
  EXPECT_EQ(CDefChara(d.ref()).getCategoryClass(), 5);
  struct Flag {
    uint8_t byte730, byte20;
    bool expected;
  };
  const Flag flags[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}, {2, 0, false}, {3, 0, true},
                        {9, 1, true},  {10, 0, false}, {99, 0, true}, {98, 0, false}};
  for (const Flag& f : flags) {
    d.withSettingByte(730, f.byte730).withSettingByte(20, f.byte20);
    const CDefChara view(d.ref());
    EXPECT_EQ(view.getSettingFlag(), f.expected) << int(f.byte730) << " " << int(f.byte20);
    EXPECT_EQ(view.getSettingByte730(), f.byte730);
  }
  EXPECT_FALSE(CDefChara(ChrRef{}).getSettingFlag());
}

TEST_F(BattleViewTest, ConditionAnswersOfTheAttacker) {
  SkillRecord().flags(SkillField::kFlagSureHit).addTo(skills, 800);
  SkillRecord().flagByte(1).addTo(skills, 801);
  SkillRecord().attribute(4).addTo(skills, 802);
  CTestChr& a = make(1);
  a.attackPoint = float4{1, 2, 3, 4};
  const CAtkChara plain(a.ref(), 802);
  EXPECT_FALSE(plain.ignoresDefence());
  EXPECT_FALSE(plain.hasCertainHit());
  EXPECT_FALSE(plain.isSureHitSkill());
  EXPECT_EQ(plain.getSkillAttribute(), 4);
  EXPECT_EQ(plain.getAttackPoint().z, 3.0f);
  EXPECT_EQ(plain.getSide(), 1);
  EXPECT_EQ(plain.reviseChance(0.5f), 0.5f);
  EXPECT_TRUE(CAtkChara(a.ref(), 800).isSureHitSkill());
  EXPECT_TRUE(CAtkChara(a.ref(), 801).isSureHitSkill());
  a.withCondition(43).withCondition(42).withCondition(113);
  const CAtkChara flagged(a.ref(), 0);
  EXPECT_TRUE(flagged.ignoresDefence());
  EXPECT_TRUE(flagged.hasCertainHit());
  EXPECT_EQ(flagged.reviseChance(0.5f), 1.0f);
  EXPECT_EQ(flagged.getSkillAttribute(), 0);
  const CAtkChara none(ChrRef{}, 0);
  EXPECT_EQ(none.reviseChance(0.25f), 0.25f);
  EXPECT_EQ(none.getAttackPoint().x, 0.0f);
  EXPECT_EQ(none.getSkillTierRate(), 1.0f);
}

TEST_F(BattleViewTest, TierRateFromTheProgressOfAGroupASkill) {
  BattleCalcRecord().plain().tier(1, 10.0f, 1.1f).tier(2, 50.0f, 1.2f).tier(3, 90.0f, 1.5f).publish();
  SkillRecord().skillClass(1).type(2).addTo(skills, 900);
  SkillRecord().skillClass(1).type(3).addTo(skills, 901);
  static int32_t progress = 0;
  SkillLinks links;
  links.getChrSkillProgressValue = [](uint32_t, uint32_t, uint32_t) { return progress; };
  setSkillLinks(links);
  CTestChr& a = make(1);
  const struct {
    int32_t progress;
    float rate;
  } cases[] = {{0, 1.0f}, {10, 1.1f}, {49, 1.1f}, {50, 1.2f}, {90, 1.5f}, {1000, 1.5f}};
  for (const auto& c : cases) {
    progress = c.progress;
    EXPECT_EQ(CAtkChara(a.ref(), 900).getSkillTierRate(), c.rate) << c.progress;
    EXPECT_EQ(CAtkChara(a.ref(), 901).getSkillTierRate(), 1.0f);
  }
  setSkillLinks(SkillLinks{});
}

TEST_F(BattleViewTest, DefenderFacingTeamAndAttackedStateAnswers) {
  CTestChr& d = make(1);
  d.yaw = 0.0f;  // facing +Z
  const CDefChara view(d.ref());
  EXPECT_FALSE(view.isHitFromBehind(float4{0, 0, 5, 1}));
  EXPECT_FALSE(view.isHitFromBehind(float4{5, 0, 0, 1}));
  EXPECT_TRUE(view.isHitFromBehind(float4{0, 0, -5, 1}));
  EXPECT_FALSE(CDefChara(ChrRef{}).isHitFromBehind(float4{0, 0, -5, 1}));

  CTestChr& m = make(2);
  CTeamBase team;
  team.id = 6;
  team.leaderIndex = team.addMember(&d);
  team.addMember(&m);
  CTeamManager teams;
  CTeamManager* previousTeams = CTeamManager::install(&teams);
  teams.registerTeam(&team);
  d.teamId = 6;
  EXPECT_TRUE(view.isTeamLeader());
  EXPECT_EQ(view.getTeamValue(), 2);
  m.mainStatus.current.state = 7;
  EXPECT_EQ(view.getTeamValue(), 1);
  m.teamId = 6;
  EXPECT_FALSE(CDefChara(m.ref()).isTeamLeader());
  CTeamManager::install(previousTeams);

  const ATTACKED_STATE_ENTRY states[] = {{4, 0, 1u << 8}, {5, 0, 1u << 3}};
  bindAttackedStateTable(states, 2);
  d.attacked.attackerHandle = m.handle();
  d.attacked.entryId = 4;
  EXPECT_TRUE(view.isAttackedStateFlagged());
  d.attacked.entryId = 5;
  EXPECT_FALSE(view.isAttackedStateFlagged());
  d.attacked.attackerHandle.clear();  // state 1 without a live attacker: no entry
  EXPECT_FALSE(view.isAttackedStateFlagged());
}

TEST_F(BattleViewTest, ReadyAlliesSumTheLiveActionableUnheldOnes) {
  CTestChr& d = make(1);
  CTestChr& a1 = make(2);
  CTestChr& a2 = make(3);
  CTestChr& a3 = make(4);
  for (CTestChr* a : {&a1, &a2, &a3})
    a->withHp(100, 100);  // actionable: live main status and HP left
  EXPECT_EQ(CDefChara(d.ref()).countReadyAllies(), 0);
  d.linkedAllies[0] = CHR_LINKED_ALLY{1, 5, a1.handle()};
  d.linkedAllies[1] = CHR_LINKED_ALLY{1, -2, a2.handle()};
  d.linkedAllies[3] = CHR_LINKED_ALLY{0, 40, a3.handle()};  // not set
  d.linkedAllies[7] = CHR_LINKED_ALLY{1, 7, a3.handle()};
  EXPECT_EQ(CDefChara(d.ref()).countReadyAllies(), 10);
  a2.mainStatus.current.state = 7;  // down: not actionable
  EXPECT_EQ(CDefChara(d.ref()).countReadyAllies(), 12);
  a3.linkHandle = a1.handle();  // held: link live and the linked buff present
  a3.linkedBuffId = 77;
  a3.buff.addBuff(77);
  EXPECT_EQ(CDefChara(d.ref()).countReadyAllies(), 5);
  chars[1].reset();  // a1 gone
  EXPECT_EQ(CDefChara(d.ref()).countReadyAllies(), 7);
}

// Binding two views and asking every conditional revision allocates nothing.
TEST_F(BattleViewTest, BindingAndRevisingAllocateNothing) {
  ASSERT_TRUE(sysTestAllocCounter::countsOperatorNew());
  SkillRecord().type(40).attribute(2).flags(SkillField::kFlagStaged).stageThresholds(1, 2, 3).addTo(skills, 1000);
  CTestChr& a = make(1);
  CTestChr& d = make(2);
  for (int32_t id : {10, 48, 53, 54, 161, 239, 241, 269, 299, 49, 51, 125, 290, 291, 334, 338, 339, 340, 326, 11, 127,
                     179, 220, 268, 174, 332, 333, 300, 57, 162, 243, 210}) {
    a.withCondition(id);
    d.withCondition(id);
  }
  a.withHp(10, 100).withGaugePair(3, 10);
  d.linkedAllies[0] = CHR_LINKED_ALLY{1, 4, a.handle()};
  d.mainStatus.current.state = 1;
  d.heldItemId = 1000;
  d.skillAction.playing = true;
  d.skillAction.charge = 2.0f;
  (void)itemLinks();  // the link table is made on first use, before any frame
  const sysTestAllocCounter counter;
  float sink = 0.0f;
  {
    CAtkChara atk(a.ref(), 1000);
    CDefChara def(d.ref());
    atk.setHitIndex(0);
    sink += atk.calcAttack(true, true, true, 10.0f, 5.0f) + atk.reviseDamage(100.0f) + atk.calcAccuracy(true) +
            atk.calcCriticalRate(true, true) + atk.reviseBreakSkill(3.0f) + atk.getSkillTierRate() +
            static_cast<float>(atk.getRandomInt(0, 99)) + atk.getRandomFloat(0.0f, 1.0f);
    float f = 0.0f;
    sink += def.calcDefence(true) + def.calcEvasion(true) + static_cast<float>(def.getStage(&f)) + f +
            static_cast<float>(def.countReadyAllies()) + def.calcAttributeDefence(0, 3, true);
    atk.rebind(d.ref(), 1000);
    sink += atk.reviseDamage(1.0f);
  }
  EXPECT_EQ(counter.newCalls(), 0);
  EXPECT_EQ(counter.heapAllocations(), 0);
  EXPECT_TRUE(std::isfinite(sink));
}

} // namespace
