// The skill-action plays: known actions, play ids, the 128 slots, windows,
// offers, step checks, the value lock and linked entries.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"

namespace {

CSaManager::Action action(uint16_t id, int32_t value, int32_t answer = 1) {
  CSaManager::Action a;
  a.actionId = id;
  a.value = value;
  a.answer = answer;
  return a;
}

TEST(SaManager, KnownActionsStartPlaysUnderFreshIds) {
  CSaManager plays;
  CSaManager::Action a = action(12, 30, 5);
  a.windows[2] = CSaPlayWindow{1.0f, 0.0f};
  a.data.kind = 12;
  a.data.count = 2;
  a.data.ids[0] = 700;
  a.data.ids[1] = 701;
  plays.addAction(a);
  plays.addAction(action(12, 31, 0));
  EXPECT_EQ(plays.knows(12, 30), 5);
  EXPECT_EQ(plays.knows(12, 31), 0) << "a zero answer does not play";
  EXPECT_EQ(plays.knows(13, 30), 0);

  EXPECT_EQ(plays.startPlay(12, 31, nullptr, ChrHandle{}, ChrHandle{}), 0u);
  EXPECT_EQ(plays.startPlay(99, 1, nullptr, ChrHandle{}, ChrHandle{}), 0u);
  const uint32_t first = plays.startPlay(12, 30, nullptr, ChrHandle{}, ChrHandle{});
  const uint32_t second = plays.startPlay(12, 30, nullptr, ChrHandle{}, ChrHandle{});
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  CSaPlay* play = plays.getPlayById(first);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->alive, 1);
  EXPECT_EQ(play->actionId, 12);
  EXPECT_EQ(play->value, 30);
  EXPECT_EQ(play->data.kind, 12);
  EXPECT_EQ(play->data.count, 2);
  EXPECT_FLOAT_EQ(play->windows[2].start, 1.0f);
  EXPECT_EQ(plays.getPlay(plays.findPlayIndex(first)), play);
  EXPECT_EQ(plays.getPlayById(0), nullptr);

  plays.stopPlay(first);
  EXPECT_EQ(plays.getPlayById(first), nullptr);
  EXPECT_EQ(plays.countPlays(), 1);
  // Replacing the pair's entry.
  plays.addAction(action(12, 31, 2));
  EXPECT_EQ(plays.knows(12, 31), 2);
}

TEST(SaManager, EverySlotTakenRefusesTheNextPlay) {
  CSaManager plays;
  plays.addAction(action(1, 1));
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < CSaManager::kSlots; ++i) {
    const uint32_t id = plays.startPlay(1, 1, nullptr, ChrHandle{}, ChrHandle{});
    ASSERT_NE(id, 0u) << i;
    ids.push_back(id);
  }
  EXPECT_EQ(plays.startPlay(1, 1, nullptr, ChrHandle{}, ChrHandle{}), 0u);
  EXPECT_EQ(plays.startPlay(5000u), -1);
  plays.stopPlay(ids[40]);
  const uint32_t again = plays.startPlay(1, 1, nullptr, ChrHandle{}, ChrHandle{});
  EXPECT_NE(again, 0u);
  EXPECT_EQ(plays.findPlayIndex(again), 40) << "the freed slot is reused";
  for (uint32_t id : ids)
    EXPECT_NE(id, again) << "ids are not reused while a play holds them";
}

TEST(SaManager, WindowsUseTheScaledStartAndAnOpenEnd) {
  CSaPlay play;
  play.windows[0] = CSaPlayWindow{10.0f, 20.0f};
  play.windows[1] = CSaPlayWindow{5.0f, 0.0f};
  struct Case {
    float frame;
    int32_t window;
    float scale;
    bool inside;
  };
  const Case cases[] = {
      {9.0f, 0, 1.0f, false}, {10.0f, 0, 1.0f, true}, {20.0f, 0, 1.0f, true},  {21.0f, 0, 1.0f, false},
      {9.0f, 0, 0.5f, true},  {4.0f, 0, 0.5f, false}, {19.0f, 0, 2.0f, false}, {500.0f, 1, 1.0f, true},
      {4.0f, 1, 1.0f, false}, {0.0f, 2, 1.0f, true},  {0.0f, 3, 1.0f, false},  {0.0f, -1, 1.0f, false},
  };
  for (const Case& c : cases) {
    play.frame = c.frame;
    EXPECT_EQ(play.isInWindow(c.window, c.scale), c.inside) << c.frame << " in " << c.window << " x" << c.scale;
  }
}

TEST(SaManager, OffersStepChecksValueLockAndLinkedEntries) {
  CSkillDataRegistry skills;
  CSkillDataScope scope(&skills);
  const SKILL_DATA* record = SkillRecord().type(7).addTo(skills, 600);

  CSaPlay play;
  play.data.count = 1;
  play.data.ids[0] = 600;
  EXPECT_EQ(play.chooseNextSkill(), 0) << "no skill record";
  play.skill = record;
  EXPECT_EQ(play.chooseNextSkill(), 600);
  play.data.count = 0;
  EXPECT_EQ(play.chooseNextSkill(), 0) << "no play data";

  for (int32_t i = 0; i < 80; ++i) {
    const bool offer = play.steps == 55 || play.steps == 75;
    EXPECT_EQ(play.isAtOfferStep(), offer) << play.steps;
    play.step();
  }

  EXPECT_TRUE(CSaPlay::checkStepSkill(600));
  EXPECT_FALSE(CSaPlay::checkStepSkill(601));
  EXPECT_FALSE(CSaPlay::checkStepSkill(0));

  play.setValueWord(12);
  EXPECT_EQ(play.valueWord, 12);
  play.valueLock = 1;
  play.setValueWord(13);
  EXPECT_EQ(play.valueWord, 12);

  EXPECT_FALSE(play.hasEnded());
  play.endFlags |= CSaPlay::kEndFlagEnded;
  EXPECT_TRUE(play.hasEnded());

  for (int32_t i = 0; i < CSaPlay::kLinkedMax; ++i)
    EXPECT_TRUE(play.addLinkedEntry(CSaLinkedEntry{static_cast<uint16_t>(700 + i), 1, {0, 0}, 0.0f}));
  EXPECT_FALSE(play.addLinkedEntry(CSaLinkedEntry{799, 1, {0, 0}, 0.0f}));
  EXPECT_EQ(play.linkedCount, CSaPlay::kLinkedMax);
  EXPECT_EQ(play.linked[9].skillId, 709);
}

TEST(SaManager, TheWindowQueryReadsTheInstalledManager) {
  EXPECT_FALSE(getSkillPlayWindow(1, 0, 1.0f)) << "no manager";
  CSaManager plays;
  CSaManager* previous = CSaManager::install(&plays);
  CSaManager::Action a = action(3, 3);
  a.windows[0] = CSaPlayWindow{0.0f, 2.0f};
  plays.addAction(a);
  const uint32_t id = plays.startPlay(3, 3, nullptr, ChrHandle{}, ChrHandle{});
  EXPECT_TRUE(getSkillPlayWindow(id, 0, 1.0f));
  plays.getPlayById(id)->frame = 3.0f;
  EXPECT_FALSE(getSkillPlayWindow(id, 0, 1.0f));
  EXPECT_FALSE(getSkillPlayWindow(id + 1, 0, 1.0f)) << "no play";
  CSaManager::install(previous);
}

// Lookups from many jobs while plays start and stop: the slots stay
// consistent under the manager's lock.
TEST(SaManager, LookupsWhilePlaysStartAndStop) {
  CSaManager plays;
  plays.addAction(action(1, 1));
  std::atomic<bool> stop{false};
  std::atomic<int32_t> misses{0};
  std::vector<std::thread> readers;
  for (int32_t t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (uint32_t id = 1; id <= 4000; id += 7) {
          const int32_t index = plays.findPlayIndex(id);
          if (index >= 0 && plays.getPlay(index) == nullptr)
            misses.fetch_add(1);  // stopped between the two calls: allowed
          (void)plays.knows(1, 1);
        }
      }
    });
  for (int32_t round = 0; round < 200; ++round) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < 20; ++i)
      ids.push_back(plays.startPlay(1, 1, nullptr, ChrHandle{}, ChrHandle{}));
    for (uint32_t id : ids)
      plays.stopPlay(id);
  }
  stop.store(true);
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(plays.countPlays(), 0);
}

} // namespace
