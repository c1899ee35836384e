// Weapon style refresh, carry-set choice and placing, weapon glows, the
// element weapon override and the hold counters on the owner chain.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/attach_table.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/carry_set_writer.h"
#include "game/character/chr_appearance.h"
#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/online/game_server.h"
#include "game/techrec/tech_recorder.h"
#include "game/techrec/tr_playback.h"
#include "game/ui/game_option_flags.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr uint16_t kCharaId = 1;

// The table the tests choose from, in table order.
const CarrySetFields kSets[] = {
    {10, {100, -1, 101, 102}, 6, 0, 0, -1},
    {11, {100, 100, 101, 101}, 6, 3, 0, -1},    // variant 3 only; kSets[0] comes first
    {20, {100, 100, 102, 102}, 99, 0, 0, 500},  // forced weapon 500
    {30, {100, 999, -1, -1}, 7, 0, 0, -1},      // attach 999 is missing: cannot load
    {40, {101, 101, 101, 101}, 8, 0, 0, -1},
};

class StyleController final : public CChrControllerBase {
public:
  explicit StyleController(int32_t kind) : CChrControllerBase(kind) {}
  void onModelSetIdChanged(CChrBase&, int32_t reason) override {
    ++modelSetNotices;
    lastReason = reason;
  }
  void reloadAiFlow(CChrBase&) override { ++aiReloads; }
  int32_t modelSetNotices = 0;
  int32_t lastReason = 0;
  int32_t aiReloads = 0;
};

class WeaponChr final : public CCellChr {
public:
  explicit WeaponChr(uint16_t id = kCharaId) : CCellChr(id) {}
  void cancelEventRequest(int32_t slot) override { cancelledSlots.push_back(slot); }
  bool pushRecordedAttachments() override {
    ++attachmentPushes;
    return true;
  }
  void releaseMarker() override { ++markerReleases; }

  std::vector<int32_t> cancelledSlots;
  int32_t attachmentPushes = 0;
  int32_t markerReleases = 0;
};

void setCarryOverride(CHR_GRAPHIC_SETTING& g, int16_t id) {
  std::memcpy(g.bytes + CHR_GRAPHIC_SETTING::kCarrySetOverride, &id, sizeof id);
}

// The style the chara data gives (through the skill links).
uint32_t g_charaStyle = 0;

class WeaponStyleTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.install({chrParamRecord(kCharaId)});
    world.tables().setItems({fixRecord(1, 1), fixRecord(44, 1), fixRecord(45, 1)});
    std::vector<uint8_t> sets;
    for (const CarrySetFields& c : kSets) {
      const std::vector<uint8_t> r = carrySetRecord(c);
      sets.insert(sets.end(), r.begin(), r.end());
    }
    std::vector<uint8_t> points;
    for (const std::vector<uint8_t>& r : {attachPointRecord(100, -1), attachPointRecord(101, 0), attachPointRecord(102, 0)})
      points.insert(points.end(), r.begin(), r.end());
    const std::vector<uint8_t> bones = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("0hand")).build();
    bytes = Offs3Builder(kOffs3Plain, false).add(sets).add(points).add(bones).addNoData(0).build();
    ASSERT_TRUE(bindAttachTable(&world.dataSet().attachTable(), bytes.data(), static_cast<int64_t>(bytes.size())));

    previousLinks = skillLinks();
    SkillLinks links = previousLinks;
    links.getChrWeaponStyle = [](uint32_t) { return g_charaStyle; };
    setSkillLinks(links);
    g_charaStyle = 6;
    CChrBase::resetWeaponStyleReport();
    GameServer::clearQueuedEvents();
    setGameOptionByte(0);

    setCarryOverride(graphic, -1);
    graphic.bytes[29] = 1;  // the character's own weapons
    chr = std::make_unique<WeaponChr>();
    chr->graphicRecord = &graphic;
    chr->controller = &control;
    chr->useModel(&model);
  }
  void TearDown() override {
    chr->controller = nullptr;
    chr.reset();
    setSkillLinks(previousLinks);
    setGameOptionByte(0);
    GameServer::clearQueuedEvents();
    CChrBase::resetWeaponStyleReport();
  }
  const CAttachSetData& carried() const { return chr->attachStatus.carrySet; }
  uint32_t carriedId() const { return carried().set != nullptr ? carried().set->id() : 0; }

  ChrWorldScope world;
  std::vector<uint8_t> bytes;
  SkillLinks previousLinks;
  CHR_GRAPHIC_SETTING graphic;
  StyleController control{CChrControllerBase::kKindNpc};
  CChrModel model;
  std::unique_ptr<WeaponChr> chr;
};

TEST_F(WeaponStyleTest, AStyleChangeMarksPagesBuffsAndTellsTheController) {
  chr->refreshMotionSet(nullptr, false);
  EXPECT_EQ(chr->weaponStyle, 6u);
  EXPECT_EQ(chr->equippedWeaponStyle, 6);
  EXPECT_EQ(chr->weaponStyleKnown, 1);
  EXPECT_EQ(chr->weaponLookApplied, 1);
  EXPECT_EQ(chr->skillPageDirtyMask & 0x1Bu, 0x1Bu);
  EXPECT_EQ(control.aiReloads, 1);
  EXPECT_GE(control.modelSetNotices, 1);
  EXPECT_EQ(chr->attachStatus.carrySetRef, &chr->attachStatus.carrySet);
  EXPECT_EQ(carriedId(), 10u);
  EXPECT_EQ(chr->attachStatus.carryApplies, 1);
  EXPECT_EQ(chr->attachStatus.lastCarry.mode, CChrStatusAttach::kCarrySheathed);
  EXPECT_EQ(chr->attachStatus.lastCarry.model, &model);
}

TEST_F(WeaponStyleTest, ARefreshWithoutAStyleChangeOnlyReappliesTheCarrySetAndGlows) {
  chr->refreshMotionSet(nullptr, false);
  chr->skillPageDirtyMask = 0;
  const int32_t notices = control.modelSetNotices;
  chr->weaponLoopEffect(0).effectId = 1;  // a glow that the refresh sets again
  chr->refreshMotionSet(nullptr, false);
  EXPECT_EQ(chr->skillPageDirtyMask, 0u);
  EXPECT_EQ(control.modelSetNotices, notices);
  EXPECT_EQ(control.aiReloads, 1);
  EXPECT_EQ(chr->attachStatus.carryApplies, 2);
  EXPECT_EQ(chr->weaponLoopEffect(0).effectId, -1);
}

TEST_F(WeaponStyleTest, CarrySetChoiceByStyleForcedIdOverrideAndFailedLoads) {
  struct Case {
    const char* name;
    uint32_t style;
    int16_t forced[2];
    int16_t override;
    uint32_t expected;  // 0: the resolved set is empty
  } cases[] = {
      {"style 6", 6, {-1, -1}, -1, 10},
      {"forced main-hand id", 6, {500, -1}, -1, 20},
      {"forced off-hand id wins", 6, {7, 500}, -1, 20},
      {"forced id without a set keeps the last", 6, {501, -1}, -1, 10},
      {"set whose attach id is missing", 7, {-1, -1}, -1, 0},
      {"override of the graphic record", 6, {-1, -1}, 40, 40},
      {"override that cannot load", 6, {-1, -1}, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr->attachStatus.carrySet = CAttachSetData{};
    chr->refreshMotionSet(nullptr, false);  // starts from set 10
    ASSERT_EQ(carriedId(), 10u);
    g_charaStyle = c.style;
    chr->forcedWeaponIds[0] = c.forced[0];
    chr->forcedWeaponIds[1] = c.forced[1];
    setCarryOverride(graphic, c.override);
    chr->refreshMotionSet(nullptr, false);
    EXPECT_EQ(carriedId(), c.expected);
    g_charaStyle = 6;
    chr->forcedWeaponIds[0] = chr->forcedWeaponIds[1] = -1;
    setCarryOverride(graphic, -1);
  }
}

TEST_F(WeaponStyleTest, KeepAppliesOnlyWhileTheAttachStatusIsIdleWithItsPendingMode) {
  chr->attachStatus.pendingCarryMode = CChrStatusAttach::kCarryDrawn;
  chr->refreshMotionSet(nullptr, true);
  EXPECT_EQ(chr->attachStatus.carryApplies, 1);
  EXPECT_EQ(chr->attachStatus.lastCarry.mode, CChrStatusAttach::kCarryDrawn);

  chr->attachStatus.setStatusSet(StatusSet::make(0, 0));
  chr->refreshMotionSet(nullptr, true);
  EXPECT_EQ(chr->attachStatus.carryApplies, 1) << "nothing is applied while the attach status runs";
  chr->refreshMotionSet(nullptr, false);
  EXPECT_EQ(chr->attachStatus.carryApplies, 2);

  // Drawn while the battle status is active and not in state 2.
  chr->battleStatus.setStatusSet(StatusSet::make(1, 0));
  chr->refreshMotionSet(nullptr, false);
  EXPECT_EQ(chr->attachStatus.lastCarry.mode, CChrStatusAttach::kCarryDrawn);
  chr->battleStatus.setStatusSet(StatusSet::make(2, 0));
  chr->refreshMotionSet(nullptr, false);
  EXPECT_EQ(chr->attachStatus.lastCarry.mode, CChrStatusAttach::kCarrySheathed);
}

TEST_F(WeaponStyleTest, PlaceCarryWeaponsPutsTheLinkedRecordsOfTheModeOnTheModel) {
  chr->placeCarryWeapons(false);
  EXPECT_EQ(model.countCalls("attachHandWeapon"), 0) << "nothing without a resolved carry set";
  chr->refreshMotionSet(nullptr, false);
  // Sheathed: slot 0 (attach 100, unlinked) goes on hand 1, slot 1 (none) on hand 0.
  chr->placeCarryWeapons(false);
  EXPECT_EQ(model.countCalls("attachHandWeapon"), 2);
  EXPECT_EQ(model.handWeaponLinks[0], nullptr);
  EXPECT_EQ(model.handWeaponLinks[1], nullptr);
  // Drawn while the battle status is active in any state: 101 and 102 are linked.
  chr->battleStatus.setStatusSet(StatusSet::make(2, 0));
  chr->placeCarryWeapons(false);
  EXPECT_EQ(model.handWeaponLinks[1], carried().points[2].boneEntry);
  EXPECT_EQ(model.handWeaponLinks[0], carried().points[3].boneEntry);
  EXPECT_NE(model.handWeaponLinks[0], nullptr);

  const int32_t applies = chr->attachStatus.carryApplies;
  chr->placeCarryWeapons(true);
  EXPECT_EQ(chr->attachStatus.carryApplies, applies + 1);
  EXPECT_TRUE(chr->attachStatus.lastCarry.followUpMotion);
  EXPECT_EQ(model.weaponDisplay[0], CChrStatusAttach::kCarrySheathed) << "battle status in state 2";
  chr->battleStatus.setStatusSet(StatusSet::make(1, 0));
  chr->placeCarryWeapons(true);
  EXPECT_EQ(model.weaponDisplay[0], CChrStatusAttach::kCarryDrawn);
  EXPECT_EQ(model.weaponDisplay[1], CChrStatusAttach::kCarryDrawn);
}

TEST_F(WeaponStyleTest, GlowFromThePartEntryOrTheGraphicOverride) {
  struct Case {
    const char* name;
    int16_t partGlow;
    int16_t overrideField;
    bool graphicIdGiven;
    int16_t forced;
    int32_t expected;
  } cases[] = {
      {"part entry glow", 3, -1, false, -1, 5603},
      {"negative glow is kept", -7, -1, false, -1, -7},
      {"override field names glow 2", 3, static_cast<int16_t>((2 << 10) | 5), false, -1, 5602},
      {"override at 0xFC00 or above switches it off", 3, static_cast<int16_t>(0xFC05), false, -1, -1},
      {"graphic chosen by id", 3, -1, true, -1, -1},
      {"forced weapon on the hand", 3, -1, false, 500, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ITEM_DATA part{};
    part.category = 1;
    part.number = 1;
    part.appearanceId = static_cast<uint16_t>(c.partGlow);
    chr->setPartEntry(0, &part);
    chr->graphicOverride.fields[0] = c.overrideField;
    chr->graphicIdGiven = c.graphicIdGiven;
    chr->forcedWeaponIds[0] = c.forced;
    chr->refreshMotionSet(nullptr, false);
    EXPECT_EQ(chr->weaponLoopEffect(0).effectId, c.expected);
    chr->weaponLoopEffect(0).effectId = -1;
  }
}

TEST_F(WeaponStyleTest, StyleFourteenHidesTheSecondHandUnlessASkillPlays) {
  g_charaStyle = 14;
  chr->skillAction.playing = true;
  chr->refreshMotionSet(nullptr, false);
  EXPECT_FALSE(model.isHandWeaponHidden(1));
  chr->skillAction.playing = false;
  chr->refreshMotionSet(nullptr, false);
  EXPECT_TRUE(model.isHandWeaponHidden(1));
}

TEST_F(WeaponStyleTest, NoAttachStatusNoRefresh) {
  chr->registerStatus(nullptr, CChrBase::kAttachStatusId, false, false);
  chr->refreshMotionSet(nullptr, false);
  EXPECT_EQ(chr->weaponStyle, 0u);
  EXPECT_EQ(chr->weaponStyleKnown, 0);
  chr->placeCarryWeapons(true);
  EXPECT_EQ(chr->attachStatus.carryApplies, 0);
  EXPECT_TRUE(chr->isAttachStatusIdle(false));
}

TEST_F(WeaponStyleTest, AttachStatusIdleAcceptsFinishingWhenAsked) {
  EXPECT_TRUE(chr->isAttachStatusIdle(false));
  chr->attachStatus.setStatusSet(StatusSet::make(0, 2));
  EXPECT_FALSE(chr->isAttachStatusIdle(false));
  EXPECT_TRUE(chr->isAttachStatusIdle(true));
  chr->attachStatus.setStatusSet(StatusSet::make(0, 1));
  EXPECT_FALSE(chr->isAttachStatusIdle(true));
}

TEST_F(WeaponStyleTest, ElementWeaponOverrideByCodeAndOptionByte) {
  struct Case {
    uint8_t code;
    uint8_t option;
    int32_t expected;
  } cases[] = {
      {0, 0, -1}, {0, 2, -1}, {70, 0, 57000}, {74, 0, 57400}, {78, 0, 57800},
      {69, 0, -1}, {79, 0, -1}, {75, 2, 57000}, {5, 2, 57000}, {5, 1, -1},
  };
  for (const Case& c : cases) {
    setGameOptionByte(c.option);
    chr->skillPageDirtyMask = 0;
    chr->setElementWeaponOverride(c.code);
    EXPECT_EQ(chr->weaponOverrides[2], c.expected) << int{c.code} << " option " << int{c.option};
    EXPECT_EQ(chr->skillPageDirtyMask, 4u);
  }
}

TEST_F(WeaponStyleTest, ElementOverrideTellsTheControllerWhenTheOldValueIsNotInForce) {
  chr->setElementWeaponOverride(70);  // old -1, in force now 57000
  EXPECT_EQ(control.modelSetNotices, 1);
  EXPECT_EQ(control.lastReason, 1);
  chr->weaponOverrides[0] = 12345;  // an earlier override stays in force
  chr->setElementWeaponOverride(71);
  EXPECT_EQ(control.modelSetNotices, 2);
  chr->weaponOverrides[0] = -1;
  chr->setElementWeaponOverride(71);  // old 57100 is what is in force
  EXPECT_EQ(control.modelSetNotices, 2);
}

TEST_F(WeaponStyleTest, PlayerStyleReportPostsTheReplacedStyleOnceArmed) {
  StyleController player{CChrControllerBase::kKindPlayer};
  chr->controller = &player;
  chr->refreshMotionSet(nullptr, false);  // 6 reported, nothing posted (not armed)
  EXPECT_EQ(CChrBase::reportedWeaponStyle(), 6);
  EXPECT_TRUE(GameServer::queuedEvents().empty());
  CChrBase::armWeaponStyleReport();
  g_charaStyle = 8;
  chr->refreshMotionSet(nullptr, false);
  const std::vector<GameServer::GameEvent> events = GameServer::queuedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 50);
  EXPECT_EQ(events[0].subKind, 8);
  EXPECT_EQ(events[0].value, 6);
  EXPECT_EQ(CChrBase::reportedWeaponStyle(), 8);
  chr->controller = &control;
}

TEST_F(WeaponStyleTest, AStyleChangeUpdatesTheRecordingBankAndStopsThePlayback) {
  struct Case {
    int32_t state, kind;
    int32_t events, pushes;
  } cases[] = {{3, 0, 1, 1}, {1, 0, 0, 1}, {4, 5, 1, 0}};
  for (const Case& c : cases) {
    trDataBank().clear();
    trClearDispatchedEvents();
    CTrPlaybackMng playbacks;
    CTrPlaybackMng* previous = CTrPlaybackMng::install(&playbacks);
    CTrPlaybackObj* playback = playbacks.addPlayback(chr->getKey());
    playback->chr = chr->handle();
    playback->state = c.state;
    playback->kind = c.kind;
    playback->bindings = 2;
    chr->playbackMarkByte = 1;
    chr->playbackMarkValue = 9;
    chr->attachmentPushes = chr->markerReleases = 0;
    g_charaStyle = g_charaStyle == 6 ? 8 : 6;
    chr->refreshMotionSet(nullptr, false);
    EXPECT_EQ(trDataBank().findEntry(kCharaId).weaponCode, static_cast<int32_t>(g_charaStyle));
    EXPECT_EQ(trDispatchedEventCount(), c.events) << c.state;
    EXPECT_EQ(chr->attachmentPushes, c.pushes) << c.kind;
    EXPECT_EQ(chr->markerReleases, 1);
    EXPECT_EQ(chr->playbackMarkByte, 0);
    EXPECT_EQ(chr->playbackMarkValue, 0);
    EXPECT_EQ(playbacks.findPlayback(chr->getKey()), nullptr) << "the playback object is reset";
    CTrPlaybackMng::install(previous);
  }
  trDataBank().clear();
  trClearDispatchedEvents();
}

TEST(WeaponStyleOfTypes, TwoHandsTypes) {
  struct Case {
    int32_t main, off;
    bool unarmed;
    int32_t expected;
  } cases[] = {{1, 1, false, 35}, {0, 0, true, 20}, {0, 0, false, 0}, {6, 3, false, 6},
               {45, 3, false, 3}, {0, 7, true, 7},  {50, 60, true, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(getWeaponStyle(c.main, c.off, c.unarmed), c.expected) << c.main << " " << c.off;
}

TEST_F(WeaponStyleTest, StyleFromTheGraphicRecordsWeaponTypesWhenTheCharaGivesNone) {
  struct Case {
    uint32_t charaStyle;
    uint8_t ownWeapons;
    uint8_t types[2];
    uint32_t expected;
  } cases[] = {{0, 0, {1, 1}, 35}, {40, 0, {4, 0}, 4}, {40, 0, {0, 0}, 40}, {0, 1, {1, 1}, 0}, {5, 0, {1, 1}, 5}};
  for (const Case& c : cases) {
    g_charaStyle = c.charaStyle;
    graphic.bytes[29] = c.ownWeapons;
    graphic.bytes[4] = c.types[0];
    graphic.bytes[12] = c.types[1];
    chr->refreshMotionSet(nullptr, false);
    EXPECT_EQ(chr->weaponStyle, c.expected) << c.charaStyle;
  }
}

TEST_F(WeaponStyleTest, MainHandCategory45) {
  EXPECT_FALSE(chr->isMainHandCategory45()) << "no part entry";
  ITEM_DATA part{};
  part.category = 45;
  part.number = 1;
  chr->setPartEntry(1, &part);
  EXPECT_FALSE(chr->isMainHandCategory45()) << "the off hand does not count";
  chr->setPartEntry(0, &part);
  EXPECT_TRUE(chr->isMainHandCategory45());
  part.category = 44;
  chr->setPartEntry(0, &part);
  EXPECT_FALSE(chr->isMainHandCategory45());
}

TEST_F(WeaponStyleTest, TrWeaponCode) {
  EXPECT_EQ(WeaponChr(4).getTrWeaponCode(), 97);
  EXPECT_EQ(WeaponChr(8).getTrWeaponCode(), 98);
  chr->weaponStyle = 11;
  EXPECT_EQ(chr->getTrWeaponCode(), 11);
}

// ---- Hold counters

TEST_F(WeaponStyleTest, EventControlCountStaysWithinItsRangeAndCancelsSlotZero) {
  struct Case {
    int8_t start;
    bool raise;
    uint8_t armed[2];
    int8_t expected;
    bool cancels;
  } cases[] = {
      {0, true, {0, 0}, 1, false},   {0, true, {1, 0}, 1, true},     {127, true, {0, 1}, 127, true},
      {-1, true, {1, 1}, 0, false},  {-127, false, {1, 0}, -127, false}, {5, false, {1, 0}, 4, false},
  };
  for (const Case& c : cases) {
    chr->eventControlCount = c.start;
    chr->eventSlotArmed[0] = c.armed[0];
    chr->eventSlotArmed[1] = c.armed[1];
    chr->cancelledSlots.clear();
    chr->adjustEventControlCount(c.raise);
    EXPECT_EQ(chr->eventControlCount, c.expected) << int{c.start};
    EXPECT_EQ(chr->cancelledSlots, c.cancels ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << int{c.start};
  }
}

TEST_F(WeaponStyleTest, HideCountsLiveOnTheRootOfTheOwnerChain) {
  WeaponChr middle(2), root(3);
  chr->ownerHandle = middle.handle();
  middle.ownerHandle = root.handle();
  chr->adjustEffectHideCount2(true);
  chr->adjustAuraHideCount(false);
  middle.adjustAuraHideCount(false);
  EXPECT_EQ(root.effectHideCount2, 1);
  EXPECT_EQ(root.auraHideCount, -2);
  EXPECT_EQ(chr->effectHideCount2, 0);
  EXPECT_EQ(middle.auraHideCount, 0);

  // An owner chain that loops ends the walk instead of running forever.
  root.ownerHandle = chr->handle();
  chr->adjustEffectHideCount2(true);
  root.effectHideCount2 = 127;
  root.adjustEffectHideCount2(true);
  EXPECT_LE(root.effectHideCount2, 127);
}

} // namespace
