#include "game/character/chr_equip_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/character/chr_party.h"
#include "game/character/testsupport/chr_growth_fixture.h"
#include "system/time/sys_rand.h"

namespace {

using W = GrowthWorld;

constexpr uint32_t own(uint16_t charaId) { return static_cast<uint32_t>(charaId) << 16; }

TEST(ChrEquipBitTest, EveryCharacterWithPersonalEquipmentHasOneBit) {
  struct Case {
    int32_t charaId;
    uint32_t bit;
    bool word2;
  } cases[] = {
      {1, 0x20, false},         {7, 0x800, false},       {8, 0x4000000, false}, {9, 0, false},
      {10, 0x8000000, false},   {11, 0x1000, false},     {17, 0x40000, false},  {18, 0, false},
      {20, 0x80000, false},     {40, 0x10000000, false}, {50, 0x100000, false}, {55, 0x2000000, false},
      {60, 0x20000000, false},  {62, 0x80000000, false}, {63, 0x1, true},       {67, 0x10, true},
      {80, 0x20, true},         {81, 0, false},          {0, 0, false},         {-5, 0, false},
  };
  for (const Case& c : cases) {
    bool word2 = !c.word2;
    EXPECT_EQ(getChrEquipBit(&word2, c.charaId - 1), c.bit) << c.charaId;
    EXPECT_EQ(word2, c.word2) << c.charaId;
  }
  // Every bit of the two words belongs to one character at most.
  uint32_t seen1 = 0, seen2 = 0;
  for (int32_t id = 1; id <= 80; ++id) {
    bool word2 = false;
    const uint32_t bit = getChrEquipBit(&word2, id - 1);
    uint32_t& seen = word2 ? seen2 : seen1;
    EXPECT_EQ(seen & bit, 0u) << id;
    seen |= bit;
  }
  EXPECT_EQ(seen1 & 0x1Fu, 0u);
}

class EquipRulesTest : public ::testing::Test {
protected:
  GrowthWorld w;
};

TEST_F(EquipRulesTest, EquipperMasksAndExclusivity) {
  struct Case {
    uint16_t charaId;
    uint8_t category;
    uint16_t number;
    bool canEquip;
    bool exclusive;
  } cases[] = {
      {W::kHero, W::kSword, 1, true, false},    {W::kHero, W::kSword, 2, false, false},
      {W::kFriend, W::kSword, 2, true, true},   {W::kFriend, W::kSword, 1, true, false},
      {W::kNoBit, W::kSword, 1, false, false},  {W::kNoBit, W::kSword, 2, false, false},
      {W::kFriend, W::kPotion, 5, false, false}, // not equipment
      {W::kFriend, W::kSword, 9, false, false},  // no master record
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canChrEquipItem(c.charaId, c.category, c.number), c.canEquip) << c.charaId << " " << c.number;
    ITEM_DATA item;
    initItemDataAs(&item, c.category, c.number, 1, false);
    EXPECT_EQ(isItemExclusiveToChr(&item, c.charaId), c.exclusive) << c.charaId << " " << c.number;
  }
  // A character without a bit matches only empty masks.
  ITEM_FIX_DATA empty{};
  EXPECT_TRUE(isFixDataExclusiveToChr(W::kNoBit, &empty));
  empty.flags = 0x1F; // item flag bits, not characters
  EXPECT_TRUE(isFixDataExclusiveToChr(W::kNoBit, &empty));
  EXPECT_FALSE(isFixDataExclusiveToChr(W::kHero, &empty));
  empty.flags2 = 0x20;
  EXPECT_TRUE(isFixDataExclusiveToChr(80, &empty));
  EXPECT_FALSE(isItemExclusiveToChr(nullptr, W::kFriend));
}

TEST_F(EquipRulesTest, WeaponStyleFromTheHeldWeapons) {
  struct Case {
    const char* what;
    uint16_t charaId;
    uint8_t mainCategory; // 0: empty
    uint8_t offCategory;
    int32_t style;
  } cases[] = {
      {"two type-1 weapons", W::kHero, W::kSword, W::kSword, 35},
      {"unarmed allowed (type 1)", W::kHero, 0, 0, 20},
      {"unarmed, not allowed", W::kFriend, 0, 0, 0},
      {"main hand", W::kFriend, W::kAxe, 0, 2},
      {"off hand", W::kFriend, 0, W::kAxe, 2},
      {"kind 3 with the style-40 byte", W::kBeast, 0, 0, 40},
      {"kind 3 without it", W::kCompanion, 0, 0, 0},
      {"kind 3 armed", W::kBeast, W::kAxe, 0, 2},
  };
  for (const Case& c : cases) {
    resetOwnedItems();
    CHR_PROGRESS_DATA& r = w.progress(c.charaId);
    for (uint32_t& uid : r.equipment)
      uid = 0;
    if (c.mainCategory != 0)
      r.equipment[0] = w.own(c.mainCategory, 1)->uniqueNumber;
    if (c.offCategory != 0)
      r.equipment[1] = w.own(c.offCategory, c.offCategory == W::kSword ? 4 : 1)->uniqueNumber;
    EXPECT_EQ(getChrWeaponStyle(c.charaId, false), c.style) << c.what;
  }
  // A party member may fight unarmed.
  addPartyMember(W::kFriend);
  for (uint32_t& uid : w.progress(W::kFriend).equipment)
    uid = 0;
  EXPECT_EQ(getChrWeaponStyle(W::kFriend, false), 20);
}

TEST_F(EquipRulesTest, WeaponStyleWithoutRecordsComesFromTheGrowthWeapons) {
  ASSERT_EQ(getChrProgressData(W::kGuest), nullptr);
  EXPECT_EQ(getChrWeaponStyle(W::kGuest, false), 0);
  w.setGrowth({GrowthEntry(own(W::kGuest), 3).item(0, W::kAxe, 1).item(1, W::kAxe, 1)});
  EXPECT_EQ(getChrWeaponStyle(W::kGuest, false), 2);
}

TEST_F(EquipRulesTest, SlotItemsAndWeaponPairs) {
  ITEM_DATA slots[8];
  initItemArray8(slots);
  ITEM_DATA sword;
  initItemDataAs(&sword, W::kSword, 4, 1, true);
  EXPECT_TRUE(setChrEquipSlotItem(slots, 7, &sword));
  EXPECT_EQ(slots[7].uniqueNumber, sword.uniqueNumber);
  EXPECT_TRUE(setChrEquipSlotItem(slots, 7, nullptr));
  EXPECT_EQ(slots[7].category, 0);
  EXPECT_FALSE(setChrEquipSlotItem(slots, 8, &sword));
  EXPECT_FALSE(setChrEquipSlotItem(slots, -1, &sword));

  struct Case {
    uint8_t category0;
    int16_t number0;
    uint8_t category1;
    int16_t number1;
    bool stored;
    int32_t slot0, slot1; // categories afterwards
  } cases[] = {
      {W::kSword, 4, W::kAxe, 1, true, W::kSword, W::kAxe},
      {W::kGear, 1, W::kAxe, 1, true, 0, W::kAxe}, // 45 is no weapon
      {W::kSword, -1, 99, 1, false, 0, 0},
      {0, 0, W::kSword, 1, true, 0, W::kSword},
  };
  for (const Case& c : cases) {
    uint8_t pairs[16] = {};
    pairs[0] = c.category0;
    std::memcpy(pairs + 2, &c.number0, 2);
    pairs[8] = c.category1;
    std::memcpy(pairs + 10, &c.number1, 2);
    initItemArray8(slots);
    EXPECT_EQ(setChrEquipWeaponPair(slots, pairs, CRandRef{}), c.stored);
    EXPECT_EQ(slots[0].category, c.slot0);
    EXPECT_EQ(slots[1].category, c.slot1);
    if (c.slot0 != 0) {
      EXPECT_NE(slots[0].uniqueNumber, 0u);
    }
  }
}

TEST_F(EquipRulesTest, BuiltEquipmentPrefersOwnedItemsThenGrowthThenThePair) {
  w.setGrowth({GrowthEntry(own(W::kFriend), 3).item(0, W::kAxe, 1).item(3, W::kRing, 2)});
  ITEM_DATA out[8];
  uint32_t uids[8] = {};
  const uint32_t ring = w.own(W::kRing, 1)->uniqueNumber;
  uids[3] = ring;
  uint8_t pairs[16] = {W::kSword, 0, 4, 0};
  // Owned items, style not checked.
  EXPECT_TRUE(buildChrEquipment(out, uids, 8, W::kFriend, 1, false, false, CRandRef{}, true, pairs));
  EXPECT_EQ(out[3].uniqueNumber, ring);
  EXPECT_EQ(out[0].category, 0);
  // Checked style 0 (unarmed, not allowed): the growth items, created.
  EXPECT_TRUE(buildChrEquipment(out, uids, 8, W::kFriend, 1, true, false, CRandRef{}, true, pairs));
  EXPECT_EQ(out[0].category, W::kAxe);
  EXPECT_NE(out[0].uniqueNumber, 0u);
  EXPECT_EQ(out[3].number, 2);
  // Too few numbers and no growth entry: the weapon pair.
  w.setGrowth({});
  EXPECT_TRUE(buildChrEquipment(out, uids, 7, W::kFriend, 1, true, false, CRandRef{}, true, pairs));
  EXPECT_EQ(out[0].category, W::kSword);
  EXPECT_EQ(out[3].category, 0);
}

TEST_F(EquipRulesTest, InitialItems) {
  w.setGrowth({GrowthEntry(own(W::kHero), 3)
                   .item(0, W::kSword, 4)
                   .item(1, W::kKey, 3)
                   .item(2, W::kPotion, 5)
                   .item(3, W::kRing, 1)
                   .item(4, W::kRing, 2)});
  CHR_PROGRESS_DATA& r = w.progress(W::kHero);
  const uint32_t kept = w.equipNew(W::kHero, 3, W::kRing, 2);
  ITEM_DATA* potions = w.own(W::kPotion, 5, 8);
  ASSERT_NE(potions, nullptr);
  itemLinkLog().calls.clear();
  EXPECT_TRUE(equipChrInitialItems(&r));
  EXPECT_EQ(w.held(W::kHero, 0)->number, 4);
  EXPECT_TRUE(getKeyItemBit(W::kKey, 3)); // key items set their bit only
  EXPECT_EQ(r.equipment[1], 0u);
  EXPECT_EQ(w.bagCount(W::kPotion, 5), 9); // merged, not equipped
  EXPECT_EQ(r.equipment[2], 0u);
  EXPECT_EQ(r.equipment[3], kept); // an owned item keeps its slot
  EXPECT_EQ(w.held(W::kHero, 4)->number, 2);
  EXPECT_EQ(itemLinkLog().of("unlockCostume").size(), 1u); // the sword's costume
  // Stackables stop at their maximum.
  r.equipment[2] = 0;
  EXPECT_TRUE(equipChrInitialItems(&r));
  EXPECT_EQ(w.bagCount(W::kPotion, 5), 9);
  // Nothing named: nothing to do.
  EXPECT_FALSE(equipChrInitialItems(&w.progress(W::kFriend)));
  EXPECT_FALSE(equipChrInitialItems(nullptr));
}

TEST_F(EquipRulesTest, InitialItemsStopAtFourThousandBagItems) {
  w.setGrowth({GrowthEntry(own(W::kHero), 3).item(0, W::kSword, 4).item(2, W::kPotion, 5)});
  const uint32_t kept = w.equipNew(W::kHero, 1, W::kAxe, 1);
  ITEM_DATA* bag = ownedItemStores().mainBag;
  for (int32_t i = 1; i < kMainBagCapacity; ++i)
    initItemDataAs(&bag[i], W::kRing, 1, 1, false);
  CHR_PROGRESS_DATA& r = w.progress(W::kHero);
  EXPECT_TRUE(equipChrInitialItems(&r));
  EXPECT_EQ(r.equipment[0], 0u);
  EXPECT_EQ(r.equipment[1], kept);
  EXPECT_EQ(r.equipment[2], 0u);
  EXPECT_EQ(w.bagCount(W::kPotion, 5), 0);
  EXPECT_EQ(countItemsInArray(bag, kMainBagSlots, false), kMainBagCapacity);
}

TEST_F(EquipRulesTest, CostumeValidation) {
  setScriptFlag(1200, true);
  w.setCostumes({
      costumeRecord(0, 1200, 10, 0, 0),          // unlocked
      costumeRecord(W::kFriend, 1201, 11, 0, 0), // locked
      costumeRecord(0, 1099, 12, 0, 0),          // flag outside the ranges: never matches
      costumeRecord(0, 2400, 13, 0, 4),          // flag beyond 2303 counts as unset
      costumeRecord(W::kHero, 1201, 14, 0, 0),   // another character's
      costumeRecord(0, 1201, 15, 0, 0, 7),       // another body type
      costumeRecord(0, 1201, 20, 2, 3),          // weapon costume of style 2
      costumeRecord(0, 1201, 21, 9, 3),          // of style 9
  });
  struct Case {
    const char* what;
    int16_t kind0;
    int16_t kind4;
    uint16_t slotA;
    bool keepUnlocked;
    int16_t kind0After;
    int16_t kind4After;
    uint16_t slotAAfter;
  } cases[] = {
      {"unlocked kept", 10, -1, 0xFFFF, true, 10, -1, 0xFFFF},
      {"unlocked cleared without keep", 10, -1, 0xFFFF, false, -1, -1, 0xFFFF},
      {"locked cleared", 11, -1, 0xFFFF, true, -1, -1, 0xFFFF},
      {"flag 1099 never cleared", 12, -1, 0xFFFF, false, 12, -1, 0xFFFF},
      {"kind 4, high flag", -1, 13, 0xFFFF, true, -1, -1, 0xFFFF},
      {"other character's entry", 14, -1, 0xFFFF, false, 14, -1, 0xFFFF},
      {"other body type", 15, -1, 0xFFFF, false, 15, -1, 0xFFFF},
      {"weapon costume of the style", -1, -1, 20 | (3 << 10), true, -1, -1, 0xFFFF},
      {"weapon costume of another style", -1, -1, 21, true, -1, -1, 21},
  };
  const uint32_t axe = w.equipNew(W::kFriend, 0, W::kAxe, 1); // style 2
  (void)axe;
  for (const Case& c : cases) {
    CHR_PROGRESS_DATA& r = w.progress(W::kFriend);
    r.costumeKind0 = c.kind0;
    r.costumeKind4 = c.kind4;
    r.costumeSlotA = c.slotA;
    validateChrCostumes(W::kFriend, c.keepUnlocked);
    EXPECT_EQ(r.costumeKind0, c.kind0After) << c.what;
    EXPECT_EQ(r.costumeKind4, c.kind4After) << c.what;
    EXPECT_EQ(r.costumeSlotA, c.slotAAfter) << c.what;
  }
}

TEST_F(EquipRulesTest, LeavingCharactersHandTheirGearBack) {
  // Chara 5 wears a shared sword, a ring in slot 3 and gear in slot 2; its
  // own sword and gear wait in the bag.
  const uint32_t sharedSword = w.equipNew(W::kFriend, 0, W::kSword, 1);
  const uint32_t ring = w.equipNew(W::kFriend, 3, W::kRing, 1);
  w.equipNew(W::kFriend, 2, W::kGear, 1);
  const uint32_t ownSword = w.own(W::kSword, 2)->uniqueNumber;
  const uint32_t ownGear = w.own(W::kGear, 2)->uniqueNumber;
  returnChrItemsOnLeave(W::kFriend);
  // The shared sword goes back; the own sword takes category 1's slot (1).
  const CHR_PROGRESS_DATA& r = w.progress(W::kFriend);
  EXPECT_EQ(r.equipment[0], 0u);
  EXPECT_EQ(r.equipment[1], ownSword);
  EXPECT_EQ(r.equipment[2], ownGear);
  EXPECT_EQ(r.equipment[3], 0u);
  EXPECT_EQ(w.bagCount(W::kSword, 1), 1);
  EXPECT_EQ(w.bagCount(W::kRing, 1), 1);
  const std::vector<GeneralWindowShow> shown = shownGeneralWindows();
  ASSERT_EQ(shown.size(), 4u); // the leave notice, then sword, gear and ring
  for (const GeneralWindowShow& s : shown) {
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.layer, kGeneralWindowLayer);
    EXPECT_EQ(s.titleMessageId, kReturnNoticeTitle);
  }
  (void)sharedSword;
  (void)ring;
}

TEST_F(EquipRulesTest, AnItemThePartyCannotTakeBackStaysWithTheCharacter) {
  const uint32_t ring = w.equipNew(W::kFriend, 3, W::kRing, 1);
  ITEM_DATA* bag = ownedItemStores().mainBag;
  for (int32_t i = 1; i < kMainBagCapacity; ++i)
    initItemDataAs(&bag[i], W::kRing, 2, 1, true);
  ITEM_DATA* held = findOwnedItem(ring, kFindEquipment, false);
  ASSERT_NE(canAddOwnedItem(held, 1), kCanAddOk);
  returnChrItemWithNotice(W::kFriend, held, false);
  EXPECT_EQ(w.progress(W::kFriend).equipment[3], ring);
  // Unequipped first, it stays in the bag but leaves the slot.
  returnChrItemWithNotice(W::kFriend, findOwnedItem(ring, kFindEquipment, false), true);
  EXPECT_EQ(w.progress(W::kFriend).equipment[3], 0u);
  EXPECT_NE(findOwnedItem(ring, kFindEquipment, false), nullptr);
  EXPECT_EQ(shownGeneralWindows().size(), 2u); // the notice shows either way
}

TEST_F(EquipRulesTest, MainCharacterAndOutsidersKeepTheirGear) {
  for (uint16_t id : {W::kHero, W::kCompanion}) {
    const uint32_t ring = w.equipNew(id, 3, W::kRing, 1);
    returnChrItemsOnLeave(id);
    EXPECT_EQ(w.progress(id).equipment[3], ring) << id;
  }
  EXPECT_TRUE(shownGeneralWindows().empty());
}

TEST_F(EquipRulesTest, GeneralWindowStates) {
  CGeneralWindow window;
  for (uint8_t state = 0; state < 9; ++state) {
    window.state = state;
    EXPECT_EQ(isGeneralWindowClosed(&window), state < 2 || state == 7) << int(state);
  }
}

} // namespace
