#include "game/battle/battle_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/battle/battle_clock.h"
#include "game/battle/reaction_mng.h"
#include "game/data/testsupport/recording_pool.h"

using BattleRecode::BattleOpponent;
using BattleRecode::CBattleRecodeBase;
using BattleRecode::CBattleRecodeMng;
using Reaction::CReactionMng;

namespace {
CChrKey key(uint16_t charaId, uint8_t owner = 1) { return CChrKey::make(owner, 0, charaId); }

class BattleRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    reactions = std::make_unique<CReactionMng>();
    CReactionMng::setInstance(reactions.get());
    records = std::make_unique<CBattleRecodeMng>();
  }
  void TearDown() override {
    records.reset();
    CReactionMng::setInstance(nullptr);
    setBattleClock(nullptr, nullptr);
  }
  std::unique_ptr<CReactionMng> reactions;
  std::unique_ptr<CBattleRecodeMng> records;
};
} // namespace

TEST_F(BattleRecordTest, RegistersElevenWatchesInTheirOrder) {
  ASSERT_TRUE(records->addBattleRecord(key(10), key(200, 2)));
  const CBattleRecodeBase record = records->record(0);
  struct Expected {
    int32_t kind;
    int32_t id;
  };
  const Expected expected[11] = {{5, 0},  {7, 0},  {5, -2}, {8, 0},  {9, 0}, {16, 0},
                                 {17, 0}, {10, 0}, {11, 0}, {12, 0}, {18, 0}};
  for (int32_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    const Reaction::REACTION_EVENT* event = reactions->entry(record.entries[i]);
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(expected[i].kind, event->kind);
    EXPECT_EQ(10, event->charaId0);
    EXPECT_EQ(200, event->charaId1);
    EXPECT_EQ(expected[i].id, event->ids[0]);
    EXPECT_EQ(expected[i].id, event->ids[1]);
    EXPECT_EQ(Reaction::REACTION_EVENT::kNoPosition, event->position[0]);
    EXPECT_EQ(nullptr, event->actor);
  }
  EXPECT_EQ(11, reactions->usedCount());
}

TEST_F(BattleRecordTest, AddRemoveTable) {
  struct Case {
    const char* name;
    int32_t preFilled;  // reaction entries taken before the adds
    int32_t pairs;      // distinct pairs added
    bool twice;         // every pair added twice
    int32_t records;    // records afterwards
    int32_t entries;    // reaction entries in use afterwards (without the pre-filled)
  };
  const Case cases[] = {
      {"double add gives one record", 0, 1, true, 1, 11},
      {"ten pairs fill the slots", 0, 10, false, 10, 110},
      {"the eleventh pair is ignored", 0, 11, false, 10, 110},
      {"a failed eleventh watch releases ten", 130, 1, false, 0, 0},
      {"a failed first watch leaves the slot free", 140, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int32_t i = 0; i < c.preFilled; ++i)
      ASSERT_GE(reactions->addEntry(Reaction::REACTION_EVENT{}), 0);
    for (int32_t i = 0; i < c.pairs; ++i) {
      records->addBattleRecord(key(1), key(static_cast<uint16_t>(100 + i)));
      if (c.twice)
        records->addBattleRecord(key(1), key(static_cast<uint16_t>(100 + i)));
    }
    EXPECT_EQ(c.records, records->usedCount());
    EXPECT_EQ(c.entries + c.preFilled, reactions->usedCount());
    if (c.records == 0) {
      const CBattleRecodeBase slot = records->record(0);
      EXPECT_TRUE(slot.isFree());
      for (int32_t entry : slot.entries)
        EXPECT_EQ(-1, entry);
    }
    TearDown();
  }
}

TEST_F(BattleRecordTest, RemovingReleasesOnlyThatPair) {
  ASSERT_TRUE(records->addBattleRecord(key(1), key(2)));
  ASSERT_TRUE(records->addBattleRecord(key(1), CChrKey{}));
  EXPECT_FALSE(records->removeBattleRecord(key(1), key(3))); // absent: nothing changes
  EXPECT_EQ(2, records->usedCount());
  EXPECT_EQ(22, reactions->usedCount());
  EXPECT_TRUE(records->removeBattleRecord(key(1), key(2)));
  EXPECT_EQ(1, records->usedCount());
  EXPECT_EQ(11, reactions->usedCount());
  // Owner and flag bit 6 are part of the identity; other flag bits are not.
  EXPECT_FALSE(records->removeBattleRecord(key(1, 2), CChrKey{}));
  EXPECT_TRUE(records->removeBattleRecord(CChrKey::make(1, 0x01, 1), CChrKey{}));
  EXPECT_EQ(0, reactions->usedCount());
}

TEST_F(BattleRecordTest, NoReactionManagerKeepsNoRecord) {
  CReactionMng::setInstance(nullptr);
  EXPECT_FALSE(records->addBattleRecord(key(1), key(2)));
  EXPECT_EQ(0, records->usedCount());
}

TEST_F(BattleRecordTest, AgesByTheFrameStepThroughItsJob) {
  RecordingPool pool;
  ASSERT_TRUE(records->addBattleRecord(key(1), key(2)));
  for (int32_t frame = 0; frame < 120; ++frame) {
    ASSERT_TRUE(records->startFrame(&pool));
    pool.kick();
    records->stop();
  }
  EXPECT_FLOAT_EQ(120.0f, records->record(0).age);
  EXPECT_FLOAT_EQ(0.0f, records->record(1).age); // free slots do not age
  EXPECT_TRUE(pool.everySubmitJoined());

  static float step = 2.5f;
  setBattleClock([] { return step; }, nullptr);
  records->updateRecords();
  EXPECT_FLOAT_EQ(122.5f, records->record(0).age);
}

TEST_F(BattleRecordTest, PlayerStepFollowsTheHateList) {
  const CChrKey player = key(1);
  const BattleOpponent ordinary{key(50), false};
  const BattleOpponent bossA{key(60), true};
  const BattleOpponent bossB{key(61), true};

  const BattleOpponent first[] = {ordinary, bossA};
  records->updateForPlayer(player, first, 2);
  EXPECT_EQ(2, records->usedCount()); // in battle, and fighting bossA
  records->updateForPlayer(player, first, 2);
  EXPECT_EQ(2, records->usedCount());

  const BattleOpponent second[] = {bossB};
  records->updateForPlayer(player, second, 1);
  // Only high-rank enemies left: no in-battle record; bossA's record goes,
  // and bossB waits a frame because bossA's record was still open when the
  // records were read.
  EXPECT_EQ(0, records->usedCount());
  records->updateForPlayer(player, second, 1);
  EXPECT_EQ(1, records->usedCount());
  EXPECT_EQ(key(61).value, records->record(0).opponent.value);
  records->updateForPlayer(player, nullptr, 0);
  EXPECT_EQ(0, records->usedCount());
  EXPECT_EQ(0, reactions->usedCount());
}

// A second high-rank opponent gets no record while another opponent's is
// open, except when both qualify in the same frame.
TEST_F(BattleRecordTest, OneOpponentRecordUnlessBothQualifyTogether) {
  const CChrKey player = key(1);
  const BattleOpponent bossA{key(60), true}, bossB{key(61), true}, ordinary{key(50), false};
  struct Frame {
    std::vector<BattleOpponent> list;
    std::vector<uint16_t> opponents;  // chara ids with a record afterwards (0: the group record)
  };
  const struct {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"both at once", {{{bossA, bossB}, {60, 61}}, {{bossA, bossB}, {60, 61}}}},
      {"second joins later", {{{bossA}, {60}}, {{bossA, bossB}, {60}}, {{bossB}, {}}, {{bossB}, {61}}}},
      {"group record does not block", {{{ordinary}, {0}}, {{ordinary, bossA}, {0, 60}}}},
      {"same opponent stays", {{{bossA}, {60}}, {{bossA}, {60}}}},
  };
  for (const auto& c : cases) {
    records->releaseAll();
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      const Frame& frame = c.frames[f];
      records->updateForPlayer(player, frame.list.data(), static_cast<int32_t>(frame.list.size()));
      std::vector<uint16_t> seen;
      for (int32_t i = 0; i < CBattleRecodeMng::kRecordCount; ++i) {
        const CBattleRecodeBase r = records->record(i);
        if (!r.isFree())
          seen.push_back(r.opponent.charaId());
      }
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(frame.opponents, seen) << c.name << " frame " << f;
    }
  }
}

TEST_F(BattleRecordTest, ReleaseAllDropsEveryRecord) {
  for (uint16_t i = 0; i < 5; ++i)
    records->addBattleRecord(key(1), key(static_cast<uint16_t>(10 + i)));
  records->releaseAll();
  EXPECT_EQ(0, records->usedCount());
  EXPECT_EQ(0, reactions->usedCount());
}
