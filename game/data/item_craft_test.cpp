#include "game/data/item_craft.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/craft_skill.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/item_fixtures.h"
#include "game/data/testsupport/le_record.h"
#include "game/event/script_globals.h"
#include "platform/os/os.h"
#include "system/mt/mt.h"
#include "system/testsupport/offs3_builder.h"

namespace {

LeRecord& material(LeRecord& r, int32_t slot, uint8_t category, uint16_t number, uint8_t count) {
  const std::size_t at = 22 + 6 * static_cast<std::size_t>(slot);
  return r.u8(at, category).u16(at + 2, number).u8(at + 4, count);
}

LeRecord chrRow(uint16_t chara, int32_t recipeId, uint16_t required, uint16_t points, int16_t variable = 0,
                int16_t discovery = -1) {
  return LeRecord(56).i16(0, 1).u16(2, chara).i32(4, recipeId).u16(8, required).u16(10, points).i16(12, variable).i16(
      14, discovery);
}

std::vector<uint8_t> craftFile(const std::vector<LeRecord>& recipes, const std::vector<LeRecord>& params = {}) {
  return Offs3Builder(kOffs3Plain, false).add(leConcat(recipes)).add(leConcat(params)).build();
}

// Weapons 3/804 (ability {100 %, id 5}, word ranges of parameters 30 and 31
// {0, 100} and {0, 5}, trophy byte set) and 3/1804 (parameter 30 {200, 200}), a potion 100/1 with the same ability, a
// key item 112/3, paid materials 105/7216-7224 and 7001.
std::vector<LeRecord> items() {
  std::vector<LeRecord> records;
  records.push_back(fixRecord(3, 804, 0, 2).i16(108, 0).i16(110, 100).i16(112, 0).i16(114, 5).f32(144, 100.0f).u32(148, 5).u8(191, 1).u32(12, 0x10077).i16(22, 9));
  records.push_back(fixRecord(3, 1804, 0, 2).i16(108, 200).i16(110, 200));
  records.push_back(fixRecord(100, 1, kItemFlagStackable).f32(144, 100.0f).u32(148, 5));
  records.push_back(fixRecord(100, 2, kItemFlagStackable));
  records.push_back(fixRecord(105, 7001, kItemFlagStackable));
  for (uint16_t n = 7216; n <= 7224; ++n)
    records.push_back(fixRecord(105, n, kItemFlagStackable));
  records.push_back(fixRecord(112, 3));
  return records;
}

class CraftTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    m_tables = std::make_unique<InstalledSysTables>();
    m_tables->setItems(items());
    resetScriptGlobalsForTest();
    resetItemLinks();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
    bindCraftSkills(nullptr);
    finishPaidItemConsumption();
    setPaidItemBackend(PaidItemBackend{});
    ItemLinks links;
    links.applyAreaDiscount = [](int32_t, int32_t price, int32_t) { return price; };
    setItemLinks(links);
    craftResultCode = -1;
  }
  void TearDown() override {
    m_holder.releaseItemCraftData();
    setLimitReportSink(nullptr);
    setPaidItemBackend(PaidItemBackend{});
    finishPaidItemConsumption();
    resetItemLinks();
    resetOwnedItems();
    resetScriptGlobalsForTest();
    m_tables.reset();
    GameDataTest::TearDown();
  }

  // Writes the three files and loads them into the holder; the final state.
  int32_t load(const std::vector<uint8_t>& craft, const std::vector<LeRecord>& chrRows,
               const std::vector<LeRecord>& billing) {
    EXPECT_TRUE(m_data.write(kItemCraftPath, craft));
    // An empty file reads as missing: an unused row stands for no rows.
    EXPECT_TRUE(m_data.write(kChrRecipePath, chrRows.empty() ? LeRecord(56).bytes() : leConcat(chrRows)));
    EXPECT_TRUE(m_data.write(kBillingMatPath, leConcat(billing)));
    return loadWritten();
  }
  int32_t loadWritten() {
    m_holder.loadItemCraftData();
    for (int32_t frame = 0; frame < 1000000 && m_holder.state() == CItemCraftData::kLoading; ++frame) {
      m_holder.updateItemCraftData();
      m_data.nextFrame();
      Platform::Os::sleepMs(0);
    }
    return m_holder.state();
  }
  void setMoney(int32_t value) { *ownedItemStores().money = value; }
  int32_t money() const { return *ownedItemStores().money; }
  int32_t trophies(int32_t id) const {
    int32_t n = 0;
    for (const ItemLinkCall& call : itemLinkLog().of("requestTrophyUnlock"))
      n += call.a == id ? 1 : 0;
    return n;
  }

  std::unique_ptr<InstalledSysTables> m_tables;
  CItemCraftData m_holder;
};

TEST_F(CraftTest, LoadsTheThreeFilesAndFailsWhole) {
  const std::vector<LeRecord> params = {LeRecord(28).i16(0, 3).i16(2, 10).i32(4, 100).f32(8, 2.0f)};
  ASSERT_EQ(load(craftFile({craftRecipeRecord(1, 3, 804, 0, 0), craftRecipeRecord(2, 100, 1, 0, 0)}, params),
                 {chrRow(7, 1, 0, 5), chrRow(0, 2, 0, 5)}, {LeRecord(24).u32(0, 1)}),
            CItemCraftData::kReady);
  EXPECT_EQ(m_holder.recipeCount(), 2);
  EXPECT_EQ(m_holder.paramCount(), 1);
  EXPECT_EQ(m_holder.params()[0].exponent, 2.0f);
  EXPECT_EQ(m_holder.chrRecipeCount(), 2);
  EXPECT_EQ(m_holder.billingCount(), 1);
  ASSERT_NE(m_holder.findCraftRecipe(2), nullptr);
  EXPECT_EQ(m_holder.findCraftRecipe(2)->resultCategory, 100);
  EXPECT_EQ(m_holder.findCraftRecipeByResult(3, 804), m_holder.findCraftRecipe(1));

  // Read once per holder.
  const int32_t asked = m_data.requests(kItemCraftPath);
  m_holder.loadItemCraftData();
  EXPECT_EQ(m_data.requests(kItemCraftPath), asked);

  m_holder.releaseItemCraftData();
  EXPECT_EQ(m_holder.state(), CItemCraftData::kReady) << "release leaves the state";
  EXPECT_EQ(m_holder.recipeCount(), 0);
  EXPECT_EQ(m_holder.findCraftRecipe(1), nullptr);
  m_holder.setState(CItemCraftData::kReleasePending);
  m_holder.updateItemCraftData();
  EXPECT_EQ(m_holder.state(), CItemCraftData::kEmpty);

  // One missing file empties the holder.
  m_data.remove(kBillingMatPath);
  EXPECT_EQ(loadWritten(), CItemCraftData::kEmpty);
  EXPECT_EQ(m_holder.recipeCount(), 0);
  EXPECT_EQ(m_holder.chrRecipeCount(), 0);

  // A recipe file that is no container loads with no recipes.
  CItemCraftData other;
  ASSERT_TRUE(m_data.write(kBillingMatPath, leConcat({LeRecord(24)})));
  ASSERT_TRUE(m_data.write(kItemCraftPath, std::vector<uint8_t>(50, 0xAB)));
  other.loadItemCraftData();
  for (int32_t frame = 0; frame < 1000000 && other.state() == CItemCraftData::kLoading; ++frame) {
    other.updateItemCraftData();
    Platform::Os::sleepMs(0);
  }
  EXPECT_EQ(other.state(), CItemCraftData::kReady);
  EXPECT_EQ(other.recipeCount(), 0);
  EXPECT_EQ(other.findCraftRecipe(1), nullptr);
}

TEST_F(CraftTest, ModeAndBonusFollowTheResultCategory) {
  LeRecord bonus7 = craftRecipeRecord(3, 3, 804, 7, 0);
  ASSERT_EQ(load(craftFile({craftRecipeRecord(1, 3, 804, -1, 0), craftRecipeRecord(2, 100, 1, -1, 0), bonus7}), {}, {LeRecord(24)}),
            CItemCraftData::kReady);
  struct Case {
    int32_t recipe;
    uint16_t ability;
    int16_t param31;
    const char* what;
  };
  for (const Case& c : {Case{1, 0, 0, "weapon with bonus -1: mode 1, no ability"},
                        Case{2, 5, 0, "potion with bonus -1: mode 0, its ability"},
                        Case{3, 5, 5, "bonus 7 lifts the lower end past the maximum (draws are 0), mode 0"}}) {
    ITEM_DATA out;
    ASSERT_TRUE(m_holder.craftRecipe(c.recipe, false, true, &out, 0, true)) << c.what;
    EXPECT_EQ(out.abilitySlot[0], c.ability) << c.what;
    if (c.recipe != 2) {
      EXPECT_EQ(out.values16[1], c.param31) << c.what;
    }
    EXPECT_EQ(craftResultCode, kCraftAdded) << c.what;
  }
  // Every craft of a recipe gives the same parameters.
  ITEM_DATA a, b;
  m_holder.craftRecipe(3, false, true, &a, 0, true);
  m_holder.craftRecipe(3, false, true, &b, 0, true);
  EXPECT_TRUE(isSameItemData(&a, &b, false, true, false));
}

TEST_F(CraftTest, CraftAddsNotifiesRemovesAndPays) {
  LeRecord sword = craftRecipeRecord(1, 3, 804, 0, 300);
  material(sword, 0, 100, 2, 3);
  material(sword, 2, 100, 1, 1);
  LeRecord payout = craftRecipeRecord(2, 100, 1, 0, -500);
  LeRecord key = craftRecipeRecord(3, 112, 3, 0, 0);
  LeRecord missing = craftRecipeRecord(4, 100, 99, 0, 50);
  material(missing, 1, 100, 2, 2);
  LeRecord alternative = craftRecipeRecord(5, 100, 1, 0, 0).u8(68, 100).i16(70, 2).i32(72, 0);
  ASSERT_EQ(load(craftFile({sword, payout, key, missing, alternative}), {}, {LeRecord(24)}), CItemCraftData::kReady);
  ITEM_DATA potions;
  initItemDataAs(&potions, 100, 2, 9, true);
  ASSERT_EQ(addOwnedItem(&potions, 9, false, false, nullptr, false), 0);

  setMoney(100);
  moneyChangeFrames = itemChangeFrames = 0;
  ITEM_DATA out;
  ASSERT_TRUE(m_holder.craftRecipe(1, false, false, &out, 0, false));
  EXPECT_EQ(craftResultCode, kCraftAdded);
  EXPECT_EQ(out.category, 3);
  EXPECT_GE(findInMainBag(&out, false), 0);
  EXPECT_EQ(getOwnedItemCount(100, 2), 6) << "materials removed";
  EXPECT_EQ(money(), 0) << "100 - 300 floors at 0";
  EXPECT_EQ(moneyChangeFrames, 3);
  EXPECT_EQ(itemChangeFrames, 3);
  EXPECT_EQ(trophies(36), 1) << "the record asks for achievement 36";
  EXPECT_EQ(trophies(37), 0);
  std::vector<ItemLinkCall> quests;
  for (const ItemLinkCall& call : itemLinkLog().of("postQuestEvent"))
    if (call.a != kQuestEventItemLost)
      quests.push_back(call);
  ASSERT_EQ(quests.size(), 2u);
  EXPECT_EQ(quests[0].a, kQuestEventItemGained);
  EXPECT_EQ(quests[0].d, 1);
  EXPECT_EQ(quests[1].a, 8);
  EXPECT_EQ(quests[1].b, 3);
  EXPECT_EQ(quests[1].c, 804);
  ASSERT_EQ(itemLinkLog().of("unlockCostume").size(), 1u);
  EXPECT_EQ(itemLinkLog().of("unlockCostume")[0].b, 0x77) << "the costume id's low 16 bits";
  int32_t paletteMarks = 0;
  for (const ItemLinkCall& call : itemLinkLog().of("setPaletteSkillFlag"))
    paletteMarks += call.a == out.uniqueNumber && call.b == 3 && call.c == 0 ? 1 : 0;
  EXPECT_EQ(paletteMarks, 1);

  // A negative price pays out; the achievement once the money reaches 1,000,000.
  for (const int32_t start : {999400, 999600}) {
    itemLinkLog().calls.clear();
    setMoney(start);
    ASSERT_TRUE(m_holder.craftRecipe(2, false, false, nullptr, 0, true));
    EXPECT_EQ(money(), start + 500);
    EXPECT_EQ(trophies(37), start + 500 >= 1000000 ? 1 : 0) << start;
    ASSERT_EQ(itemLinkLog().of("playDataAddCount").size(), 1u);
    EXPECT_EQ(itemLinkLog().of("playDataAddCount")[0].a, 500);
  }
  // Free: nothing paid, the mark still set.
  setMoney(1000);
  moneyChangeFrames = 0;
  ASSERT_TRUE(m_holder.craftRecipe(2, false, true, nullptr, 0, true));
  EXPECT_EQ(money(), 1000);
  EXPECT_EQ(moneyChangeFrames, 3);
  // The money is capped.
  setMoney(99999800);
  ASSERT_TRUE(m_holder.craftRecipe(2, false, false, nullptr, 0, true));
  EXPECT_EQ(money(), 99999999);

  // A key item sets its bit.
  ASSERT_TRUE(m_holder.craftRecipe(3, false, true, nullptr, 0, true));
  EXPECT_TRUE(getKeyItemBit(112, 3));

  // A result without record: outcome 5, still removes and charges.
  setMoney(1000);
  itemLinkLog().calls.clear();
  ASSERT_TRUE(m_holder.craftRecipe(4, false, false, &out, 0, false));
  EXPECT_EQ(craftResultCode, kCraftNoRecord);
  EXPECT_EQ(money(), 950);
  EXPECT_EQ(getOwnedItemCount(100, 2), 4);
  int32_t crafted = 0;
  for (const ItemLinkCall& call : itemLinkLog().of("postQuestEvent"))
    crafted += call.a == 8 ? 1 : 0;
  EXPECT_EQ(crafted, 1) << "the crafted event";
  for (const ItemLinkCall& call : itemLinkLog().of("postQuestEvent"))
    EXPECT_NE(call.a, kQuestEventItemGained) << "nothing was gained";

  // The alternative result; the crafted event still names the normal one.
  itemLinkLog().calls.clear();
  ASSERT_TRUE(m_holder.craftRecipe(5, true, true, &out, 0, true));
  EXPECT_EQ(out.number, 2);
  EXPECT_EQ(itemLinkLog().of("postQuestEvent")[1].c, 1);

  // An unknown recipe changes nothing.
  itemLinkLog().calls.clear();
  craftResultCode = 77;
  EXPECT_FALSE(m_holder.craftRecipe(99, false, false, &out, 0, false));
  EXPECT_EQ(craftResultCode, 77);
  EXPECT_TRUE(itemLinkLog().of("postQuestEvent").empty());
}

TEST_F(CraftTest, AFullBagSendsTheCraftToTheOverflowStore) {
  ASSERT_EQ(load(craftFile({craftRecipeRecord(1, 3, 804, 0, 0)}), {}, {LeRecord(24)}), CItemCraftData::kReady);
  for (int32_t i = 0; i < 1000; ++i) {
    ITEM_DATA sword;
    initItemDataAs(&sword, 3, 1804, 1, true);
    ASSERT_EQ(addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &sword, 1, nullptr, false, 0), 0);
  }
  ASSERT_TRUE(m_holder.craftRecipe(1, false, true, nullptr, 0, true));
  EXPECT_EQ(craftResultCode, kCraftOverflow);
  EXPECT_EQ(countOverflowItems(), 1);
  EXPECT_EQ(itemLinkLog().of("postQuestEvent")[0].d, 0) << "count 0 when it did not fit";
  EXPECT_TRUE(itemLinkLog().of("setPaletteSkillFlag").empty());
}

TEST_F(CraftTest, EnhanceRebasesOnTheNextNumberBelowPlusFive) {
  LeRecord grade5 = craftRecipeRecord(1, 3, 804, 0, 200).i32(16, 5);
  ASSERT_EQ(load(craftFile({grade5, craftRecipeRecord(2, 3, 804, 0, 0)}), {}, {LeRecord(24)}), CItemCraftData::kReady);
  setMoney(1000);
  for (const uint8_t plus : {4, 5}) {
    ITEM_DATA target;
    initItemDataAs(&target, 3, 804, 1, true);
    target.plus = plus;
    const uint32_t uid = target.uniqueNumber;
    ASSERT_TRUE(m_holder.enhanceWithRecipe(2, &target, true));
    EXPECT_EQ(target.number, plus == 4 ? 1804 : 804) << int(plus);
    EXPECT_EQ(target.uniqueNumber, uid) << "identity kept";
    if (plus == 4) {
      EXPECT_EQ(target.values16[0], 200) << "the new item's parameters";
    }
  }
  EXPECT_EQ(getScriptWorkByte(99), 1);
  EXPECT_EQ(trophies(35), 0);
  ITEM_DATA target;
  initItemDataAs(&target, 3, 804, 1, true);
  ASSERT_TRUE(m_holder.enhanceWithRecipe(1, &target, true));
  EXPECT_EQ(trophies(35), 1);
  EXPECT_EQ(money(), 800);
  // No record of the next number: the target stays whole (the price is still paid).
  ITEM_DATA last;
  initItemDataAs(&last, 3, 1804, 1, true);
  const ITEM_DATA before = last;
  ASSERT_TRUE(m_holder.enhanceWithRecipe(2, &last, true));
  EXPECT_EQ(std::memcmp(&last, &before, sizeof last), 0);
  EXPECT_FALSE(m_holder.enhanceWithRecipe(9, &target, true));
  EXPECT_FALSE(m_holder.enhanceWithRecipe(1, nullptr, true));
}

TEST_F(CraftTest, RecipeByItemKindMapsClassAndGrade) {
  std::vector<LeRecord> recipes;
  for (int32_t grade = 1; grade <= 6; ++grade)
    recipes.push_back(craftRecipeRecord(10 + grade, 3, 804, 0, 0).u8(12, 1).i32(16, grade));
  recipes.push_back(craftRecipeRecord(30, 3, 804, 0, 0).u8(12, 9).i32(16, 1));
  ASSERT_EQ(load(craftFile(recipes), {}, {LeRecord(24)}), CItemCraftData::kReady);
  EXPECT_EQ(m_holder.findCraftRecipeByItemKind(1, 2500, 0)->id, 13);
  EXPECT_EQ(m_holder.findCraftRecipeByItemKind(1, 2500, 5)->id, 16);
  EXPECT_EQ(m_holder.findCraftRecipeByItemKind(52, 500, 0)->id, 30);
  EXPECT_EQ(m_holder.findCraftRecipeByItemKind(3, 500, 0), nullptr) << "category 3 has class 0";
}

TEST_F(CraftTest, CharacterRecipeGroupsPointsAndProgress) {
  LeRecord unused = chrRow(0, 12, 0, 99);
  unused.i16(0, 0);
  ASSERT_EQ(load(craftFile({craftRecipeRecord(10, 100, 1, 0, 0), craftRecipeRecord(11, 100, 1, 0, 0), craftRecipeRecord(12, 100, 1, 0, 0),
                            craftRecipeRecord(13, 100, 1, 0, 0)}),
                 {chrRow(5, 10, 0, 20, 3), chrRow(7, 10, 0, 30, 4), chrRow(0, 11, 100, 25, 0, 8), unused,
                  chrRow(0, 12, 1000, 40), chrRow(9, 13, 0, 1)},
                 {LeRecord(24)}),
            CItemCraftData::kReady);
  int32_t count = 0;
  const CHR_RECIPE_ROW* head = m_holder.findChrRecipeGroup(7, &count);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->points, 30);
  EXPECT_EQ(count, 3) << "head and two rows in use";
  EXPECT_EQ(m_holder.findChrRecipeGroup(8, &count), nullptr);
  EXPECT_EQ(count, 0);

  EXPECT_EQ(m_holder.getChrRecipePoints(7, 11, false), 25);
  EXPECT_EQ(m_holder.getChrRecipePoints(7, 11, true), 30);
  EXPECT_EQ(m_holder.getChrRecipePoints(7, 13, false), 30) << "not listed: the head's points";
  EXPECT_EQ(m_holder.getChrRecipePoints(8, 11, false), 0);

  // The craft variable is integer variable 104 (head value 4 + 100).
  setScriptVar(104, 990);
  int32_t level = 0, ids[24] = {}, idCount = 0;
  setScriptFlag(3008, true); // recipe 11 discovered through its row's flag
  EXPECT_TRUE(m_holder.advanceChrRecipes(7, 10, false, &level, ids, &idCount));
  EXPECT_EQ(getScriptVar(104), 1000) << "990 + 30 stops at 1000";
  EXPECT_EQ(level, 3);
  ASSERT_EQ(idCount, 1);
  EXPECT_EQ(ids[0], 11);
  EXPECT_TRUE(getScriptFlag(2011));
  EXPECT_FALSE(getScriptFlag(2012)) << "recipe 12 not discovered";
  EXPECT_FLOAT_EQ(m_holder.getChrRecipeProgress(7, 12), 1.0f);
  setScriptVar(104, 50);
  EXPECT_FLOAT_EQ(m_holder.getChrRecipeProgress(7, 11), 0.5f);
  EXPECT_FLOAT_EQ(m_holder.getChrRecipeProgress(7, 13), 0.0f);
  setScriptVar(104, 0);
  EXPECT_FLOAT_EQ(m_holder.getChrRecipeProgress(7, 11), 0.0f);

  // Unlocking: the discovery flag is always set; the unlock needs the value.
  setScriptVar(104, 999);
  EXPECT_FALSE(m_holder.unlockChrRecipe(7, 12));
  EXPECT_TRUE(getScriptFlag(2512)) << "discovered through the recipe's own flag";
  setScriptVar(104, 1000);
  EXPECT_TRUE(m_holder.unlockChrRecipe(7, 12));
  EXPECT_TRUE(getScriptFlag(2012));
  EXPECT_FALSE(m_holder.unlockChrRecipe(7, 12)) << "already unlocked";
  EXPECT_FALSE(m_holder.unlockChrRecipe(7, 13)) << "not in the group";
}

TEST_F(CraftTest, PaidMaterialsAndTheirConsumption) {
  LeRecord enhance = craftRecipeRecord(1, 3, 804, 0, 0).u8(12, 2).i32(16, 3);
  LeRecord noRow = craftRecipeRecord(2, 3, 804, 0, 0).u8(12, 4).i32(16, 3);
  LeRecord potion = craftRecipeRecord(3, 100, 1, 0, 0);
  LeRecord other = craftRecipeRecord(4, 112, 3, 0, 0);
  ASSERT_EQ(load(craftFile({enhance, noRow, potion, other}), {},
                 {LeRecord(24).u32(0, 2).i32(4, 7216).i32(8, -1).i32(12, 7001)}),
            CItemCraftData::kReady);
  int32_t category = 0, number = 0;
  EXPECT_FALSE(m_holder.getBillingMaterial(m_holder.findCraftRecipe(1), &category, &number)) << "not held";
  ITEM_DATA paid;
  initItemDataAs(&paid, 105, 7001, 2, true);
  ownedItemStores().store1[0] = paid;
  initItemDataAs(&paid, 105, 7222, 1, true);
  ownedItemStores().store1[1] = paid;
  ASSERT_TRUE(m_holder.getBillingMaterial(m_holder.findCraftRecipe(1), &category, &number));
  EXPECT_EQ(category, 105);
  EXPECT_EQ(number, 7001);
  EXPECT_FALSE(m_holder.getBillingMaterial(m_holder.findCraftRecipe(2), &category, &number)) << "no row of kind 4";
  EXPECT_EQ(m_holder.findBillingMaterialItem(1), &ownedItemStores().store1[0]);
  ASSERT_TRUE(m_holder.getResultBillingMaterial(m_holder.findCraftRecipe(3), &category, &number));
  EXPECT_EQ(number, 7222) << "category 100";
  EXPECT_FALSE(m_holder.getResultBillingMaterial(m_holder.findCraftRecipe(1), &category, &number))
      << "rank 2 weapon: 7218, not held";
  EXPECT_FALSE(m_holder.getResultBillingMaterial(m_holder.findCraftRecipe(4), &category, &number));

  bool failed = false;
  EXPECT_FALSE(m_holder.consumeEnhanceBillingMaterial(2, &failed)) << "no material";
  ASSERT_TRUE(m_holder.consumeEnhanceBillingMaterial(1, &failed));
  EXPECT_TRUE(failed) << "no back-end session: 4";

  static int32_t posts = 0;
  static uint32_t status = 0;
  posts = 0;
  status = 0;
  PaidItemBackend backend;
  backend.userId = [] { return "user"; };
  backend.postConsume = [](int32_t command, const ITEM_DATA*) {
    posts += command == kPaidConsumeCommand ? 1 : 100;
    return status;
  };
  setPaidItemBackend(backend);
  status = 26;
  {
    ITEM_DATA probe;
    initItemDataAs(&probe, 105, 7222, 1, false);
    EXPECT_EQ(consumePaidItem(&probe), kPaidConsumePostFailed);
    EXPECT_EQ(posts, 1);
    posts = 0;
  }
  ASSERT_TRUE(m_holder.consumeCraftBillingMaterial(3, &failed));
  EXPECT_TRUE(failed) << "a failed post: 1";
  EXPECT_FALSE(pendingPaidItemConsumption().pending);
  status = 0;
  ASSERT_TRUE(m_holder.consumeCraftBillingMaterial(3, &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(posts, 2);
  EXPECT_TRUE(pendingPaidItemConsumption().pending);
  EXPECT_EQ(pendingPaidItemConsumption().number, 7222);
  EXPECT_EQ(pendingPaidItemConsumption().uniqueNumber, paid.uniqueNumber);
  ASSERT_TRUE(m_holder.consumeEnhanceBillingMaterial(1, &failed));
  EXPECT_TRUE(failed) << "another consumption is pending: 4, nothing posted";
  EXPECT_EQ(posts, 2);
  finishPaidItemConsumption();

  ITEM_DATA key;
  initItemDataAs(&key, 105, 7500, 1, false);
  EXPECT_EQ(consumePaidItem(&key), kPaidConsumeNotHeld) << "unknown number";
  initItemDataAs(&key, 105, 7216, 1, false);
  EXPECT_EQ(consumePaidItem(&key), kPaidConsumeNotHeld) << "known but not held";
}

// ------------------------------------------------------------- craft skills

std::vector<std::string> g_reports;
void keepReport(const char* line) { g_reports.emplace_back(line); }

TEST(CraftSkillTest, ThresholdCurveIncludingLevelZero) {
  struct Case {
    uint8_t level;
    float offset, exponent;
    int32_t want;
  };
  const auto expect = [](int32_t level, float offset, float exponent) {
    const float v = std::pow(static_cast<float>(level - 1) / 255.0f, exponent) * (65536.0f - offset) + 1.0f;
    return static_cast<int32_t>(std::round(v));
  };
  const Case cases[] = {
      {1, 10.0f, 2.0f, 1},
      {2, 0.0f, 1.0f, 258},                  // 1/255 x 65536 + 1 = 258.0
      {26, 100.0f, 1.5f, expect(26, 100.0f, 1.5f)},
      {50, 10.0f, 2.0f, expect(50, 10.0f, 2.0f)},
      {200, 10.0f, 2.0f, expect(50, 10.0f, 2.0f)}, // capped at 50
      {0, 10.0f, 2.0f, expect(0, 10.0f, 2.0f)},    // integer exponent: defined
      {0, 10.0f, 1.5f, INT32_MIN},                 // NaN converts as x86 does
  };
  for (const Case& c : cases)
    EXPECT_EQ(calcCraftSkillExp(c.level, c.offset, c.exponent), c.want) << int(c.level) << " " << c.exponent;
}

TEST(CraftSkillTest, EntriesFlagAndByteAssignment) {
  CraftSkillEntry entries[kCraftSkillCount] = {};
  bindCraftSkills(entries);
  entries[2].level = 49;
  entries[3].level = 50;
  setCraftSkillExp(2, 1234);
  setCraftSkillExp(3, 1234);
  setCraftSkillExp(6, 99);
  EXPECT_EQ(entries[2].experience, 1234u);
  EXPECT_EQ(entries[3].experience, 0u) << "level 50 and up keeps no experience";
  EXPECT_EQ(getCraftSkillLevel(3), 50);
  EXPECT_EQ(getCraftSkillLevel(6), 0);

  g_reports.clear();
  setLimitReportSink(keepReport);
  setCraftSkillFlag(1);
  EXPECT_EQ(entries[0].spare[0], 1);
  setCraftSkillFlag(0);
  setCraftSkillFlag(7);
  EXPECT_EQ(getCraftSkillFlag(), 1);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find(") 0=7 > [0:1]\n"), std::string::npos) << g_reports[0];
  EXPECT_EQ(g_reports[0].rfind("LimitValueOver(0x", 0), 0u);

  struct Case {
    float value;
    uint8_t stored;
    const char* report; // null: none
  };
  const Case cases[] = {{12.9f, 12, nullptr},      {255.0f, 255, nullptr},      {-0.5f, 0, "=-0.500 < [0:255]"},
                        {300.0f, 255, "=300.000 > [0:255]"}, {std::numeric_limits<float>::quiet_NaN(), 0, nullptr}};
  for (const Case& c : cases) {
    g_reports.clear();
    uint8_t field = 9;
    assignLimitedU8FromFloat(&field, c.value);
    EXPECT_EQ(field, c.stored) << c.value;
    ASSERT_EQ(g_reports.size(), c.report != nullptr ? 1u : 0u) << c.value;
    if (c.report != nullptr) {
      EXPECT_NE(g_reports[0].find(std::string(") 9") + c.report), std::string::npos) << g_reports[0];
    }
  }
  setLimitReportSink(nullptr);
  bindCraftSkills(nullptr);

  char line[128];
  const int32_t n = formatLimitValueOverU8U8(line, 3, 200, 100, 0, 0x1234, '>');
  EXPECT_STREQ(line, "LimitValueOver(0x0000000000001234) 3=200 > [0:100]\n");
  EXPECT_EQ(n, static_cast<int32_t>(std::strlen(line)));
}

TEST(CraftSkillTest, ScriptVariable42IsCapped) {
  resetScriptGlobalsForTest();
  setScriptVar(42, 99990);
  EXPECT_EQ(setScriptVar42Capped(99990 + 20), 99990);
  EXPECT_EQ(getScriptVar(42), 99999);
  setScriptVar42Capped(5);
  EXPECT_EQ(getScriptVar(42), 5);
  resetScriptGlobalsForTest();
}

} // namespace
