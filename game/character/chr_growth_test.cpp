#include "game/character/chr_growth.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/character/chr_party.h"
#include "game/character/chr_save_dummy.h"
#include "game/character/testsupport/chr_growth_fixture.h"
#include "game/online/coop_host_copy.h"

namespace {

using W = GrowthWorld;

constexpr uint32_t own(uint16_t charaId) { return static_cast<uint32_t>(charaId) << 16; }

// ---- findGrowthRange ------------------------------------------------------------

std::vector<CHR_GROWTH_DATA> tableOfKeys(const std::vector<uint32_t>& keys) {
  std::vector<CHR_GROWTH_DATA> table(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    table[i].key = keys[i];
  return table;
}

TEST(GrowthRangeTest, FindsTheFirstEntryAndCountOfAKey) {
  const std::vector<CHR_GROWTH_DATA> table = tableOfKeys({0x100, own(1), own(1), own(5), own(5), own(5)});
  struct Case {
    uint32_t key;
    int32_t count;
    int32_t first;
    int32_t n;
  } cases[] = {
      {0x100, 6, 0, 1},   {own(1), 6, 1, 2}, {own(5), 6, 3, 3}, {own(2), 6, -1, 0}, // between keys
      {0x50, 6, -1, 0},   {own(6), 6, -1, 0},                                      // outside the table
      {own(5), 4, 3, 1},  {0x100, 0, -1, 0}, {0x100, -3, -1, 0},                  // the count bounds the search
  };
  for (const Case& c : cases) {
    int32_t n = -7;
    EXPECT_EQ(findGrowthRange(table.data(), c.key, c.count, &n), c.first) << std::hex << c.key << " " << c.count;
    EXPECT_EQ(n, c.n) << std::hex << c.key;
  }
  EXPECT_EQ(findGrowthRange(nullptr, own(1), 6, nullptr), -1);
}

TEST(GrowthRangeTest, AgreesWithALinearScanOnRandomTables) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> keys(1 + rng() % 12);
    for (uint32_t& k : keys)
      k = rng() % 6;
    std::sort(keys.begin(), keys.end());
    const std::vector<CHR_GROWTH_DATA> table = tableOfKeys(keys);
    for (uint32_t key = 0; key <= 6; ++key) {
      int32_t first = -1, n = 0;
      for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
          first = first < 0 ? static_cast<int32_t>(i) : first;
          ++n;
        }
      int32_t got = 0;
      ASSERT_EQ(findGrowthRange(table.data(), key, static_cast<int32_t>(keys.size()), &got), first) << seed;
      ASSERT_EQ(got, n) << seed;
    }
  }
}

// ---- Entry conditions and searches ------------------------------------------------

class GrowthTest : public ::testing::Test {
protected:
  GrowthWorld w;
};

TEST_F(GrowthTest, EntryConditions) {
  setEventConditionCheck([](const uint8_t* block) { return block[0] == 0; });
  setScriptVar(5, 4);
  setChrSide(W::kNoBit, 2); // chara 9 stands off the party's side (1)
  struct Case {
    const char* what;
    GrowthEntry entry;
    uint16_t charaId;
    int32_t level;
    bool met;
  } cases[] = {
      {"type 0 ignores everything", GrowthEntry(0, 0).flags(0x20).var(2, 5, -1), W::kFriend, 1, true},
      {"flag 0x20", GrowthEntry(0).flags(0x20), W::kFriend, 1, false},
      {"level below the minimum", GrowthEntry(0).flags(0x01).minimumLevel(10), W::kFriend, 9, false},
      {"level at the minimum", GrowthEntry(0).flags(0x01).minimumLevel(10), W::kFriend, 10, true},
      {"minimum level without flag 0x01", GrowthEntry(0).minimumLevel(10), W::kFriend, 1, true},
      {"{-1, -1} never rejects", GrowthEntry(0).var(2, -1, -1), W::kFriend, 1, true},
      {"{5, -1} rejects 4", GrowthEntry(0).var(2, 5, -1), W::kFriend, 1, false},
      {"{4, 4} takes 4", GrowthEntry(0).var(2, 4, 4), W::kFriend, 1, true},
      {"{-1, 3} rejects 4", GrowthEntry(0).var(2, -1, 3), W::kFriend, 1, false},
      {"variable 1 unset reads 0", GrowthEntry(0).var(0, 1, -1), W::kFriend, 1, false},
      {"condition block fails", GrowthEntry(0).condition(1), W::kFriend, 1, false},
      {"flag 0x08", GrowthEntry(0).flags(0x08), W::kFriend, 1, false},
      {"0x02 on the party's side", GrowthEntry(0).flags(0x02), W::kFriend, 1, true},
      {"0x02 off the party's side", GrowthEntry(0).flags(0x02), W::kNoBit, 1, false},
      {"0x04 on the party's side", GrowthEntry(0).flags(0x04), W::kFriend, 1, false},
      {"0x04 off the party's side", GrowthEntry(0).flags(0x04), W::kNoBit, 1, true},
      {"0x02 and 0x04 on", GrowthEntry(0).flags(0x06), W::kFriend, 1, false},
      {"0x02 and 0x04 off", GrowthEntry(0).flags(0x06), W::kNoBit, 1, false},
  };
  for (const Case& c : cases) {
    const auto* entry = reinterpret_cast<const CHR_GROWTH_DATA*>(c.entry.record().bytes().data());
    EXPECT_EQ(isChrGrowthEntryMet(entry, c.charaId, c.level, false), c.met) << c.what;
  }
}

TEST_F(GrowthTest, ScriptVariablesOfAGuestComeFromTheHost) {
  CoopHostCopy host;
  host.scriptGlobals[8] = 7;
  CoopSessionState guest;
  guest.inSession = true;
  guest.isHost = false;
  guest.hostCopy = &host;
  CoopGuestScope scope(guest);
  setScriptVar(8, 1);
  const GrowthEntry e = GrowthEntry(0).var(3, 5, -1);
  EXPECT_TRUE(isChrGrowthEntryMet(reinterpret_cast<const CHR_GROWTH_DATA*>(e.record().bytes().data()), W::kFriend,
                                  1, false));
}

// The levels at 88 identify the entries the searches return (0: none).
int32_t foundLevel(uint16_t charaId, int32_t mode, int32_t level = -1, int32_t items = 5, bool activeOnly = false) {
  const CHR_GROWTH_DATA* e = findChrGrowthEntry(charaId, mode, level, items, activeOnly, false);
  return e != nullptr ? e->level : 0;
}

TEST_F(GrowthTest, OwnEntriesHideGenericOnesAndTheLastMatchingEntryWins) {
  // Chara 30 is of kind 3 (generic key 0x300); chara 120 too.
  w.setGrowth({
      GrowthEntry(0x300).level(3),
      GrowthEntry(own(W::kBeast)).level(11),
      GrowthEntry(own(W::kBeast)).level(12),
      GrowthEntry(own(W::kBeast)).level(13).var(1, 1, -1), // fails: variable 2 is 0
  });
  EXPECT_EQ(foundLevel(W::kBeast, 0), 12);
  EXPECT_EQ(foundLevel(W::kCompanion, 0), 3);
  EXPECT_EQ(getChrGrowthKey(W::kBeast, false, false), 0x300u);
  setScriptVar(2, 1);
  EXPECT_EQ(foundLevel(W::kBeast, 0), 13);
  // Own entries hide generic ones even when none of them matches.
  w.setGrowth({GrowthEntry(0x300).level(3), GrowthEntry(own(W::kBeast)).level(13).var(1, 1, 1)});
  setScriptVar(2, 0);
  EXPECT_EQ(foundLevel(W::kBeast, 0), 0);
}

TEST_F(GrowthTest, SearchModesFilterEntries) {
  struct Case {
    const char* what;
    GrowthEntry entry;
    int32_t mode;
    int32_t items;
    bool activeOnly;
    bool found;
  } cases[] = {
      {"mode 0 takes type 1", GrowthEntry(own(W::kBeast), 1).level(5), 0, 0, false, true},
      {"mode 0 skips type 2", GrowthEntry(own(W::kBeast), 2).level(5), 0, 0, false, false},
      {"mode 0 skips type 3", GrowthEntry(own(W::kBeast), 3).level(5), 0, 0, false, false},
      {"mode 0 skips a negative level", GrowthEntry(own(W::kBeast), 1).level(-1), 0, 0, false, false},
      {"active-only skips type 0", GrowthEntry(own(W::kBeast), 0).level(5), 0, 0, true, false},
      {"type 0 without active-only", GrowthEntry(own(W::kBeast), 0).level(5), 0, 0, false, true},
      {"mode 1 needs the value at 90", GrowthEntry(own(W::kBeast), 1).level(5), 1, 0, false, false},
      {"mode 1 with the value", GrowthEntry(own(W::kBeast), 1).level(5).modeOne(1), 1, 0, false, true},
      {"mode 2 skips type 1", GrowthEntry(own(W::kBeast), 1).level(5).appearance(1, -1, -1), 2, 0, false, false},
      {"mode 2 skips all -1", GrowthEntry(own(W::kBeast), 3).level(5), 2, 0, false, false},
      {"mode 2 with a value", GrowthEntry(own(W::kBeast), 3).level(5).appearance(-1, -1, 4), 2, 0, false, true},
      {"mode 3 skips type 2", GrowthEntry(own(W::kBeast), 2).level(5).item(0, W::kSword, 1), 3, 5, false, false},
      {"mode 3 needs a known item", GrowthEntry(own(W::kBeast), 3).level(5).item(0, 99, 1), 3, 5, false, false},
      {"mode 3 with an item", GrowthEntry(own(W::kBeast), 3).level(5).item(4, W::kRing, 1), 3, 5, false, true},
      {"mode 3 looks at the first n", GrowthEntry(own(W::kBeast), 3).level(5).item(4, W::kRing, 1), 3, 4, false,
       false},
      {"mode 4 skips type 1", GrowthEntry(own(W::kBeast), 1).level(5).item(0, W::kSword, 1), 4, 2, false, false},
      {"mode 4 with a weapon", GrowthEntry(own(W::kBeast), 2).level(5).item(1, W::kSword, 1), 4, 2, false, true},
      {"mode 4 looks at two", GrowthEntry(own(W::kBeast), 2).level(5).item(2, W::kSword, 1), 4, 5, false, false},
      {"unknown mode", GrowthEntry(own(W::kBeast), 1).level(5), 5, 0, false, false},
  };
  for (const Case& c : cases) {
    w.setGrowth({c.entry});
    EXPECT_EQ(foundLevel(W::kBeast, c.mode, -1, c.items, c.activeOnly), c.found ? 5 : 0) << c.what;
  }
}

TEST_F(GrowthTest, NothingIsFoundWithoutTheTable) {
  EXPECT_EQ(foundLevel(W::kBeast, 0), 0);
  EXPECT_FALSE(applyChrGrowthAppearance(W::kBeast, true));
  EXPECT_FALSE(updateChrEquipmentFromGrowth(W::kBeast));
  ITEM_DATA items[2];
  EXPECT_EQ(getChrGrowthWeapons(items, W::kBeast, -1), 0);
}

TEST_F(GrowthTest, GrowthItemsAndWeaponsAreDataItems) {
  w.setGrowth({GrowthEntry(own(W::kBeast), 3).item(0, W::kSword, 4).item(1, -1, 0).item(2, W::kGear, 12000),
               GrowthEntry(own(W::kBeast), 2).item(0, W::kAxe, 1).item(1, W::kSword, 1)});
  ITEM_DATA items[8];
  const CHR_GROWTH_DATA* entry = nullptr;
  ASSERT_EQ(getChrGrowthItems(items, 8, W::kBeast, -1, &entry, false, false), 5);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->type, 3);
  EXPECT_EQ(items[0].category, W::kSword);
  EXPECT_EQ(items[0].number, 4);
  EXPECT_EQ(items[0].uniqueNumber, 0u);
  EXPECT_EQ(items[1].category, 255); // category -1
  EXPECT_EQ(items[2].number, 10000);
  EXPECT_EQ(getChrGrowthItems(items, 2, W::kBeast, -1, nullptr, false, false), 2);
  ASSERT_EQ(getChrGrowthWeapons(items, W::kBeast, -1), 2);
  EXPECT_EQ(items[0].category, W::kAxe);
  EXPECT_EQ(items[1].category, W::kSword);
}

// ---- Appearance ---------------------------------------------------------------------

TEST_F(GrowthTest, AppearanceValuesAreStoredWithTheirSpecialMeanings) {
  struct Case {
    int16_t c, a, b;
    int16_t old228;
    int16_t want230, want224, want226;
    bool changed;
  } cases[] = {
      {7, 8, 9, 7, 7, 8, 9, true},     // A and B were -1
      {-2, -2, -2, -1, -1, -1, -1, false},
      {-3, -3, -3, -1, -1, -3, -3, true}, // -3 stays in A and B, C takes -1
      {-1, 4, -1, 5, 50, 4, -1, true},   // C untouched (50 kept); the old 228 (5) against C (-1)
      {-1, -1, 6, -1, 50, -1, 6, true},
  };
  for (const Case& c : cases) {
    CHR_PROGRESS_DATA& r = w.progress(W::kBeast);
    r.appearanceC = 50;
    r.appearanceA = r.appearanceB = -1;
    r.costumeKind0 = c.old228;
    w.setGrowth({GrowthEntry(own(W::kBeast), 3).appearance(c.c, c.a, c.b)});
    itemLinkLog().calls.clear();
    EXPECT_EQ(applyChrGrowthAppearance(W::kBeast, false), c.changed) << c.c << " " << c.a << " " << c.b;
    EXPECT_EQ(r.appearanceC, c.want230);
    EXPECT_EQ(r.appearanceA, c.want224);
    EXPECT_EQ(r.appearanceB, c.want226);
    const int32_t unlocks = (c.c != -1) + (c.a != -1) + (c.b != -1);
    EXPECT_EQ(static_cast<int32_t>(itemLinkLog().of("unlockCostume").size()), unlocks);
  }
}

TEST_F(GrowthTest, AppearanceOfAnUnconditionalEntryNeedsForce) {
  w.setGrowth({GrowthEntry(own(W::kBeast), 0).appearance(7, -1, -1),
               GrowthEntry(own(W::kBeast), 1).appearance(9, -1, -1)}); // type 1 is passed over
  EXPECT_FALSE(applyChrGrowthAppearance(W::kBeast, false));
  EXPECT_EQ(w.progress(W::kBeast).appearanceC, -1);
  EXPECT_TRUE(applyChrGrowthAppearance(W::kBeast, true));
  EXPECT_EQ(w.progress(W::kBeast).appearanceC, 7);
  EXPECT_FALSE(applyChrGrowthAppearance(10000, true));
}

TEST_F(GrowthTest, BatchOperationsRaiseLevelsAndRefreshSpawnedCharacters) {
  static std::vector<uint16_t> refreshed;
  refreshed.clear();
  ChrGrowthLinks links;
  links.isFieldPlay = [] { return true; };
  links.refreshSpawnedAppearance = [](uint16_t id) { refreshed.push_back(id); };
  setChrGrowthLinks(links);
  w.progress(W::kBeast).tracks[0].level = 20;
  w.progress(W::kCompanion).tracks[0].level = 20;
  w.setGrowth({GrowthEntry(0x300, 1).level(15), GrowthEntry(0x300, 3).appearance(4, -1, -1),
               GrowthEntry(own(W::kBeast), 1).level(15).flags(0x40)});
  applyGrowthToAllChrs();
  EXPECT_EQ(w.progress(W::kBeast).tracks[0].level, 15);     // forced down
  EXPECT_EQ(w.progress(W::kCompanion).tracks[0].level, 20); // not forced
  applyGrowthAppearanceToAllChrs();
  EXPECT_EQ(refreshed, std::vector<uint16_t>{W::kCompanion});
  EXPECT_EQ(w.progress(W::kCompanion).appearanceC, 4);
}

TEST_F(GrowthTest, RecordInitialisationAppliesAppearanceAndLevel) {
  w.setGrowth({GrowthEntry(own(W::kBeast), 0).level(8).appearance(6, -1, -1)});
  rebuildChrRecords(W::kBeast);
  EXPECT_EQ(w.progress(W::kBeast).tracks[0].level, 8);
  EXPECT_EQ(w.progress(W::kBeast).appearanceC, 6);
}

// ---- Equipment from growth ------------------------------------------------------

TEST_F(GrowthTest, EquipmentFollowsTheEntry) {
  struct Case {
    const char* what;
    uint16_t charaId;
    int32_t slot;
    uint8_t heldCategory; // 0: nothing held
    uint16_t heldNumber;
    int16_t wantCategory;
    uint16_t wantNumber;
    bool changed;
    int32_t heldAfter; // item number in the slot afterwards, 0 empty
    bool sameUid;      // the held instance kept its unique number
  } cases[] = {
      {"same item unchanged", W::kHero, 0, W::kSword, 4, W::kSword, 4, false, 4, true},
      {"category 255 unequips", W::kHero, 3, W::kRing, 1, -1, 0, true, 0, false},
      {"nothing held, 255 does nothing", W::kHero, 3, 0, 0, -1, 0, false, 0, false},
      {"exclusive replaced in place", W::kFriend, 0, W::kSword, 2, W::kSword, 3, true, 3, true},
      {"party member refuses a shared item", W::kFriend, 0, W::kSword, 2, W::kSword, 4, false, 2, true},
      {"hero gets a created item", W::kHero, 4, 0, 0, W::kRing, 2, true, 2, false},
      {"companion's item replaced in place", W::kCompanion, 2, W::kGear, 1, W::kRing, 1, true, 1, true},
  };
  for (const Case& c : cases) {
    resetOwnedItems();
    CHR_PROGRESS_DATA& r = w.progress(c.charaId);
    for (uint32_t& uid : r.equipment)
      uid = 0;
    // An anchor slot holds what the entry names there, so that the entry
    // always names a known item; the other slots name an unknown one.
    const int32_t anchor = c.slot == 4 ? 3 : 4;
    w.equipNew(c.charaId, anchor, W::kRing, 1);
    const uint32_t uid = c.heldCategory != 0 ? w.equipNew(c.charaId, c.slot, c.heldCategory, c.heldNumber) : 0;
    GrowthEntry entry(own(c.charaId), 3);
    for (int32_t k = 0; k < 5; ++k)
      entry.item(k, 99, 1);
    entry.item(anchor, W::kRing, 1);
    entry.item(c.slot, c.wantCategory == -1 ? 255 : c.wantCategory, c.wantNumber);
    w.setGrowth({entry});
    EXPECT_EQ(updateChrEquipmentFromGrowth(c.charaId), c.changed) << c.what;
    const ITEM_DATA* held = w.held(c.charaId, c.slot);
    EXPECT_EQ(held != nullptr ? held->number : 0, c.heldAfter) << c.what;
    if (c.sameUid) {
      EXPECT_EQ(r.equipment[c.slot], uid) << c.what;
    }
    EXPECT_EQ(w.held(c.charaId, anchor)->number, 1) << c.what;
  }
}

TEST_F(GrowthTest, EquipmentTakesTheBagItemForTheSlot) {
  // Chara 5 holds a shared sword; its exclusive sword waits in the bag and
  // is turned into the entry's sword 3 and equipped.
  w.equipNew(W::kFriend, 0, W::kSword, 1);
  ITEM_DATA* bagged = w.own(W::kSword, 2);
  const uint32_t baggedUid = bagged->uniqueNumber;
  w.setGrowth({GrowthEntry(own(W::kFriend), 3).item(0, W::kSword, 3)});
  EXPECT_TRUE(updateChrEquipmentFromGrowth(W::kFriend));
  EXPECT_EQ(w.progress(W::kFriend).equipment[0], baggedUid);
  EXPECT_EQ(w.held(W::kFriend, 0)->number, 3);
}

TEST_F(GrowthTest, TheMainCharacterTakesALooseMatchFromAnotherCharacter) {
  const uint32_t uid = w.equipNew(W::kCompanion, 3, W::kRing, 2);
  w.setGrowth({GrowthEntry(own(W::kHero), 3).item(3, W::kRing, 2)});
  EXPECT_TRUE(updateChrEquipmentFromGrowth(W::kHero));
  EXPECT_EQ(w.progress(W::kHero).equipment[3], uid);
  EXPECT_EQ(w.progress(W::kCompanion).equipment[3], 0u);
  EXPECT_EQ(w.bagCount(W::kRing, 2), 1); // nothing created
  // Another character leaves the slot rather than take it.
  const uint32_t worn = w.equipNew(W::kHero, 4, W::kRing, 1);
  w.setGrowth({GrowthEntry(own(W::kCompanion), 3).item(4, W::kRing, 1)});
  EXPECT_FALSE(updateChrEquipmentFromGrowth(W::kCompanion));
  EXPECT_EQ(w.progress(W::kCompanion).equipment[4], 0u);
  EXPECT_EQ(w.progress(W::kHero).equipment[4], worn);
}

TEST_F(GrowthTest, TheProgressFlagAppliesTheEntryOnce) {
  w.setGrowth({GrowthEntry(own(W::kHero), 3).item(0, W::kSword, 4).progressFlag(700)});
  EXPECT_TRUE(updateChrEquipmentFromGrowth(W::kHero));
  EXPECT_TRUE(getScriptFlag(700));
  w.progress(W::kHero).equipment[0] = 0;
  EXPECT_FALSE(updateChrEquipmentFromGrowth(W::kHero));
  EXPECT_EQ(w.progress(W::kHero).equipment[0], 0u);
}

TEST_F(GrowthTest, AGuestMarksTheEntryInTheHostsFlags) {
  CoopHostCopy host;
  CoopSessionState guest;
  guest.inSession = true;
  guest.isHost = false;
  guest.hostCopy = &host;
  CoopGuestScope scope(guest);
  w.setGrowth({GrowthEntry(own(W::kHero), 3).item(0, W::kSword, 4).progressFlag(700)});
  EXPECT_TRUE(updateChrEquipmentFromGrowth(W::kHero));
  EXPECT_TRUE(hostScriptFlag(700));
  EXPECT_FALSE(getScriptFlag(700));
  w.progress(W::kHero).equipment[0] = 0;
  EXPECT_FALSE(updateChrEquipmentFromGrowth(W::kHero));
}

TEST_F(GrowthTest, TheSourceItemIsUsedUpAndTheMaterialMovesIntoTheBag) {
  const uint32_t source = w.equipNew(W::kHero, 1, W::kSword, 1);
  ITEM_DATA material;
  initItemDataAs(&material, W::kRing, 1, 1, true);
  ASSERT_TRUE(addToOverflow(&material, 1));
  w.setGrowth({GrowthEntry(own(W::kHero), 3).item(1, W::kAxe, 1).source(W::kSword, 1).material(W::kRing, 1)});
  EXPECT_TRUE(updateChrEquipmentFromGrowth(W::kHero));
  EXPECT_EQ(findOwnedItem(source, kFindEverywhere, false), nullptr);
  EXPECT_EQ(w.held(W::kHero, 1)->category, W::kAxe);
  EXPECT_EQ(w.bagCount(W::kRing, 1), 1);
  EXPECT_EQ(countOverflowItems(), 0);
}

TEST_F(GrowthTest, WeaponStyleChangeIsReported) {
  static int32_t changes = 0;
  changes = 0;
  ChrGrowthLinks links;
  links.onWeaponStyleChanged = [](uint16_t) { ++changes; };
  setChrGrowthLinks(links);
  w.setGrowth({GrowthEntry(own(W::kHero), 3).item(0, W::kAxe, 1)});
  EXPECT_TRUE(updateChrEquipmentFromGrowth(W::kHero));
  EXPECT_EQ(changes, 1);
}

TEST_F(GrowthTest, OtherPlayersCompanionsAreLeftAlone) {
  getChrPersonalExData(W::kCompanion)->setUserId(77);
  w.setGrowth({GrowthEntry(own(W::kCompanion), 3).item(0, W::kAxe, 1)});
  EXPECT_FALSE(updateChrEquipmentFromGrowth(W::kCompanion));
}

} // namespace
