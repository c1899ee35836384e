#include "game/battle/battle_calc.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/testsupport/battle_calc_record.h"
#include "game/data/sys_tables.h"

namespace {

// Sys table 29 pointed at a buffer of the test's; restored afterwards.
class BattleConstantsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedState = sysTableState;
    m_savedData = sysTableData[BattleCalc::kBattleCalcTable];
    m_savedSize = sysTableSize[BattleCalc::kBattleCalcTable];
    m_savedTuning = BattleCalc::setTuningSource(nullptr);
    const std::vector<uint8_t> zeros(608, 0);
    BattleCalc::publishConstants(zeros.data(), 608);
  }
  void TearDown() override {
    sysTableState = m_savedState;
    sysTableData[BattleCalc::kBattleCalcTable] = m_savedData;
    sysTableSize[BattleCalc::kBattleCalcTable] = m_savedSize;
    BattleCalc::setTuningSource(m_savedTuning);
    const std::vector<uint8_t> zeros(608, 0);
    BattleCalc::publishConstants(zeros.data(), 608);
  }
  void installTable(std::vector<uint8_t> bytes) {
    m_table = std::move(bytes);
    sysTableState = kSysTableReady;
    sysTableData[BattleCalc::kBattleCalcTable] = m_table.data();
    sysTableSize[BattleCalc::kBattleCalcTable] = static_cast<int32_t>(m_table.size());
  }

  std::vector<uint8_t> m_table;

private:
  int32_t m_savedState = 0;
  const uint8_t* m_savedData = nullptr;
  int32_t m_savedSize = 0;
  BattleCalc::TuningSource* m_savedTuning = nullptr;
};

TEST_F(BattleConstantsTest, EveryNamedFieldReadsItsOffset) {
  BattleCalcRecord()
      .defenceBase(11)
      .levelMargin(12)
      .scaleGap(1.5f, 2.5f)
      .scaleGapBounds(-3.0f, 4.0f)
      .scaleBounds(0.25f, 9.0f)
      .scaleBonusArgument(28.0f)
      .variance(0.9f, 1.15f, 0.95f, 1.05f)
      .teamGuardRate(52.0f, 56.0f)
      .takenBounds(60.0f, 68.0f, 64.0f, 72.0f)
      .finalDamageFactor(80.0f)
      .typeRate(1, 84.0f)
      .typeRate(3, 92.0f)
      .evasion(96.0f, 100.0f)
      .evasion2(104.0f, 108.0f)
      .hitFactors(112.0f, 116.0f, 120.0f)
      .hitGap(-124, 126)
      .hitGapBounds(-128, 130)
      .hitBase(132)
      .hitBoundsParty(134, 135)
      .attribute(1, 1, 136.0f)
      .attribute(3, 3, 168.0f)
      .breakRateBounds(172.0f, 176.0f)
      .breakFactors(180.0f, 184.0f, 188.0f)
      .breakChanceScale(-192)
      .effectFactors(196.0f, 200.0f, 204.0f)
      .effectGap(-208, 210)
      .effectGapBounds(-212, 214)
      .effectBounds(218, 219)
      .sideFactorDivisor(222)
      .kind3EffectBounds(224, 225)
      .kindReduction(1, 388.0f)
      .kindReduction(4, 400.0f)
      .flaggedDamageFactor(404.0f)
      .attribute(4, 1, 408.0f)
      .attribute(8, 3, 464.0f)
      .subRates(552.0f, 556.0f)
      .tier(1, 560.0f, 564.0f)
      .tier(3, 576.0f, 580.0f)
      .hitBoundsOpponent(584.0f, 588.0f)
      .attackStatFactors(592.0f, 596.0f)
      .defenceStatFactors(600.0f, 604.0f)
      .publish();
  const BATTLE_CALC_DATA& c = *BattleCalc::liveConstants();
  EXPECT_EQ(c.defenceBase, 11);
  EXPECT_EQ(c.levelMargin, 12);
  EXPECT_EQ(c.scaleGapNear, 1.5f);
  EXPECT_EQ(c.scaleGapFar, 2.5f);
  EXPECT_EQ(c.scaleGapBoundA, -3.0f);
  EXPECT_EQ(c.scaleGapBoundB, 4.0f);
  EXPECT_EQ(c.scaleLow, 0.25f);
  EXPECT_EQ(c.scaleHigh, 9.0f);
  EXPECT_EQ(c.scaleBonusArgument, 28.0f);
  EXPECT_EQ(c.varianceLowParty, 0.9f);
  EXPECT_EQ(c.varianceHighParty, 1.15f);
  EXPECT_EQ(c.varianceLowOpponent, 0.95f);
  EXPECT_EQ(c.varianceHighOpponent, 1.05f);
  EXPECT_EQ(c.teamGuardRateParty, 52.0f);
  EXPECT_EQ(c.teamGuardRateOpponent, 56.0f);
  EXPECT_EQ(c.takenBoundAParty, 60.0f);
  EXPECT_EQ(c.takenBoundAOpponent, 64.0f);
  EXPECT_EQ(c.takenBoundBParty, 68.0f);
  EXPECT_EQ(c.takenBoundBOpponent, 72.0f);
  EXPECT_EQ(c.finalDamageFactor, 80.0f);
  EXPECT_EQ(c.typeRate[0], 84.0f);
  EXPECT_EQ(c.typeRate[2], 92.0f);
  EXPECT_EQ(c.evasionLevelRate, 96.0f);
  EXPECT_EQ(c.evasionOffset, 100.0f);
  EXPECT_EQ(c.evasion2LevelRate, 104.0f);
  EXPECT_EQ(c.evasion2Offset, 108.0f);
  EXPECT_EQ(c.hitFactorAhead, 112.0f);
  EXPECT_EQ(c.hitFactorBehindParty, 116.0f);
  EXPECT_EQ(c.hitFactorBehindOpponent, 120.0f);
  EXPECT_EQ(c.hitGapNear, -124);
  EXPECT_EQ(c.hitGapFar, 126);
  EXPECT_EQ(c.hitGapBoundA, -128);
  EXPECT_EQ(c.hitGapBoundB, 130);
  EXPECT_EQ(c.hitBase, 132);
  EXPECT_EQ(c.hitBoundAParty, 134);
  EXPECT_EQ(c.hitBoundBParty, 135);
  EXPECT_EQ(c.attributeTable1[0][0], 136.0f);
  EXPECT_EQ(c.attributeTable1[2][2], 168.0f);
  EXPECT_EQ(c.breakRateBoundA, 172.0f);
  EXPECT_EQ(c.breakRateBoundB, 176.0f);
  EXPECT_EQ(c.breakFactorAhead, 180.0f);
  EXPECT_EQ(c.breakFactorBehindParty, 184.0f);
  EXPECT_EQ(c.breakFactorBehindOpponent, 188.0f);
  EXPECT_EQ(c.breakChanceScale, -192);
  EXPECT_EQ(c.effectFactorAhead, 196.0f);
  EXPECT_EQ(c.effectFactorBehindParty, 200.0f);
  EXPECT_EQ(c.effectFactorBehindOpponent, 204.0f);
  EXPECT_EQ(c.effectGapNear, -208);
  EXPECT_EQ(c.effectGapFar, 210);
  EXPECT_EQ(c.effectGapBoundA, -212);
  EXPECT_EQ(c.effectGapBoundB, 214);
  EXPECT_EQ(c.effectBoundA, 218);
  EXPECT_EQ(c.effectBoundB, 219);
  EXPECT_EQ(c.sideFactorDivisor, 222);
  EXPECT_EQ(c.kind3EffectBoundA, 224);
  EXPECT_EQ(c.kind3EffectBoundB, 225);
  EXPECT_EQ(c.kindReduction[0], 388.0f);
  EXPECT_EQ(c.kindReduction[3], 400.0f);
  EXPECT_EQ(c.flaggedDamageFactor, 404.0f);
  EXPECT_EQ(c.attributeTable2[0][0], 408.0f);
  EXPECT_EQ(c.attributeTable2[4][2], 464.0f);
  EXPECT_EQ(c.subAttackRate, 552.0f);
  EXPECT_EQ(c.subDefenceRate, 556.0f);
  EXPECT_EQ(c.tiers[0].threshold, 560.0f);
  EXPECT_EQ(c.tiers[0].rate, 564.0f);
  EXPECT_EQ(c.tiers[2].threshold, 576.0f);
  EXPECT_EQ(c.tiers[2].rate, 580.0f);
  EXPECT_EQ(c.hitBoundAOpponent, 584.0f);
  EXPECT_EQ(c.hitBoundBOpponent, 588.0f);
  EXPECT_EQ(c.attackStatFactorParty, 592.0f);
  EXPECT_EQ(c.attackStatFactorOpponent, 596.0f);
  EXPECT_EQ(c.defenceStatFactorParty, 600.0f);
  EXPECT_EQ(c.defenceStatFactorOpponent, 604.0f);
}

TEST_F(BattleConstantsTest, LoadCopiesTheTableAndAShortOneAsFarAsItGoes) {
  EXPECT_FALSE(BattleCalc::loadBattleCalcData()) << "no tables";

  installTable(BattleCalcRecord().hitBase(77).defenceStatFactors(1.0f, 2.0f).bytes());
  sysTableState = kSysTableLoading;
  EXPECT_FALSE(BattleCalc::loadBattleCalcData()) << "tables not ready";
  EXPECT_EQ(BattleCalc::liveConstants()->hitBase, 0);
  sysTableState = kSysTableReady;
  ASSERT_TRUE(BattleCalc::loadBattleCalcData());
  EXPECT_EQ(BattleCalc::liveConstants()->hitBase, 77);
  EXPECT_EQ(BattleCalc::liveConstants()->defenceStatFactorOpponent, 2.0f);

  std::vector<uint8_t> shortTable = BattleCalcRecord().hitBase(5).defenceStatFactors(1.0f, 2.0f).bytes();
  shortTable.resize(200);
  installTable(shortTable);
  ASSERT_TRUE(BattleCalc::loadBattleCalcData());
  EXPECT_EQ(BattleCalc::liveConstants()->hitBase, 5);
  EXPECT_EQ(BattleCalc::liveConstants()->defenceStatFactorOpponent, 0.0f) << "past the table: zero";
}

// A tuning source whose take-in hands over a prepared payload (one at a time).
struct TestTuning;
TestTuning* g_tuning = nullptr;
struct TestTuning {
  BattleCalc::TuningSource source;
  std::vector<uint8_t> prepared;
  int32_t takeIns = 0;

  TestTuning() {
    g_tuning = this;
    source.takeIn = [](BattleCalc::TuningSource& s) {
      ++g_tuning->takeIns;
      s.payload = g_tuning->prepared.data();
      s.payloadLength = static_cast<int32_t>(g_tuning->prepared.size());
    };
  }
  ~TestTuning() { g_tuning = nullptr; }
  void pend(std::vector<uint8_t> bytes) {
    prepared = std::move(bytes);
    source.state.fetch_or(BattleCalc::TuningSource::kBattlePayloadPending);
  }
};

TEST_F(BattleConstantsTest, TunedConstantsReplaceTheTableAndTheLiveBlock) {
  installTable(BattleCalcRecord().hitBase(1).bytes());
  ASSERT_TRUE(BattleCalc::loadBattleCalcData());
  TestTuning tuning;
  BattleCalc::setTuningSource(&tuning.source);

  BattleCalc::applyTunedConstants(true);
  EXPECT_EQ(tuning.takeIns, 0) << "nothing pending";
  EXPECT_EQ(BattleCalc::liveConstants()->hitBase, 1);

  tuning.pend(BattleCalcRecord().hitBase(2).bytes());
  tuning.source.state.fetch_or(1); // another bit stays
  BattleCalc::applyTunedConstants(true);
  EXPECT_EQ(tuning.takeIns, 1);
  EXPECT_EQ(tuning.source.state.load(), 1) << "bit 3 cleared";
  EXPECT_EQ(BattleCalc::liveConstants()->hitBase, 2);
  uint16_t stored = 0;
  std::memcpy(&stored, m_table.data() + 132, 2);
  EXPECT_EQ(stored, 2) << "the stored table copy is updated too";

  // Without a pending payload and without the flag, the payload last taken
  // in is applied again.
  BattleCalc::publishConstants(BattleCalcRecord().hitBase(9).bytes().data(), 608);
  BattleCalc::applyTunedConstants(false);
  EXPECT_EQ(tuning.takeIns, 1);
  EXPECT_EQ(BattleCalc::liveConstants()->hitBase, 2);
}

TEST_F(BattleConstantsTest, APayloadOfAnotherLengthChangesNothing) {
  installTable(BattleCalcRecord().hitBase(1).finalDamageFactor(3.0f).bytes());
  ASSERT_TRUE(BattleCalc::loadBattleCalcData());
  const std::vector<uint8_t> before = m_table;
  TestTuning tuning;
  BattleCalc::setTuningSource(&tuning.source);
  for (std::size_t length : {607u, 609u, 0u}) {
    std::vector<uint8_t> payload = BattleCalcRecord().hitBase(2).finalDamageFactor(4.0f).bytes();
    payload.resize(length, 0xAB);
    tuning.pend(payload);
    BattleCalc::applyTunedConstants(false);
    EXPECT_EQ(tuning.source.state.load(), 0) << length;
    EXPECT_EQ(std::memcmp(BattleCalc::liveConstants(), before.data(), 608), 0) << length;
    EXPECT_EQ(m_table, before) << length;
  }
}

// Readers on other threads never see a mix of two blocks: each reader takes
// the live pointer once and checks that every word of the block agrees.
TEST_F(BattleConstantsTest, ReadersSeeOneWholeBlock) {
  auto pattern = [](uint8_t v) { return std::vector<uint8_t>(608, v); };
  BattleCalc::publishConstants(pattern(0x11).data(), 608);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> mixed{0};
  std::atomic<int32_t> sawNew{0};
  std::vector<std::thread> readers;
  for (int32_t t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_acquire)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(BattleCalc::liveConstants());
        const uint8_t first = bytes[0];
        for (int32_t i = 1; i < 608; ++i) {
          if (bytes[i] != first) {
            mixed.fetch_add(1);
            break;
          }
        }
        if (first == 0x22)
          sawNew.fetch_add(1);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  BattleCalc::publishConstants(pattern(0x22).data(), 608);
  while (sawNew.load() < 100)
    std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(mixed.load(), 0);
}

} // namespace
