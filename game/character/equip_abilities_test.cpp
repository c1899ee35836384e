#include "game/character/equip_abilities.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_progress_data.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/info_message.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/owned_items.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/event/script_globals.h"

namespace {

constexpr uint16_t kChara = 7;

// An ability record: chance, threshold, kind, required count, rank.
LeRecord ability(uint16_t id, float chance, float threshold, uint8_t kind, uint8_t required, uint8_t rank = 0) {
  return fixRecord(115, id, 0, rank).f32(180, chance).f32(184, threshold).u8(188, kind).u8(189, required);
}

struct Posted {
  int32_t id;
  InfoMsgValues values;
};
std::vector<Posted> g_posted;
const uint8_t* g_personal = nullptr;

class EquipAbilityTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_tables.setItems({fixRecord(3, 1), fixRecord(3, 2), ability(10, 100.0f, 3.0f, 10, 1), ability(11, 100.0f, 0.0f, 10, 1),
                       ability(12, 100.0f, 0.0f, 5, 3, 20), ability(13, 100.0f, 50.0f, 17, 1),
                       ability(14, 0.0f, 0.0f, 5, 1), ability(15, 100.0f, 0.0f, 30, 1),
                       ability(16, 100.0f, 0.0f, 14, 1)});
    resetScriptGlobalsForTest();
    resetItemLinks();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    g_posted.clear();
    g_personal = nullptr;
    EquipAbilityLinks links;
    links.postInfo = [](int32_t id, const InfoMsgValues& values, const CChrBase*) {
      g_posted.push_back(Posted{id, values});
    };
    links.personalExData = [](int32_t) { return g_personal; };
    setEquipAbilityLinks(links);
    m_chr = std::make_unique<CTestChr>(&m_cell, uint32_t{kChara} << 16);
    m_party = std::make_unique<ScopedPlayerParty>(std::initializer_list<uint16_t>{kChara});
  }
  void TearDown() override {
    m_chr.reset();
    m_party.reset();
    setEquipAbilityLinks(EquipAbilityLinks{});
    resetItemLinks();
    resetOwnedItems();
    resetScriptGlobalsForTest();
  }
  // Puts a weapon with two ability ids into the bag and the character's slot; the owned instance.
  ITEM_DATA* equip(int32_t slot, int16_t ability0, int16_t ability1 = -1) {
    ITEM_DATA item;
    initItemDataAs(&item, 3, 1 + slot % 2, 1, true);
    item.abilitySlot[0] = static_cast<uint16_t>(ability0);
    item.abilitySlot[1] = static_cast<uint16_t>(ability1);
    item.owner = kChara;
    int32_t index = -1;
    EXPECT_EQ(addOwnedItem(&item, 1, false, false, &index, false), 0);
    m_chr->setPartEntry(slot, &item);
    m_chr->equipDirty = false;
    return getMainBagItem(index);
  }
  int32_t procs() const {
    int32_t n = 0;
    for (const Posted& p : g_posted)
      n += p.id == kInfoAbilityProc ? 1 : 0;
    return n;
  }

  InstalledSysTables m_tables;
  CChrBase* m_cell = nullptr;
  std::unique_ptr<CTestChr> m_chr;
  std::unique_ptr<ScopedPlayerParty> m_party;
};

TEST_F(EquipAbilityTest, KindConditionsCompareTheEventValues) {
  struct Case {
    int16_t ability;
    int32_t kind;
    int64_t intArg;
    float floatArg;
    bool fires;
    const char* what;
  };
  const Case cases[] = {
      {10, 10, 3, 0.0f, true, "kind 10, threshold 3: exactly 3"}, {10, 10, 4, 0.0f, false, "kind 10: 4 is not 3"},
      {10, 10, 2, 0.0f, false, "kind 10: 2 is not 3"},            {11, 10, 99, 0.0f, true, "threshold 0: no condition"},
      {13, 17, 0, 50.0f, true, "kind 17: float at the threshold"}, {13, 17, 0, 49.9f, false, "kind 17: below"},
      {10, 11, 3, 0.0f, false, "another kind"},                   {15, 30, 0, 0.0f, false, "kinds past 22 never fire"},
      {14, 5, 0, 0.0f, false, "chance 0"},
  };
  for (const Case& c : cases) {
    g_posted.clear();
    m_chr->setPartEntry(0, nullptr);
    ITEM_DATA* owned = equip(0, c.ability);
    triggerEquipAbilities(c.kind, m_chr.get(), c.intArg, c.floatArg, 1);
    EXPECT_EQ(procs(), c.fires ? 1 : 0) << c.what;
    EXPECT_EQ(static_cast<int16_t>(owned->abilitySlot[0]), c.fires ? -1 : c.ability) << c.what;
    removeOwnedItemByUid(owned->uniqueNumber, 1);
  }
}

TEST_F(EquipAbilityTest, RequiredCountFiresOnTheThirdEventAndClearsBothCopies) {
  ITEM_DATA* owned = equip(2, -1, 12);
  setScriptVar(42, 10);
  for (int32_t event = 1; event <= 2; ++event) {
    triggerEquipAbilities(5, m_chr.get(), 0, 0.0f, 0); // slot 2 takes part without its bit
    EXPECT_EQ(procs(), 0) << event;
    EXPECT_EQ(m_chr->equipItems[2].getTwoBitField(2), event) << "ability 1's counter in bits 4-5";
    EXPECT_EQ(owned->getTwoBitField(2), event);
  }
  const uint32_t draws = m_chr->randomCounter();
  triggerEquipAbilities(5, m_chr.get(), 0, 0.0f, 0);
  EXPECT_EQ(m_chr->randomCounter(), draws + 1) << "one draw per qualifying ability";
  ASSERT_EQ(procs(), 1);
  EXPECT_EQ(g_posted[0].values.values[0], 115);
  EXPECT_EQ(g_posted[0].values.values[1], 12);
  EXPECT_EQ(static_cast<uint32_t>(g_posted[0].values.values[2]), m_chr->getKey());
  EXPECT_EQ(getScriptVar(42), 30) << "rank 20 added";
  for (const ITEM_DATA* item : {static_cast<const ITEM_DATA*>(&m_chr->equipItems[2]), static_cast<const ITEM_DATA*>(owned)}) {
    EXPECT_EQ(item->abilitySlot[1], 0xFFFF);
    EXPECT_EQ(item->getTwoBitField(2), 0);
  }
  EXPECT_TRUE(m_chr->equipDirty);
  EXPECT_EQ(m_chr->buff.appliedDirty, CChrBuff::kDirtyAll) << "re-applied at once";
  triggerEquipAbilities(5, m_chr.get(), 0, 0.0f, 0);
  EXPECT_EQ(procs(), 1) << "the ability is gone";
}

TEST_F(EquipAbilityTest, OnlyThisMachinesPlayerCharactersAndTheirSlots) {
  equip(0, 11);
  equip(1, 11);
  triggerEquipAbilities(10, m_chr.get(), 0, 0.0f, 2);
  EXPECT_EQ(procs(), 1) << "slot 0 without its bit is skipped";
  equip(0, 11);
  m_party.reset();
  triggerEquipAbilities(10, m_chr.get(), 0, 0.0f, 1);
  EXPECT_EQ(procs(), 1) << "an NPC without a personal record";
  const uint8_t zeros[8] = {}, someone[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  g_personal = zeros;
  triggerEquipAbilities(10, m_chr.get(), 0, 0.0f, 1);
  EXPECT_EQ(procs(), 1) << "a record of zeros";
  g_personal = someone;
  CChrControllerBase npc(CChrControllerBase::kKindNpc);
  m_chr->controller = &npc;
  m_chr->remote = true;
  triggerEquipAbilities(10, m_chr.get(), 0, 0.0f, 1);
  EXPECT_EQ(procs(), 1) << "remote";
  m_chr->remote = false;
  m_chr->keyFlags = 1u << CChrBase::kKeyFlagLatePhase1;
  triggerEquipAbilities(10, m_chr.get(), 0, 0.0f, 1);
  EXPECT_EQ(procs(), 1) << "key flag bit 6";
  m_chr->keyFlags = 0;
  triggerEquipAbilities(10, m_chr.get(), 0, 0.0f, 1);
  EXPECT_EQ(procs(), 2) << "a companion with a personal record";
  EXPECT_EQ(g_posted.back().id, kInfoAbilityProc) << "no points for a character the player does not control";
  m_chr->controller = nullptr;
  triggerEquipAbilities(10, nullptr, 0, 0.0f, 1);
}

TEST_F(EquipAbilityTest, PointsStopAt99999WithoutTheirNotice) {
  setScriptVar(42, 99990);
  applyEquipAbilityProc(m_chr.get(), 12);
  EXPECT_EQ(getScriptVar(42), 99999);
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].id, kInfoAbilityProc);
  setScriptVar(42, 10);
  applyEquipAbilityProc(m_chr.get(), 12);
  ASSERT_EQ(g_posted.size(), 3u);
  EXPECT_EQ(g_posted[2].id, kInfoAbilityPoints);
}

TEST_F(EquipAbilityTest, ProficiencyNoticesEveryHundredAndStopsAt10000) {
  ITEM_DATA* owned = equip(0, -1);
  struct Case {
    uint16_t start;
    int32_t want;
    bool notice;
  };
  for (const Case& c : {Case{199, 200, true}, Case{200, 201, false}, Case{9999, 10000, true}, Case{10000, 10000, false}}) {
    g_posted.clear();
    m_chr->equipItems[0].proficiency = c.start;
    owned->proficiency = c.start;
    addWeaponProficiency(kChara, 1, m_chr.get());
    EXPECT_EQ(m_chr->getEquipProficiency(0), c.want) << c.start;
    EXPECT_EQ(owned->proficiency, c.want) << c.start;
    ASSERT_EQ(g_posted.size(), c.notice ? 1u : 0u) << c.start;
    if (c.notice) {
      EXPECT_EQ(g_posted[0].id, kInfoProficiencyStep);
      EXPECT_EQ(g_posted[0].values.values[0], 155);
      EXPECT_EQ(static_cast<uint32_t>(g_posted[0].values.values[1]), owned->uniqueNumber);
      EXPECT_EQ(g_posted[0].values.values[3], c.want);
    }
  }
  // Another character's proficiency does not count.
  m_chr->equipItems[0].owner = 99;
  owned->owner = 99;
  m_chr->equipItems[0].proficiency = 50;
  addWeaponProficiency(kChara, 1, m_chr.get());
  EXPECT_EQ(m_chr->equipItems[0].proficiency, 50);

  // Without a character: the progress record's owned items.
  owned->owner = kChara;
  owned->proficiency = 10;
  CHR_PROGRESS_DATA record{};
  record.charaId = kChara;
  record.equipment[0] = owned->uniqueNumber;
  setDefaultChrProgressData(kChara, &record);
  addWeaponProficiency(kChara, 1, nullptr);
  EXPECT_EQ(owned->proficiency, 11);
  addWeaponProficiency(kChara, 2, nullptr);
  EXPECT_EQ(owned->proficiency, 11) << "slot 1 is empty";
}

TEST_F(EquipAbilityTest, GoingDownFiresKind14OfBothHands) {
  equip(1, 16);
  m_chr->resetBattleState();
  EXPECT_EQ(procs(), 1);
  EXPECT_TRUE(m_chr->equipDirty);

  g_posted.clear();
  m_chr->resetBattleState(); // the ability was used up
  EXPECT_EQ(procs(), 0);
}

} // namespace
