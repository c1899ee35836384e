// Levels, experience, level-up points and messages, refills, the timed
// progress effect and the defeat processing of a character.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/chr_buff.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_effects_fixture.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/game_constants.h"
#include "game/data/info_message.h"
#include "game/data/item_links.h"
#include "game/data/message_table.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/event/event_triggers.h"
#include "game/event/script_contexts.h"
#include "game/online/game_server.h"
#include "game/quest/quest_data_manager.h"
#include "game/ui/info_panels.h"
#include "system/math/math_helpers.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr uint16_t kHero = 1, kEnemy = 900;
constexpr int32_t kPartySide = 1;

// Experience rule of the tests: a level per 100 experience, from level 1.
void levelPerHundred(int32_t gain, int32_t* experience, int32_t* level) {
  *experience += gain;
  *level = std::min(1 + *experience / 100, getLevelCap());
}

// The texts of the two level messages: their second value (the level, the gain).
std::vector<uint8_t> messageImage() {
  Offs3Builder builder(kOffs3Plain, true);
  for (const auto& [id, text] : std::map<int32_t, std::string>{{700, "level {0}"}, {701, "points {0}"}}) {
    std::vector<uint8_t> bytes = offs3Bytes(text);
    bytes.push_back(0);
    builder.add(id, std::move(bytes));
  }
  return builder.build();
}
LeRecord infoRecord(uint32_t id, int32_t textId) {
  return LeRecord(36).u32(0, id).i32(4, textId).i32(8, -1).i32(12, 0).i32(16, -1).i32(20, -1).u32(28, kInfoHistory);
}

class ChrLevelUpTest : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    ChrRecordHooks hooks;
    hooks.experienceRule0 = levelPerHundred;
    hooks.experienceRule2 = levelPerHundred;
    setChrRecordHooks(hooks);
    world.install({chrParamRecord(kHero, 0, 0).u8(33, kPartySide)});
    resetChrProgressSection(&world.section());
    m_messages = messageImage();
    publishMessageTable(m_messages.data(), static_cast<int64_t>(m_messages.size()));
    m_info = leConcat({infoRecord(2005, 700), infoRecord(2008, 701)});
    sysTableState = kSysTableReady;
    sysTableData[kInfoMsgTable] = m_info.data();
    sysTableSize[kInfoMsgTable] = static_cast<int32_t>(m_info.size());
    setLogHistoryPanel(&m_history);
    m_constants = gameConstants();
    gameConstants().levelUpPointFactor = 2.0f;
    gameConstants().levelUpPointBase = 3.5f;
    gameConstants().levelUpPointCap = 100;
    resetItemLinks();
    GameServer::clearQueuedEvents();
  }
  void TearDown() override {
    ScriptVmContextStore::holding.store(0);
    GameServer::clearQueuedEvents();
    resetItemLinks();
    gameConstants() = m_constants;
    setLogHistoryPanel(nullptr);
    sysTableData[kInfoMsgTable] = nullptr;
    sysTableSize[kInfoMsgTable] = 0;
    sysTableState = kSysTableNotStarted;
    publishMessageTable(nullptr, 0);
    setChrRecordHooks(ChrRecordHooks{});
    setChrParamMaximaSource(nullptr);
    LimitReportCapture::TearDown();
  }
  // A growing humanoid of kind 1 with an entry, on the given side.
  CEffectChr& grower(uint16_t charaId, int32_t side = kPartySide) {
    CEffectChr& c = w.add(charaId);
    c.side = side;
    c.humanModel = true;
    c.charaDataEntry = 1;
    c.dataGrowth = 1;
    c.dataKind = 1;
    return c;
  }
  const std::vector<std::string>& history() const { return m_history.entries(); }

  ChrWorldScope world;
  CEffectWorld w;
  CLogHistoryPanel m_history;
  std::vector<uint8_t> m_messages;
  std::vector<uint8_t> m_info;
  CGameConstants m_constants;
};

TEST_F(ChrLevelUpTest, SetLevelClampsLevelAndExperienceBySide) {
  struct Case {
    const char* name;
    bool second;
    int32_t side;
    uint16_t level;
    uint32_t experience;
    uint16_t expectLevel;
    int32_t expectExperience;
  };
  const Case cases[] = {
      {"level 0 gives 1", false, kPartySide, 0, 5, 1, 5},
      {"party side stops at the level cap", false, kPartySide, 600, 0, 110, 0},
      {"enemies stop at 500", false, 2, 600, 0, 500, 0},
      {"enemies keep 450", false, 2, 450, 0, 450, 0},
      {"experience caps at 0x7FFFFFFF", false, 2, 10, 0xFFFFFFFFu, 10, 0x7FFFFFFF},
      {"second level of an enemy stops at 300", true, 2, 400, 7, 300, 7},
      {"second level 0 gives 1", true, 2, 0, 0, 1, 0},
      {"second experience caps", true, kPartySide, 3, 0x80000000u, 3, 0x7FFFFFFF},
  };
  uint16_t id = 500;
  for (const Case& k : cases) {
    CEffectChr& c = w.add(id++);
    c.side = k.side;
    c.param.param.hp = 900;
    c.param.param.hpMax = 800;
    if (k.second) {
      c.setSecondLevel(k.level, k.experience);
      EXPECT_EQ(c.param.param.subLevel, k.expectLevel) << k.name;
      EXPECT_EQ(c.param.param.subExperience, k.expectExperience) << k.name;
    } else {
      c.setLevel(k.level, k.experience);
      EXPECT_EQ(c.getLevel(), k.expectLevel) << k.name;
      EXPECT_EQ(c.param.param.experience, k.expectExperience) << k.name;
    }
    EXPECT_EQ(c.getHp(), 800) << k.name << ": the rebuild keeps HP within the maximum";
  }
}

TEST_F(ChrLevelUpTest, TwoLevelsAtOnceAwardThePointsOfEachLevel) {
  CEffectChr& hero = grower(kHero);
  hero.param.param.level = 10;
  hero.param.param.experience = 950;
  hero.param.param.hp = 10;
  hero.param.param.hpMax = 500;
  hero.param.param.hp2Max = 40;
  ASSERT_EQ(getMainChrPoints(), 10);

  hero.gainExperience(200, 0);

  EXPECT_EQ(hero.getLevel(), 12);
  EXPECT_EQ(hero.param.param.experience, 1150);
  // Level 11: trunc(11 × 2 + 3.5) = 25; level 12: 27.
  EXPECT_EQ(getMainChrPoints(), 10 + 25 + 27);
  EXPECT_EQ(history(), (std::vector<std::string>{"points 25", "points 27", "level 12"}));
  EXPECT_EQ(hero.getHp(), 500) << "the local side is refilled";
  EXPECT_EQ(hero.param.param.hp2, 40);
  EXPECT_EQ(hero.levelUpEffect, 1);
  EXPECT_EQ(hero.paramsChanged, 1);
  EXPECT_TRUE(itemLinkLog().of("requestTrophyUnlock").empty()) << "below level 50";
}

TEST_F(ChrLevelUpTest, LevelUpPointsKeepWithinBaseCapAndTheTotal) {
  struct Case {
    float factor;
    int32_t before;
    int32_t expectTotal;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {100.0f, 0, 100, {"points 100", "level 2"}},     // capped at 100
      {-50.0f, 0, 3, {"points 3", "level 2"}},         // never under trunc(base)
      {2.0f, 995, 1000, {"points 5", "level 2"}},      // the total stops at 1000
      {2.0f, 1000, 1000, {"level 2"}},                 // nothing gained: no message
  };
  for (const Case& k : cases) {
    m_history = CLogHistoryPanel();
    gameConstants().levelUpPointFactor = k.factor;
    setMainChrPoints(k.before);
    CEffectChr& hero = grower(kHero);
    hero.param.param.level = 1;
    hero.param.param.experience = 0;
    hero.param.param.hp = 5;
    hero.param.param.hpMax = 5;
    hero.gainExperience(100, 0);
    EXPECT_EQ(getMainChrPoints(), k.expectTotal) << k.factor << " " << k.before;
    EXPECT_EQ(history(), k.messages) << k.factor << " " << k.before;
  }
}

TEST_F(ChrLevelUpTest, ExperienceGoesOnlyToGrowingPartyCharactersWithHp) {
  struct Case {
    const char* name;
    void (*change)(CEffectChr&);
  };
  const Case cases[] = {
      {"no chara data entry", [](CEffectChr& c) { c.charaDataEntry = 0; }},
      {"no growth byte", [](CEffectChr& c) { c.dataGrowth = 0; }},
      {"kind other than 1", [](CEffectChr& c) { c.dataKind = 2; }},
      {"not humanoid", [](CEffectChr& c) { c.humanModel = false; }},
      {"enemy side", [](CEffectChr& c) { c.side = 2; }},
      {"no HP", [](CEffectChr& c) { c.param.param.hp = 0; }},
  };
  uint16_t id = 600;
  for (const Case& k : cases) {
    CEffectChr& c = grower(id++);
    c.param.param.level = 1;
    c.param.param.hp = c.param.param.hpMax = 100;
    k.change(c);
    c.gainExperience(500, 0);
    c.gainSecondExperience(500, 0);
    EXPECT_EQ(c.getLevel(), 1) << k.name;
    EXPECT_EQ(c.param.param.experience, 0) << k.name;
    EXPECT_EQ(c.param.param.subExperience, 0) << k.name;
  }
  EXPECT_TRUE(history().empty());
}

TEST_F(ChrLevelUpTest, TheHeroAtFiftyAsksForItsAchievementAndEventsHoldTheEffect) {
  CEffectChr& hero = grower(kHero);
  hero.param.param.level = 50;
  hero.param.param.experience = 4900;
  hero.param.param.hp = hero.param.param.hpMax = 100;
  ScriptVmContextStore::holding.store(1);
  hero.gainExperience(100, 0);
  EXPECT_EQ(hero.getLevel(), 51);
  EXPECT_EQ(hero.levelUpEffect, 0) << "no effect while an event runs";
  const std::vector<ItemLinkCall> trophies = itemLinkLog().of("requestTrophyUnlock");
  ASSERT_EQ(trophies.size(), 1u);
  EXPECT_EQ(trophies[0].a, 9);

  // A second-level rise sets its own effect flag; no message.
  ScriptVmContextStore::holding.store(0);
  m_history = CLogHistoryPanel();
  hero.param.param.subLevel = 1;
  hero.gainSecondExperience(250, 0);
  EXPECT_EQ(hero.param.param.subLevel, 3);
  EXPECT_EQ(hero.secondLevelUpEffect, 1);
  EXPECT_TRUE(history().empty());
}

TEST_F(ChrLevelUpTest, RefillsAndPoolAStayWithinTheirMaxima) {
  CEffectChr& c = w.add(700);
  c.param.param.hp = 3;
  c.param.param.hpMax = 1000;
  c.param.param.hp2 = 1;
  c.param.param.hp2Max = 50;
  c.param.param.poolB = 0;
  c.param.param.poolBMax = -4;
  c.poolCCurrent = 2;
  c.poolCMaximum = 70;
  lines().clear();
  c.restoreFull(0);
  EXPECT_EQ(c.getHp(), 1000);
  EXPECT_EQ(c.param.param.hp2, 50);
  EXPECT_EQ(c.param.param.poolB, 0) << "a negative maximum stores 0";
  EXPECT_FALSE(lines().empty());
  EXPECT_EQ(c.poolCCurrent, 70);
  EXPECT_EQ(c.refreshRequest, 255);

  struct PoolCase {
    int32_t current, maximum, delta, expect;
  };
  const PoolCase pools[] = {{10, 50, 15, 25}, {10, 50, 100, 50}, {10, 50, -30, 0}, {10, -5, 3, 0}};
  for (const PoolCase& k : pools) {
    c.param.param.hp2 = k.current;
    c.param.param.hp2Max = k.maximum;
    c.addPoolA(k.delta);
    EXPECT_EQ(c.param.param.hp2, k.expect) << k.current << " " << k.delta;
  }

  struct ReviveCase {
    uint8_t entry, percent;
    int64_t hpMax, expect;
  };
  const ReviveCase revives[] = {{1, 33, 1000, 330}, {1, 1, 150, 2}, {1, 0, 150, 0}, {0, 50, 150, 150}};
  for (const ReviveCase& k : revives) {
    c.charaDataEntry = k.entry;
    c.dataRevivePercent = k.percent;
    c.param.param.hpMax = k.hpMax;
    c.param.param.hp = 0;
    c.applyReviveHp();
    EXPECT_EQ(c.getHp(), k.expect) << int(k.percent) << " of " << k.hpMax;
  }
}

TEST_F(ChrLevelUpTest, TheProgressTimerTakesAMinuteOffPerSixtySeconds) {
  struct Case {
    int32_t minutes;
    float seconds, add;
    bool changed;
    int32_t minutesAfter;
    float secondsAfter;
  };
  const Case cases[] = {{5, 59.0f, 0.5f, false, 5, 59.5f}, {5, 59.5f, 1.0f, true, 4, 0.5f},
                        {5, 0.0f, 5000.0f, true, 0, 0.0f},  {0, 10.0f, 100.0f, false, 0, 10.0f},
                        {80, 0.0f, 7200.0f, true, 20, 0.0f}};
  for (const Case& k : cases) {
    CHR_PROGRESS_DATA r{};
    r.timedMinutes = k.minutes;
    r.timedSeconds = k.seconds;
    r.timedEffectId = 3;
    EXPECT_EQ(advanceProgressTimer(&r, k.add), k.changed) << k.minutes << " " << k.add;
    EXPECT_EQ(r.timedMinutes, k.minutesAfter) << k.minutes << " " << k.add;
    EXPECT_FLOAT_EQ(r.timedSeconds, k.secondsAfter) << k.minutes << " " << k.add;
  }
  EXPECT_FALSE(advanceProgressTimer(nullptr, 60.0f));

  // The character finds its record by chara id and marks buff category 1
  // when its count changed.
  CEffectChr& c = w.add(kHero);
  CHR_PROGRESS_DATA& record = world.section().progress[0];
  ASSERT_EQ(record.charaId, kHero);
  record.timedMinutes = 3;
  record.timedSeconds = 58.5f;
  c.buff.dirtyWord = 0;
  c.tickProgressTimer();
  EXPECT_EQ(record.timedMinutes, 3);
  EXPECT_EQ(c.buff.dirtyWord & (1u << 2), 0u);
  c.tickProgressTimer();
  EXPECT_EQ(record.timedMinutes, 2);
  EXPECT_EQ(c.buff.dirtyWord & (1u << 2), 1u << 2);
}

TEST_F(ChrLevelUpTest, DefeatIsProcessedOnceAndWaitsForEvents) {
  Quest::CQuestDataManager quests;
  CEffectChr& owner = w.add(kEnemy);
  CEffectChr& present = w.add(kEnemy + 1);
  CEffectChr& absent = w.add(kEnemy + 2);
  owner.side = 2;
  owner.charaDataEntry = 1;
  owner.dataRank = 3;
  owner.dataKind = 68;
  owner.param.param.level = 42;
  owner.children[0] = ChrHandle{present.holderCell, {present.serial}};
  owner.children[1] = ChrHandle{absent.holderCell, {absent.serial}};
  owner.memberEntries[0].present = 1;
  owner.defeatWord = 77;
  owner.defeatState = 1;
  owner.subMenuStatus.current.state = 4;

  EventTrigger::clearTestedTriggers();
  ScriptVmContextStore::holding.store(1);
  owner.processDefeat();
  EXPECT_EQ(owner.defeatState, 1) << "waits while the event runs";
  EXPECT_TRUE(EventTrigger::testedTriggers().empty());
  EXPECT_TRUE(GameServer::queuedEvents().empty());
  EXPECT_TRUE(quests.events().empty());

  ScriptVmContextStore::holding.store(0);
  owner.processDefeat();
  EXPECT_EQ(owner.defeatState, 3);
  EXPECT_EQ(owner.defeatWord, 0);
  EXPECT_EQ(present.ownerWentDown, 1);
  EXPECT_EQ(absent.ownerWentDown, 0) << "its entry is not present";
  EXPECT_EQ(owner.subMenuStatus.closeRequested, 1);
  const std::vector<GameServer::GameEvent> events = GameServer::queuedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 10);
  EXPECT_EQ(events[0].subKind, 12);
  EXPECT_EQ(events[0].chrKey, owner.getKey());
  EXPECT_EQ(events[0].rank, 3);
  const std::vector<Quest::QUEST_EVENT> posted = quests.events();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kind, 0);
  EXPECT_EQ(posted[0].chrKey, owner.getKey());
  EXPECT_EQ(posted[0].level, 42);
  EXPECT_EQ(posted[0].kind56Or68, 1);
  EXPECT_EQ(posted[0].respawning, 0);

  const std::vector<EventTrigger::TriggerTest> triggers = EventTrigger::testedTriggers();
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(triggers[0].kind, 10);
  EXPECT_EQ(triggers[0].record.charaId, kEnemy);
  EXPECT_EQ(triggers[0].record.counter, 999);
  EXPECT_EQ(triggers[0].record.idA, -1);
  EventTrigger::clearTestedTriggers();

  // Processed once; a character without an entry reports rank 255.
  owner.processDefeat();
  EXPECT_EQ(GameServer::queuedEvents().size(), 1u);
  absent.defeatState = 1;
  absent.processDefeat();
  ASSERT_EQ(GameServer::queuedEvents().size(), 2u);
  EXPECT_EQ(GameServer::queuedEvents()[1].rank, 255);
}

// The rebuild takes the maxima of the installed source and keeps every
// current value within them.
TEST_F(ChrLevelUpTest, TheRebuildKeepsCurrentValuesWithinTheNewMaxima) {
  setChrParamMaximaSource([](const CChrBase& chr, ChrParamMaxima* out) {
    if (chr.getCharaId() != 720)
      return false;
    out->hp = 500;
    out->poolA = 20;
    out->poolB = -1;
    out->poolC = 30;
    return true;
  });
  CEffectChr& c = w.add(720);
  c.param.param.hp = 900;
  c.param.param.hp2 = 15;
  c.param.param.poolB = 5;
  c.poolCCurrent = 45;
  lines().clear();
  c.setLevel(3, 0);
  EXPECT_EQ(c.getMaxHp(), 500);
  EXPECT_EQ(c.getHp(), 500);
  EXPECT_EQ(c.param.param.hp2, 15);
  EXPECT_EQ(c.param.param.hp2Max, 20);
  EXPECT_EQ(c.param.param.poolB, 0) << "a negative maximum stores 0";
  EXPECT_FALSE(lines().empty());
  EXPECT_EQ(c.poolCMaximum, 30);
  EXPECT_EQ(c.poolCCurrent, 30);
  // Without an answer the maxima stay.
  CEffectChr& other = w.add(721);
  other.param.param.hpMax = 800;
  other.param.param.hp = 700;
  other.setLevel(3, 0);
  EXPECT_EQ(other.getMaxHp(), 800);
  EXPECT_EQ(other.getHp(), 700);
}

TEST_F(ChrLevelUpTest, TheDefeatRewardIsGivenOnce) {
  clearDefeatRewardGrants();
  CEffectChr& killer = w.add(800);
  CEffectChr& finisher = w.add(801);
  struct Case {
    const char* name;
    uint8_t flagsBefore;
    uint8_t noReward;
    uint8_t rank;
    int32_t side;
    bool granted;
    bool killerKept;
    uint8_t flagsAfter;
  };
  const Case cases[] = {
      {"a plain defeat", 0x0C, 0, 0, 2, true, true, 0x03},
      {"already rewarded", 0x03, 0, 0, 2, false, false, 0x03},
      {"high bits stay", 0xF4, 0, 0, 2, true, true, 0xF3},
      {"no-reward byte", 0x00, 1, 0, 2, false, false, 0x03},
      {"a boss goes to the player's character (none here)", 0x00, 0, 3, 2, true, false, 0x03},
      {"a boss on the party side keeps its killer", 0x00, 0, 3, kPartySide, true, true, 0x03},
  };
  uint16_t id = 810;
  for (const Case& k : cases) {
    clearDefeatRewardGrants();
    CEffectChr& c = w.add(id++);
    c.side = k.side;
    c.dataRank = k.rank;
    c.defeatRewardFlags = k.flagsBefore;
    c.noDefeatReward = k.noReward;
    c.lastAttackerHandle = ChrHandle{killer.holderCell, {killer.serial}};
    c.finishingHandle = ChrHandle{finisher.holderCell, {finisher.serial}};
    c.awardDefeat();
    c.awardDefeat();
    const std::vector<DefeatRewardGrant> grants = defeatRewardGrants();
    ASSERT_EQ(grants.size(), k.granted ? 1u : 0u) << k.name;
    EXPECT_EQ(c.defeatRewardFlags, k.flagsAfter) << k.name;
    if (!k.granted)
      continue;
    EXPECT_EQ(grants[0].defeatedKey, c.getKey()) << k.name;
    EXPECT_EQ(grants[0].killerKey, k.killerKept ? killer.getKey() : 0u) << k.name;
    EXPECT_EQ(grants[0].secondKey, finisher.getKey()) << k.name;
  }
  clearDefeatRewardGrants();
}

} // namespace
