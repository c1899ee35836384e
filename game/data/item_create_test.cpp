#include "game/data/item_create.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/data/sys_data_loader.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/math/vec_math.h"
#include "system/testsupport/offs3_builder.h"
#include "system/time/sys_rand.h"

namespace {

// A master record written at the documented offsets.
class Fix {
public:
  Fix(uint16_t category, uint16_t number) : m_record(212) { m_record.u16(0, number).u16(2, category); }
  Fix& words(int32_t at, int16_t minimum, int16_t maximum) {
    m_record.i16(static_cast<std::size_t>(at), minimum).i16(static_cast<std::size_t>(at) + 2, maximum);
    return *this;
  }
  Fix& bytes(int32_t at, int8_t minimum, int8_t maximum) {
    m_record.i8(static_cast<std::size_t>(at), minimum).i8(static_cast<std::size_t>(at) + 1, maximum);
    return *this;
  }
  Fix& i16(int32_t at, int16_t v) { m_record.i16(static_cast<std::size_t>(at), v); return *this; }
  Fix& i8(int32_t at, int8_t v) { m_record.i8(static_cast<std::size_t>(at), v); return *this; }
  Fix& ability(int32_t slot, float chance, uint32_t id) {
    const std::size_t at = slot == 0 ? 144 : 152;
    m_record.f32(at, chance).u32(at + 4, id);
    return *this;
  }
  Fix& socketChances(float one, float two) { m_record.f32(196, one).f32(200, two); return *this; }
  Fix& socketEntry(int32_t socket, float chance, uint16_t minimum, uint16_t maximum) {
    const std::size_t at = socket == 0 ? 160 : 168;
    m_record.f32(at, chance).u16(at + 4, minimum).u16(at + 6, maximum);
    return *this;
  }
  Fix& flags(uint32_t f) { m_record.u32(204, f); return *this; }
  Fix& flags2(uint32_t f) { m_record.u32(208, f); return *this; }
  const LeRecord& record() const { return m_record; }

private:
  LeRecord m_record;
};

// The word ranges of every ranged word parameter, by parameter.
struct WordRange {
  int32_t param;
  int32_t offset;
};
const WordRange kWordRanges[] = {{29, 104}, {30, 108}, {31, 112}, {34, 48}, {35, 52}, {36, 90}, {37, 94},
                                 {38, 60},  {39, 64},  {40, 68},  {41, 72}, {42, 76}, {43, 80}, {44, 84}};
const WordRange kByteRanges[] = {{0, 56}, {1, 58}, {2, 100}, {3, 98}, {4, 102}, {5, 88}};
const int32_t kCopiedBytes[23] = {116, 117, 118, 119, 120, 130, 125, 126, 127, 128, 121, 122,
                                  123, 124, 129, 131, 132, 133, 134, 135, 136, 137, 138};

int32_t wordOf(const ITEM_DATA& item, int32_t param) { return param == 29 ? item.level : item.values16[param - 30]; }

// A weapon record (category 3) whose ranges are all distinct: word range of
// parameter p is {p, 10 p}, byte range of parameter p is {-p - 1, 3 p + 2}.
Fix rangedWeapon(uint16_t number) {
  Fix fix(3, number);
  for (const WordRange& r : kWordRanges)
    fix.words(r.offset, static_cast<int16_t>(r.param), static_cast<int16_t>(10 * r.param));
  for (const WordRange& r : kByteRanges)
    fix.bytes(r.offset, static_cast<int8_t>(-r.param - 1), static_cast<int8_t>(3 * r.param + 2));
  for (int32_t i = 0; i < 23; ++i)
    fix.i8(kCopiedBytes[i], static_cast<int8_t>(i + 6));
  fix.i16(38, 300).i16(40, 400).i16(22, 77);
  fix.i8(33, 9);
  return fix;
}

// Category bounds record (132 bytes) at its documented offsets.
LeRecord categoryRecord(uint16_t category) { return LeRecord(132).u16(0, category); }

std::vector<uint8_t> table9(const std::vector<Fix>& fixes, const std::vector<LeRecord>& categories) {
  std::vector<LeRecord> records;
  for (const Fix& f : fixes)
    records.push_back(f.record());
  return Offs3Builder(kOffs3Plain, false).add(leConcat(records)).add(leConcat(categories)).add({}).build();
}

// Enhancement limits: plus 0-9, factor 150 (words 32-35: 200) from plus 9.
std::vector<uint8_t> table114() {
  std::vector<LeRecord> records;
  for (int32_t plus = 0; plus < 10; ++plus) {
    const float other = plus == 9 ? 150.0f : 100.0f;
    const float word = plus == 9 ? 200.0f : 100.0f;
    records.push_back(LeRecord(12).f32(4, word).f32(8, other));
  }
  return leConcat(records);
}

class ItemCreateTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    m_chrParam.assign(700, 0);
    setItemParamConstants(m_chrParam.data());
  }
  void TearDown() override {
    setItemParamConstants(nullptr);
    setLimitReportSink(nullptr);
    resetItemLinks();
    shutdownSysTables();
    buildItemCategoryRegistry();
    GameDataTest::TearDown();
  }
  void load(const std::vector<Fix>& fixes, const std::vector<LeRecord>& categories = {},
            std::vector<uint8_t> difficulty = {}) {
    SysPackWriter pack = SysPackWriter::sysPack();
    pack.set(9, table9(fixes, categories)).set(114, table114());
    if (!difficulty.empty())
      pack.set(kDifficultyTable, std::move(difficulty));
    ASSERT_TRUE(m_data.write("/sys/sys", pack.build()));
    ASSERT_EQ(loadSysData(), kSysTableReady);
    ASSERT_TRUE(buildItemCategoryRegistry());
    resetItemLinks();
    bindOwnedItemStores(OwnedItemStores{});
    resetOwnedItems();
  }
  void setFactors(float item, float proficiency) {
    std::memcpy(m_chrParam.data() + 436, &item, 4);
    std::memcpy(m_chrParam.data() + 440, &proficiency, 4);
  }

  std::vector<uint8_t> m_chrParam;
};

// ---------------------------------------------------------------- creation

TEST_F(ItemCreateTest, FixedModesTakeMaximaMinimaOrMiddles) {
  load({rangedWeapon(804)});
  sysRand rand(0);
  const CRandRef random{&rand};
  struct Case {
    int32_t mode;
    const char* name;
  };
  for (const Case& c : {Case{kItemCreateMaximum, "max"}, Case{kItemCreateMinimum, "min"},
                        Case{kItemCreateMiddle, "mid"}, Case{kItemCreateMiddlePlain, "mid plain"}}) {
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, random, 3, 804, c.mode, 0, 0, nullptr, 1, nullptr)) << c.name;
    for (const WordRange& r : kWordRanges) {
      const int32_t lo = r.param, hi = 10 * r.param;
      const int32_t want = c.mode == kItemCreateMaximum ? hi : c.mode == kItemCreateMinimum ? lo : (lo + hi) / 2;
      EXPECT_EQ(wordOf(item, r.param), want) << c.name << " param " << r.param;
    }
    for (const WordRange& r : kByteRanges) {
      const int32_t lo = -r.param - 1, hi = 3 * r.param + 2;
      const int32_t want = c.mode == kItemCreateMaximum ? hi : c.mode == kItemCreateMinimum ? lo : (lo + hi) / 2;
      EXPECT_EQ(item.values8[r.param], want) << c.name << " byte " << r.param;
    }
  }
  EXPECT_EQ(rand.counter, 0u) << "fixed modes draw nothing without sockets";
}

TEST_F(ItemCreateTest, CopiedParametersComeFromTheirOffsetsInEveryMode) {
  load({rangedWeapon(804)});
  sysRand rand(5);
  for (int32_t mode = 0; mode <= 5; ++mode) {
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, mode, 0, 0, nullptr, 1, nullptr));
    EXPECT_EQ(item.values16[2], 300) << mode;
    EXPECT_EQ(item.values16[3], 400) << mode;
    for (int32_t p = 6; p <= 28; ++p)
      EXPECT_EQ(item.values8[p], p) << "mode " << mode << " byte " << p;
    EXPECT_EQ(item.appearanceId, 77);
    EXPECT_EQ(item.extra, 9);
    EXPECT_NE(item.uniqueNumber, 0u);
    EXPECT_EQ(item.category, 3);
    EXPECT_EQ(item.number, 804);
  }
}

TEST_F(ItemCreateTest, RandomRangesDrawOncePerRangeWithinTheRaisedLowerEnd) {
  // {5, 5} is always 5 and takes no draw.
  load({rangedWeapon(804).words(108, 5, 5).bytes(56, 5, 5), Fix(3, 805).words(108, 10, 20)});
  for (int32_t mode = 0; mode <= 5; ++mode) {
    sysRand rand(100);
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, mode, 0, 0, nullptr, 1, nullptr));
    EXPECT_EQ(item.values16[0], 5) << mode;
    EXPECT_EQ(item.values8[0], 5) << mode;
    if (mode <= 1) {
      EXPECT_EQ(rand.counter, 100u + 18u) << "13 word and 5 byte ranges draw once each";
    }
  }

  // Draws stay inside [lower end, maximum].
  for (uint32_t seed = 0; seed < 50; ++seed) {
    sysRand rand(seed * 7919u);
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, kItemCreateRandomPlain, 0, 0, nullptr, 1,
                                      nullptr));
    for (const WordRange& r : kWordRanges) {
      if (r.param == 30)
        continue;
      EXPECT_GE(wordOf(item, r.param), r.param);
      EXPECT_LE(wordOf(item, r.param), 10 * r.param);
    }
  }

  // Raise 100 and a minimum bonus past the range both give every maximum.
  const float4 fullLuck{100.0f, 0.0f, 0.0f, 0.0f};
  const float4 moreThanFull{250.0f, 0.0f, 0.0f, 0.0f};
  struct Case {
    const float4* luck;
    int32_t minimumBonus;
  };
  for (const Case& c : {Case{&fullLuck, 0}, Case{&moreThanFull, 0}, Case{nullptr, 1000}}) {
    sysRand rand(1);
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, kItemCreateRandom, c.minimumBonus, 0, c.luck,
                                      1, nullptr));
    for (const WordRange& r : kWordRanges) {
      if (r.param != 30) {
        EXPECT_EQ(wordOf(item, r.param), 10 * r.param) << r.param;
      }
    }
    for (const WordRange& r : kByteRanges) {
      if (r.param != 0) {
        EXPECT_EQ(item.values8[r.param], 3 * r.param + 2) << r.param;
      }
    }
    EXPECT_EQ(rand.counter, 1u) << "no draw once the lower end reaches the maximum";
  }

  // Raise 50 of {10, 20} after a minimum bonus of 2: lower end 12 + 50 * 8 / 100 = 16.
  const float4 halfLuck{50.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t seed = 0; seed < 40; ++seed) {
    sysRand rand(seed);
    sysRand expected(seed);
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 805, kItemCreateRandom, 2, 0, &halfLuck, 1,
                                      nullptr));
    EXPECT_EQ(item.values16[0], expected.getInt(16, 20)) << seed;
  }
}

TEST_F(ItemCreateTest, AbilitiesByMode) {
  load({rangedWeapon(804).ability(0, 100.0f, 7).ability(1, 50.0f, 9), rangedWeapon(1804).ability(0, 99.0f, 0)});
  struct Case {
    int32_t mode;
    uint16_t slot0, slot1;
    bool granted;
  };
  const Case cases[] = {
      {kItemCreateMaximum, 7, 9, true}, {kItemCreateMinimum, 7, 0, true},      {kItemCreateMiddle, 7, 0, true},
      {kItemCreateMiddlePlain, 0, 0, false}, {kItemCreateRandomPlain, 0, 0, false},
  };
  for (const Case& c : cases) {
    sysRand rand(3);
    ITEM_DATA item{};
    bool granted = true;
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, c.mode, 0, 0, nullptr, 1, &granted));
    EXPECT_EQ(item.abilitySlot[0], c.slot0) << c.mode;
    EXPECT_EQ(item.abilitySlot[1], c.slot1) << c.mode;
    EXPECT_EQ(granted, c.granted) << c.mode;
  }
  // Mode 0: a chance of 99 or more (after bonuses) grants without a draw;
  // otherwise one draw 0-99 against the chance.
  {
    sysRand rand(0);
    ITEM_DATA item{};
    bool granted = false;
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, kItemCreateRandom, 0, 49, nullptr, 1, &granted));
    EXPECT_EQ(item.abilitySlot[1], 9);
    EXPECT_TRUE(granted);
    EXPECT_EQ(rand.counter, 20u) << "ranges only";
  }
  int32_t grants = 0;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    sysRand rand(seed * 31u);
    sysRand replay(seed * 31u + 20u);
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, kItemCreateRandom, 0, 0, nullptr, 1, nullptr));
    EXPECT_EQ(item.abilitySlot[0], 7);
    const bool expect = replay.getInt(0, 99) <= 50;
    EXPECT_EQ(item.abilitySlot[1] == 9, expect) << seed;
    EXPECT_EQ(rand.counter, seed * 31u + 21u);
    grants += expect ? 1 : 0;
  }
  EXPECT_GT(grants, 60);
  EXPECT_LT(grants, 140);
  // Luck's y bonus counts for slot 0, z for slot 1.
  {
    const float4 luck{0.0f, 0.0f, 49.0f, 0.0f};
    sysRand rand(0);
    ITEM_DATA item{};
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 804, kItemCreateRandom, 0, 0, &luck, 1, nullptr));
    EXPECT_EQ(item.abilitySlot[1], 9);
  }
  // An id of 0 is never granted, whatever its chance.
  for (int32_t mode = 0; mode <= 5; ++mode) {
    sysRand rand(0);
    ITEM_DATA item{};
    bool granted = true;
    ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 1804, mode, 0, 0, nullptr, 1, &granted));
    EXPECT_EQ(item.abilitySlot[0], 0);
    EXPECT_FALSE(granted);
  }
}

TEST_F(ItemCreateTest, SocketCountsAndSocketItems) {
  load({
      Fix(3, 5).socketChances(100.0f, 100.0f),  // not category 52: no sockets stored
      Fix(52, 1).socketChances(0.0f, 100.0f),   // never a socket
      Fix(52, 2).socketChances(100.0f, 0.0f),   // always one
      Fix(52, 3).socketChances(1.0f, 100.0f),   // always two
      Fix(52, 4).socketChances(100.0f, 100.0f).socketEntry(0, 100.0f, 3, 3).socketEntry(1, 100.0f, 0, 5),
  });
  struct Case {
    int32_t category, number, sockets;
  };
  for (const Case& c : {Case{52, 1, 0}, Case{52, 2, 1}, Case{52, 3, 2}, Case{3, 5, 0}}) {
    for (int32_t mode = 0; mode <= 5; ++mode) {
      sysRand rand(17);
      ITEM_DATA item{};
      ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, c.category, c.number, mode, 0, 0, nullptr, 1,
                                        nullptr));
      EXPECT_EQ(getItemSocketCount(&item), c.sockets) << c.number << " mode " << mode;
      EXPECT_EQ(rand.counter, c.number == 1 ? 17u : 18u) << "one draw when the one-socket chance is above 0";
    }
  }
  // Mode 0 fills the sockets: an entry with minimum 0 stays empty.
  sysRand rand(0);
  ITEM_DATA item{};
  ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 52, 4, kItemCreateRandom, 0, 0, nullptr, 1, nullptr));
  EXPECT_EQ(item.sockets[0], 3);
  EXPECT_EQ(item.sockets[1], -1);
  // Other modes leave them empty.
  ASSERT_TRUE(createItemDataFromFix(&item, CRandRef{&rand}, 52, 4, kItemCreateRandomPlain, 0, 0, nullptr, 1, nullptr));
  EXPECT_EQ(item.sockets[0], -1);
}

TEST_F(ItemCreateTest, UnknownRecordsCreateNothing) {
  load({rangedWeapon(804)});
  sysRand rand(0);
  ITEM_DATA item{};
  item.number = 55;
  bool granted = true;
  EXPECT_FALSE(createItemDataFromFix(&item, CRandRef{&rand}, 3, 805, 0, 0, 0, nullptr, 1, &granted));
  EXPECT_FALSE(granted);
  EXPECT_EQ(item.number, 55) << "untouched";
  EXPECT_FALSE(createItemDataFromFix(nullptr, CRandRef{&rand}, 3, 804, 0, 0, 0, nullptr, 1, nullptr));
  EXPECT_EQ(rand.counter, 0u);
}

TEST_F(ItemCreateTest, ClampToRecordBringsBackEndItemsIntoRange) {
  load({rangedWeapon(804).ability(0, 99.5f, 7).ability(1, 10.0f, 9).socketChances(1.0f, 0.0f),
        Fix(52, 1).socketChances(50.0f, 100.0f), Fix(52, 2).socketChances(60.0f, 50.0f)});
  ITEM_DATA item{};
  initItemDataAs(&item, 3, 804, 1, false);
  item.level = 1000;           // range {29, 290}
  item.values16[4] = -5;       // parameter 34, range {34, 340}
  item.values16[2] = 1000;     // parameter 32: [300, 650]
  item.values16[3] = 10;       // parameter 33: [400, 850]
  item.values8[1] = 100;       // byte range {-2, 5}
  item.values8[10] = 99;       // copied byte 10
  item.abilitySlot[0] = 0;
  item.abilitySlot[1] = 1234;  // kept: chance below 99
  clampItemToRecord(&item);
  EXPECT_EQ(item.level, 290);
  EXPECT_EQ(item.values16[4], 34);
  EXPECT_EQ(item.values16[2], 650);
  EXPECT_EQ(item.values16[3], 400);
  EXPECT_EQ(item.values8[1], 5);
  EXPECT_EQ(item.values8[10], 10);
  EXPECT_EQ(item.appearanceId, 77);
  EXPECT_EQ(item.abilitySlot[0], 7);
  EXPECT_EQ(item.abilitySlot[1], 1234);

  ITEM_DATA gem{};
  initItemDataAs(&gem, 52, 1, 1, false);
  setItemSocketCount(&gem, 1);
  gem.sockets[0] = 4;
  clampItemToRecord(&gem);
  EXPECT_EQ(getItemSocketCount(&gem), 2) << "two guaranteed";

  initItemDataAs(&gem, 52, 2, 1, false);
  setItemSocketCount(&gem, 2);
  gem.sockets[0] = 4;
  gem.sockets[1] = 5;
  clampItemToRecord(&gem);
  EXPECT_EQ(getItemSocketCount(&gem), 1) << "one guaranteed (60 + 50)";
  EXPECT_EQ(gem.sockets[0], 4);
  EXPECT_EQ(gem.sockets[1], -1) << "sockets at and above the new count emptied";

  ITEM_DATA unknown{};
  initItemDataAs(&unknown, 3, 999, 1, false);
  unknown.level = 1000;
  clampItemToRecord(&unknown);
  EXPECT_EQ(unknown.level, 1000);
}

// ---------------------------------------------------------------- parameters

TEST_F(ItemCreateTest, ParameterReadsApplyFactorsAndTheEnhancementLimit) {
  load({rangedWeapon(804), Fix(100, 1)});
  setFactors(2.0f, 0.5f);
  struct Case {
    const char* name;
    int32_t index;
    int32_t raw;
    uint8_t plus;
    uint8_t flags;
    uint16_t proficiency, owner;
    int32_t chara;
    int32_t want;
  };
  const Case cases[] = {
      {"byte 90 at +9, factor 150 -> 135 -> 127", 0, 90, 9, 0, 0, 0, 0, 127},
      {"word 90 at +9, factor 150", 30, 90, 9, 0, 0, 0, 0, 135},
      {"word 32 at +9 uses the other factor (200)", 32, 90, 9, 0, 0, 0, 0, 180},
      {"+5 unscaled", 0, 90, 5, 0, 0, 0, 0, 90},
      {"+6 factor 100: value + 0.9001 truncated", 30, 90, 6, 0, 0, 0, 0, 90},
      {"plus past the table: factor 100", 30, 90, 12, 0, 0, 0, 0, 90},
      {"negative word at +9", 30, -90, 9, 0, 0, 0, 0, -134},
      {"word clamp at +9", 31, 30000, 9, 0, 0, 0, 0, 32767},
      {"item factor for flag bit 1", 30, 21, 0, kItemDataGlobalFactor, 0, 0, 0, 42},
      {"proficiency of the owner", 30, 100, 0, 0, 10000, 5, 5, 150},
      {"half proficiency", 30, 100, 0, 0, 5000, 5, 5, 125},
      {"another character's proficiency", 30, 100, 0, 0, 10000, 5, 6, 100},
      {"no owner", 30, 100, 0, 0, 10000, 0, 0, 100},
      {"level x 100, unclamped at +9", 29, 500, 9, 0, 0, 0, 0, 75000},
      {"index 45", 45, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ITEM_DATA item{};
    initItemDataAs(&item, 3, 804, 1, false);
    item.plus = c.plus;
    item.flags = static_cast<uint8_t>(item.flags | c.flags);
    item.proficiency = c.proficiency;
    item.owner = c.owner;
    if (c.index < 29)
      item.values8[c.index] = static_cast<int8_t>(c.raw);
    else if (c.index == 29)
      item.level = static_cast<int16_t>(c.raw);
    else if (c.index < 45)
      item.values16[c.index - 30] = static_cast<int16_t>(c.raw);
    EXPECT_EQ(getItemDataParam(&item, c.index, c.chara), c.want) << c.name;
  }
  // Plus values count only on weapons and categories 45 and 52.
  ITEM_DATA herb{};
  initItemDataAs(&herb, 100, 1, 1, false);
  herb.plus = 9;
  herb.values16[0] = 90;
  EXPECT_EQ(getItemDataParam(&herb, 30, 0), 90);
  // Without the constants both factors are 0: flag bit 1 reads 0.
  setItemParamConstants(nullptr);
  ITEM_DATA flagged{};
  initItemDataAs(&flagged, 3, 804, 1, false);
  flagged.flags = static_cast<uint8_t>(flagged.flags | kItemDataGlobalFactor);
  flagged.values16[0] = 50;
  EXPECT_EQ(getItemDataParam(&flagged, 30, 0), 0);
  EXPECT_EQ(getItemDataParam(nullptr, 30, 0), 0);
}

TEST_F(ItemCreateTest, CategoryGettersClampIntoTheirBoundPairs) {
  // Bounds of category 3, some pairs stored high-first.
  LeRecord bounds = categoryRecord(3);
  bounds.u16(4, 500).u16(6, 100)      // 32: [100, 500]
      .i16(20, -10).i16(22, 10)       // 34
      .i16(62, 0).i16(64, 250)        // 36 (hundredths)
      .i16(76, 1).i16(78, 5)          // level 1..5 x 100
      .i16(80, 0).i16(82, 60)         // 30 and 31
      .i16(56, 40).i16(58, 20)        // 44: [20, 40]
      .i8(28, -5).i8(29, 5)           // 0
      .i8(84, 0).i8(85, 50)           // 6
      .i8(86, 0).i8(87, 10)           // 7
      .i8(96, 0).i8(97, 20)           // 16
      .i8(100, 0).i8(101, 3)          // 18
      .i8(112, 0).i8(113, 9)          // 20
      .i8(128, -3).i8(129, -1);       // 28
  load({rangedWeapon(804), rangedWeapon(1804), Fix(100, 1), Fix(120, 1)}, {bounds, categoryRecord(100)});

  ITEM_DATA item{};
  initItemDataAs(&item, 3, 804, 1, false);
  item.values16[2] = 900;   // 32
  item.values16[4] = -70;   // 34
  item.values16[6] = 999;   // 36
  item.level = 9;           // level
  item.values16[0] = 70;    // 30
  item.values16[1] = 30;    // 31
  item.values16[14] = 10;   // 44
  item.values8[0] = 100;    // 0
  item.values8[6] = 0;      // 6
  item.values8[7] = 40;     // 7
  item.values8[16] = 15;    // 16
  item.values8[18] = 15;    // 18
  item.values8[20] = 4;     // 20
  item.values8[28] = 7;     // 28
  item.values8[12] = 6;     // 12 (pair 0..0 in this record)
  EXPECT_EQ(getItemWordParam32(&item, 0), 500);
  EXPECT_EQ(getItemWordParam34(&item, 0), -10);
  EXPECT_FLOAT_EQ(getItemParam36Rate(&item, 0), 2.5f);
  EXPECT_EQ(getItemLevelParam(&item, 0), 500);
  EXPECT_EQ(getItemWordParam30(&item, 0), 60);
  EXPECT_EQ(getItemWordParam31(&item, 0), 30);
  EXPECT_EQ(getItemWordParam44(&item, 0), 20);
  EXPECT_EQ(getItemByteParam0(&item, 0), 5);
  EXPECT_EQ(getItemByteParam7(&item, 0), 10);
  EXPECT_EQ(getItemByteParam16Sum(&item, 1, 0), 15 + 3);
  EXPECT_EQ(getItemByteParam16Sum(&item, 5, 0), 15);
  EXPECT_EQ(getItemByteParam20Row(&item, 0, 0), 4);
  EXPECT_EQ(getItemByteParam20Row(&item, 8, 0), -1);
  EXPECT_EQ(getItemByteParam20Row(&item, 9, 0), 0);
  EXPECT_EQ(getItemByteParam12(&item, 0), 0);
  // Parameters 7-9 give parameter 6's value when that is not 0.
  item.values8[6] = 30;
  EXPECT_EQ(getItemByteParam7(&item, 0), 30);
  EXPECT_EQ(getItemByteParam8(&item, 0), 30);

  // Without a category record the values come through as read.
  ITEM_DATA plain{};
  initItemDataAs(&plain, 3, 1804, 1, false);
  ITEM_DATA unlisted = plain;
  unlisted.category = 120;
  unlisted.number = 1;
  // Category 120 is not equipment: every getter answers 0.
  unlisted.values16[2] = 900;
  EXPECT_EQ(getItemWordParam32(&unlisted, 0), 0);
  ITEM_DATA herb{};
  initItemDataAs(&herb, 100, 1, 1, false);
  herb.values8[0] = 9;
  EXPECT_EQ(getItemByteParam0(&herb, 0), 0);
  EXPECT_EQ(getItemByteParam0(nullptr, 0), 0);
}

TEST_F(ItemCreateTest, GettersWithoutCategoryRecordAddRawValues) {
  load({rangedWeapon(804)});
  ITEM_DATA item{};
  initItemDataAs(&item, 3, 804, 1, false);
  item.values16[2] = 900;
  item.values8[12] = 60;
  item.values8[15] = 70;
  EXPECT_EQ(getItemWordParam32(&item, 0), 900);
  EXPECT_EQ(getItemByteParam12Sum(&item, 2, 0), 130);
  EXPECT_EQ(getItemLevelParam(&item, 0), 0);
}

// ---------------------------------------------------------------- enhancement

TEST_F(ItemCreateTest, EnhanceFromMovesRangedValuesToTheSameRelativePlace) {
  Fix old = Fix(3, 804).words(104, 10, 20).words(112, 0, 100).words(60, 7, 7).words(64, 1, 3).bytes(56, 0, 10);
  old.words(48, 1, 5);
  Fix next = Fix(3, 1804).words(104, 100, 200).words(112, 0, 50).words(60, 0, 70).words(64, 0, 0).bytes(56, 0, 20);
  next.words(48, 1, 9).i16(22, 88);
  load({old, next});

  ITEM_DATA item{};
  initItemDataAs(&item, 3, 804, 1, false);
  item.level = 15;                 // halfway -> 150
  item.values16[1] = 33;           // 31: 33 of 0..100 -> 16.5 -> 16
  item.values16[8] = 7;            // 38: single value -> next's value
  item.values16[9] = 2;            // 39: new range 0 -> stays
  item.values8[0] = 5;             // byte 0: halfway -> 10
  item.values16[0] = 123;          // 30 keeps
  item.values16[4] = 3;            // 34: 3 of 1..5 -> 1 + 0.5 * 8 = 5
  ITEM_DATA fresh{};
  initItemDataAs(&fresh, 3, 1804, 1, false);
  fresh.values16[8] = 61;
  fresh.values16[2] = 500;         // 32
  fresh.values16[3] = 501;         // 33
  fresh.values16[5] = 502;         // 35
  fresh.values16[0] = 999;         // 30 (not taken)
  fresh.values8[6] = 16;
  fresh.values8[28] = 28;
  item.plus = 0;
  ASSERT_TRUE(item.enhanceFrom(fresh));
  EXPECT_EQ(item.level, 150);
  EXPECT_EQ(item.values16[1], 16);
  EXPECT_EQ(item.values16[8], 61);
  EXPECT_EQ(item.values16[9], 2);
  EXPECT_EQ(item.values8[0], 10);
  EXPECT_EQ(item.values16[0], 123);
  EXPECT_EQ(item.values16[4], 5);
  EXPECT_EQ(item.values16[2], 500);
  EXPECT_EQ(item.values16[3], 501);
  EXPECT_EQ(item.values16[5], 502);
  EXPECT_EQ(item.values8[6], 16);
  EXPECT_EQ(item.values8[28], 28);
  EXPECT_EQ(item.appearanceId, 88);
  EXPECT_EQ(item.number, 1804) << "below +5 the number rises by 1000";
  EXPECT_EQ(item.plus, 1);

  // A single-valued old range with next's value 0 keeps the current one.
  ITEM_DATA again{};
  initItemDataAs(&again, 3, 804, 1, false);
  again.values16[8] = 7;
  fresh.values16[8] = 0;
  ASSERT_TRUE(again.enhanceFrom(fresh));
  EXPECT_EQ(again.values16[8], 7);

  // Unknown records: nothing changes.
  ITEM_DATA lost{};
  initItemDataAs(&lost, 3, 999, 1, false);
  EXPECT_FALSE(lost.enhanceFrom(fresh));
  EXPECT_EQ(lost.number, 999);
}

TEST_F(ItemCreateTest, EnhanceFromRaisesThePlusValue) {
  load({Fix(3, 804), Fix(3, 1804), Fix(3, 9804)});
  ITEM_DATA next{};
  initItemDataAs(&next, 3, 1804, 1, false);
  struct Case {
    int16_t number;
    uint8_t plus;
    int16_t wantNumber;
    uint8_t wantPlus;
  };
  for (const Case& c : {Case{804, 0, 1804, 1}, Case{9804, 4, 10000, 10}, Case{804, 5, 804, 6},
                        Case{804, 98, 804, 99}, Case{804, 99, 804, 99}, Case{804, 200, 804, 99}}) {
    ITEM_DATA item{};
    initItemDataAs(&item, 3, 804, 1, false);
    item.number = c.number;
    item.plus = c.plus;
    ASSERT_TRUE(item.enhanceFrom(next)) << c.number << " +" << int(c.plus);
    EXPECT_EQ(item.number, c.wantNumber) << c.number << " +" << int(c.plus);
    EXPECT_EQ(item.plus, c.wantPlus) << c.number << " +" << int(c.plus);
  }
}

TEST_F(ItemCreateTest, EnhanceFromMaySocketAGem) {
  load({Fix(52, 1), Fix(52, 1001).socketChances(30.0f, 0.0f), Fix(52, 2001).socketChances(0.0f, 5.0f)});
  // No shared generator here: the draw is 0.
  ASSERT_EQ(CRandMT::registered(0), nullptr);
  ITEM_DATA next{};
  initItemDataAs(&next, 52, 1001, 1, false);
  ITEM_DATA gem{};
  initItemDataAs(&gem, 52, 1, 1, false);
  ASSERT_TRUE(gem.enhanceFrom(next));
  EXPECT_EQ(getItemSocketCount(&gem), 1);
  initItemDataAs(&next, 52, 2001, 1, false);
  ASSERT_TRUE(gem.enhanceFrom(next));
  EXPECT_EQ(getItemSocketCount(&gem), 2);
}

TEST_F(ItemCreateTest, MaterialRules) {
  const uint32_t bothBits = kItemFlagMaterialA | kItemFlagMaterialB;
  load({Fix(3, 804), Fix(3, 1804), Fix(3, 5804).flags(bothBits).flags2(kItemFlag2Exclusive),
        Fix(3, 6804).flags(kItemFlagMaterialA), Fix(3, 7804).flags(bothBits), Fix(20, 7001).flags(bothBits),
        Fix(45, 7001).flags(bothBits)});
  auto make = [](int32_t category, int32_t number, uint8_t plus, uint32_t uid) {
    ITEM_DATA d{};
    initItemDataAs(&d, category, number, 1, false);
    d.plus = plus;
    d.uniqueNumber = uid;
    return d;
  };
  const ITEM_DATA target = make(3, 804, 0, 1);
  const ITEM_DATA material = make(3, 7804, 7, 2);
  EXPECT_TRUE(canUseAsMaterial(&target, &material));
  EXPECT_TRUE(canUseAsMaterial(&target, &material));
  EXPECT_FALSE(canUseAsMaterial(&target, &target));
  const ITEM_DATA sameUid = make(3, 7804, 7, 1);
  EXPECT_FALSE(canUseAsMaterial(&target, &sameUid)) << "the same owned item";
  const ITEM_DATA notMaterial = make(3, 6804, 7, 3);
  EXPECT_FALSE(canUseAsMaterial(&target, &notMaterial)) << "flag bit 1 missing";
  const ITEM_DATA exclusive = make(3, 5804, 7, 3);
  EXPECT_FALSE(canUseAsMaterial(&target, &exclusive));
  ITEM_DATA worn = material;
  worn.equippedBy = 4;
  EXPECT_FALSE(canUseAsMaterial(&target, &worn));
  const ITEM_DATA otherCategory = make(20, 7001, 7, 3);
  EXPECT_FALSE(canUseAsMaterial(&target, &otherCategory));
  const ITEM_DATA cat45 = make(45, 7001, 7, 3);
  EXPECT_TRUE(canUseAsMaterial(&target, &cat45));
  const ITEM_DATA higher = make(3, 804, 7, 4);
  EXPECT_FALSE(canUseAsMaterial(&higher, &material)) << "plus not lower";
  const ITEM_DATA over99 = make(3, 7804, 200, 5);
  const ITEM_DATA at99 = make(3, 804, 99, 6);
  EXPECT_FALSE(canUseAsMaterial(&at99, &over99)) << "both read as 99";
  const ITEM_DATA unknown = make(3, 805, 7, 7);
  EXPECT_FALSE(canUseAsMaterial(&target, &unknown));
}

TEST_F(ItemCreateTest, EnhancingWithAMaterialRebuildsUpToPlusFive) {
  load({Fix(3, 4804).words(104, 40, 50), Fix(3, 5804).words(104, 50, 60), Fix(3, 6804),
        Fix(3, 7804).flags(kItemFlagMaterialA | kItemFlagMaterialB)});
  ITEM_DATA material{};
  initItemDataAs(&material, 3, 7804, 1, true);
  material.plus = 7;
  ASSERT_EQ(addOwnedItem(&material, 1, false, false, nullptr, false), 0);
  ITEM_DATA* inBag = getMainBagItem(findInMainBag(&material, false));
  ASSERT_NE(inBag, nullptr);

  ITEM_DATA target{};
  initItemDataAs(&target, 3, 4804, 1, true);
  target.plus = 4;
  target.level = 45;
  ASSERT_TRUE(target.enhanceWithMaterial(inBag));
  EXPECT_EQ(target.number, 5804) << "+5 rebuilt from number + 1000";
  EXPECT_EQ(target.level, 55);
  EXPECT_EQ(target.plus, 7);
  EXPECT_EQ(getOwnedItemCount(3, 7804), 0) << "material used up";

  // +5: only the plus value changes.
  ASSERT_EQ(addOwnedItem(&material, 1, false, false, nullptr, false), 0);
  inBag = getMainBagItem(findInMainBag(&material, false));
  ITEM_DATA five{};
  initItemDataAs(&five, 3, 5804, 1, true);
  five.plus = 5;
  five.level = 51;
  ASSERT_TRUE(five.enhanceWithMaterial(inBag));
  EXPECT_EQ(five.number, 5804);
  EXPECT_EQ(five.level, 51);
  EXPECT_EQ(five.plus, 7);

  // A material that is not in the bag: the target stays as it was.
  ITEM_DATA loose = material;
  loose.uniqueNumber = 999;
  ITEM_DATA four{};
  initItemDataAs(&four, 3, 4804, 1, true);
  four.plus = 4;
  four.level = 45;
  const ITEM_DATA before = four;
  EXPECT_FALSE(four.enhanceWithMaterial(&loose));
  EXPECT_EQ(std::memcmp(&four, &before, sizeof four), 0);
}

TEST_F(ItemCreateTest, CopyItemParameterGoesThroughTheClampingSetters) {
  load({rangedWeapon(804)});
  ITEM_DATA source{};
  initItemDataAs(&source, 3, 804, 1, false);
  source.values8[3] = 120;
  source.level = 7;
  source.values16[14] = -300;
  ITEM_DATA item{};
  initItemDataAs(&item, 3, 804, 1, false);
  copyItemParameter(&item, &source, 3);
  copyItemParameter(&item, &source, 29);
  copyItemParameter(&item, &source, 44);
  copyItemParameter(&item, &source, 45);
  EXPECT_EQ(item.values8[3], 100);
  EXPECT_EQ(item.level, 7);
  EXPECT_EQ(item.values16[14], -300);
}

TEST_F(ItemCreateTest, AbilitiesOfSlotsAndSocketItems) {
  load({Fix(52, 1), Fix(115, 30).ability(0, 0.0f, 501).ability(1, 0.0f, 502), Fix(115, 31).ability(1, 0.0f, 503)});
  ITEM_DATA gem{};
  initItemDataAs(&gem, 52, 1, 1, false);
  gem.abilitySlot[1] = 77;
  setItemSocketCount(&gem, 2);
  gem.sockets[0] = 30;
  gem.sockets[1] = 31;
  const uint32_t want[6] = {0, 77, 501, 502, 0, 503};
  for (int32_t i = 0; i < 6; ++i)
    EXPECT_EQ(getItemAbilityOrSocketAbility(&gem, i), want[i]) << i;
  EXPECT_EQ(getItemAbilityOrSocketAbility(&gem, 6), 0u);
  ItemAbilityList list;
  collectItemAbilities(&list, &gem);
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.ids[0], 77u);
  EXPECT_EQ(list.ids[3], 503u);
  gem.sockets[1] = -1;
  collectItemAbilities(&list, &gem);
  EXPECT_EQ(list.count, 3);
}

TEST_F(ItemCreateTest, DifficultyEntriesByKeyAndLevel) {
  std::vector<LeRecord> records;
  for (int32_t key : {10, 20}) {
    LeRecord r(68);
    r.i32(0, 1).i32(4, key);
    for (int32_t level = 0; level < 5; ++level)
      r.u8(static_cast<std::size_t>(8 + 12 * level), static_cast<uint8_t>(key + level))
          .i32(static_cast<std::size_t>(8 + 12 * level + 8), key * 100 + level);
    records.push_back(r);
  }
  load({Fix(3, 1)}, {}, leConcat(records));
  DIFFICULTY_ENTRY entry{};
  ASSERT_TRUE(findDifficultyEntry(&entry, 20, 4));
  EXPECT_EQ(entry.bytes[0], 24);
  EXPECT_EQ(entry.value, 2004);
  EXPECT_FALSE(findDifficultyEntry(&entry, 20, 5));
  EXPECT_FALSE(findDifficultyEntry(&entry, 20, -1));
  EXPECT_FALSE(findDifficultyEntry(&entry, 30, 0));
  shutdownSysTables();
  EXPECT_FALSE(findDifficultyEntry(&entry, 20, 0)) << "tables not ready";
}

} // namespace
