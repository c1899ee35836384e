#include "game/data/system_data.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/item_create.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/le_record.h"
#include "game/event/script_globals.h"
#include "system/input/app_input_action.h"

namespace {

float g_musicFactor = -1.0f;

class SystemDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetScriptGlobalsForTest();
    m_constants.assign(700, 0);
    setConstant(0.75f);
    setItemParamConstants(m_constants.data());
    SystemDataLinks links;
    links.applyMusicVolume = [](float factor) { g_musicFactor = factor; };
    setSystemDataLinks(links);
    resetSystemData();
  }
  void TearDown() override {
    setItemParamConstants(nullptr);
    setSystemDataLinks(SystemDataLinks{});
    resetScriptGlobalsForTest();
    resetSystemData();
  }
  void setConstant(float speed) { std::memcpy(m_constants.data() + 396, &speed, 4); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(liveSystemData()); }

  std::vector<uint8_t> m_constants;
};

TEST_F(SystemDataTest, ResetWritesTheDefaults) {
  std::vector<uint8_t> want(kSystemDataSize, 0);
  LeRecord head(360);
  head.u16(68, 30).u16(70, 30).f32(92, 1.0f).f32(96, 1000.0f).u32(100, 0x700).u8(123, 75);
  const uint8_t options[16] = {8, 8, 10, 10, 10, 8, 2, 2, 0, 0, 0, 1, 6, 2, 2, 0};
  for (int32_t i = 0; i < 16; ++i)
    head.u8(76 + static_cast<std::size_t>(i), options[i]);
  std::memcpy(want.data(), head.bytes().data(), 360);
  // Every key entry {0, 0xFFFF0000}.
  for (int32_t at = 360; at < kSystemDataSize; at += 8) {
    want[static_cast<std::size_t>(at) + 6] = 0xFF;
    want[static_cast<std::size_t>(at) + 7] = 0xFF;
  }
  setGameMarkBits(kMarkStoryCleared);
  setSystemValue64(0, 0x1122334455667788ull, nullptr);
  resetSystemData();
  EXPECT_EQ(std::memcmp(bytes(), want.data(), want.size()), 0);
  EXPECT_EQ(&AppInputAction::savedKeyConfig(), &liveSystemData()->keyConfig) << "one copy of the key lists";

  struct Case {
    float speed;
    uint8_t percent;
  };
  for (const Case& c : {Case{1.5f, 100}, Case{-0.2f, 0}, Case{0.555f, 55}, Case{std::nanf(""), 0}}) {
    setConstant(c.speed);
    resetSystemData();
    EXPECT_EQ(getGameSpeedPercent(), c.percent) << c.speed;
  }
  setItemParamConstants(nullptr);
  resetSystemData();
  EXPECT_EQ(getGameSpeedPercent(), 0) << "no constants";
}

TEST_F(SystemDataTest, VolumesMessageSpeedsAndOptionBits) {
  setBgmVolume(15);
  EXPECT_EQ(bytes()[76], 10);
  EXPECT_FLOAT_EQ(bgmVolumeFactor(), 1.0f);
  EXPECT_FLOAT_EQ(g_musicFactor, 1.0f);
  setBgmVolume(3);
  EXPECT_EQ(bytes()[76], 3);
  EXPECT_FLOAT_EQ(g_musicFactor, 0.3f);

  EXPECT_EQ(getMessageSpeed(), 2) << "no tables";
  EXPECT_EQ(getMessageAutoWait(), 30);
  {
    InstalledSysTables tables;
    tables.set(kOptionParamTable, {11, 12, 13, 14, 15, 21, 22, 23, 24, 25});
    EXPECT_EQ(getMessageSpeed(), 13) << "default index 2";
    EXPECT_EQ(getMessageAutoWait(), 23);
    setSystemByte(kSysMessageSpeed - kSysBytes + 0, 0); // not in the byte settings: unchanged
    liveSystemData()->bytes[kSysMessageSpeed] = 7;
    liveSystemData()->bytes[kSysMessageAutoWait] = 200;
    EXPECT_EQ(getMessageSpeed(), 15) << "index 7 reads byte 4";
    EXPECT_EQ(getMessageAutoWait(), 25);
    tables.set(kOptionParamTable, {11, 12});
    EXPECT_EQ(getMessageSpeed(), 2) << "a short table gives the default";
  }

  EXPECT_FALSE(getControllerOptionBit());
  liveSystemData()->bytes[kSysOptionFlags + 2] = 0x02;
  EXPECT_TRUE(getControllerOptionBit());
}

TEST_F(SystemDataTest, ByteSettingsAndEightByteValuesShareTheRegion) {
  setSystemByte(19, 42); // byte 123: the game speed
  EXPECT_EQ(getGameSpeedPercent(), 42);
  setSystemByte(0, 7);
  setSystemByte(159, 9);
  setSystemByte(160, 1); // past the settings: nothing
  EXPECT_EQ(bytes()[104], 7);
  EXPECT_EQ(bytes()[263], 9);
  EXPECT_EQ(bytes()[264], 0);

  setSystemValue64(0, 0x0102030405060708ull, nullptr);
  EXPECT_EQ(bytes()[107], 0x08) << "the values start at the odd offset 107";
  EXPECT_EQ(bytes()[114], 0x01);
  EXPECT_EQ(getSystemValue64(0, nullptr), 0x0102030405060708ull);
  setSystemValue64(19, 1, nullptr);
  EXPECT_EQ(getSystemValue64(19, nullptr), 0u) << "a value past the region is not stored";
  SYSTEM_DATA other{};
  setSystemValue64(2, 77, &other);
  EXPECT_EQ(getSystemValue64(2, &other), 77u);
  EXPECT_EQ(getSystemValue64(2, nullptr), 42u) << "value 2 starts at byte 123, the game speed";
  EXPECT_EQ(getSystemValue64(5, nullptr), 0u);
}

TEST_F(SystemDataTest, GalleryAndMovieUnlocks) {
  InstalledSysTables tables;
  tables.set(kMemorySubTable, leConcat({LeRecord(8).u16(0, 3).u32(4, 1001), LeRecord(8).u16(0, 600).u32(4, 2002),
                                        LeRecord(8).u16(0, 511).u32(4, 9000)}));
  tables.set(kMovieSubTable, leConcat({LeRecord(4).u8(0, 40).u16(2, 1), LeRecord(4).u8(0, 41).u16(2, 7)}));
  struct Case {
    int32_t group, number, table;
    int32_t bit; // -1: nothing
  };
  for (const Case& c : {Case{1, 1, 0, 3}, Case{5, 51, 0, 500}, Case{2, 2, 0, -1}, Case{9, 0, 0, 511},
                        Case{4, 4, 0, -1}, Case{0, 7, 1, 41}, Case{0, 8, 1, -1}, Case{1, 1, 2, -1}}) {
    resetSystemData();
    unlockGalleryEntry(c.group, c.number, c.table);
    int32_t set = 0;
    for (int32_t bit = 0; bit < kGalleryBitCount; ++bit)
      set += isGalleryBitSet(bit) ? 1 : 0;
    EXPECT_EQ(set, c.bit >= 0 ? 1 : 0) << c.group << "/" << c.number << " table " << c.table;
    if (c.bit >= 0) {
      EXPECT_TRUE(isGalleryBitSet(c.bit)) << c.bit;
    }
  }
  // Bit 500 is byte 136 + 62, bit 4.
  resetSystemData();
  unlockGalleryEntry(5, 51, 0);
  EXPECT_EQ(bytes()[136 + 62], 0x10);

  struct Movie {
    const char* name;
    int32_t bit;
  };
  for (const Movie& m : {Movie{"mv007", 41}, Movie{"mv001", 40}, Movie{"mv051", 40}, Movie{"mv061", 40},
                         Movie{"mv0", -1}, Movie{"mv00", -1}, Movie{"mv", -1}, Movie{"xx001", -1},
                         Movie{nullptr, -1}, Movie{"mv009", -1}}) {
    resetSystemData();
    unlockMovieEntry(m.name);
    EXPECT_EQ(isGalleryBitSet(40), m.bit == 40) << (m.name ? m.name : "null");
    EXPECT_EQ(isGalleryBitSet(41), m.bit == 41) << (m.name ? m.name : "null");
  }
}

TEST_F(SystemDataTest, RecordSearchEdges) {
  const MEMORY_SUB_RECORD memory[3] = {{1, 0, 10}, {2, 0, 20}, {3, 0, 30}};
  EXPECT_EQ(findMemoryRecord(memory, 3, 20), &memory[1]);
  EXPECT_EQ(findMemoryRecord(memory, 3, 30), &memory[2]);
  EXPECT_EQ(findMemoryRecord(memory, 3, 25), nullptr);
  EXPECT_EQ(findMemoryRecord(memory, 3, 9), nullptr);
  EXPECT_EQ(findMemoryRecord(memory, 3, 31), nullptr);
  EXPECT_EQ(findMemoryRecord(memory, 0, 10), nullptr);
  EXPECT_EQ(findMemoryRecord(nullptr, 3, 10), nullptr);
  const MOVIE_SUB_RECORD movies[2] = {{5, 0, 1}, {6, 0, 2}};
  EXPECT_EQ(findMovieRecord(movies, 2, 1), &movies[0]);
  EXPECT_EQ(findMovieRecord(movies, -1, 1), nullptr);
}

TEST_F(SystemDataTest, ExtraMarksAndScriptFlags) {
  setGameMarkBits(kMarkStoryCleared | kMarkExtra2);
  setExtraMarks();
  EXPECT_EQ(getGameMarks(), kMarkStoryCleared | kMarkExtra | kMarkExtra2);
  EXPECT_TRUE(getScriptFlag(4008));
  setScriptFlag(4009, true);
  clearExtraMarks();
  EXPECT_EQ(getGameMarks(), kMarkStoryCleared);
  EXPECT_FALSE(getScriptFlag(4008));
  EXPECT_FALSE(getScriptFlag(4009));
}

TEST_F(SystemDataTest, LoadingReplacesTheBlockAndItsKeyLists) {
  std::vector<uint8_t> save(kSystemDataSize, 0);
  save[76] = 4;
  save[360 + 6] = 12; // pad entry 0: action 12
  save[4360 + 6] = 13;
  EXPECT_FALSE(loadSystemData(save.data(), kSystemDataSize - 1));
  EXPECT_EQ(bytes()[76], 8);
  ASSERT_TRUE(loadSystemData(save.data(), kSystemDataSize));
  EXPECT_EQ(bytes()[76], 4);
  EXPECT_EQ(AppInputAction::savedKeyConfig().pad[0].slotId, 12);
  EXPECT_EQ(AppInputAction::savedKeyConfig().key[0].slotId, 13);
  AppKeyConfig lists;
  std::memset(&lists, 0x5A, sizeof lists);
  initKeyConfigLists(&lists);
  for (const AppKeyConfigEntry& e : lists.pad) {
    uint32_t words[2];
    std::memcpy(words, &e, 8);
    ASSERT_EQ(words[0], 0u);
    ASSERT_EQ(words[1], 0xFFFF0000u);
  }
}

TEST_F(SystemDataTest, NeighbouringByteWritesFromTwoThreadsAllLand) {
  // Bytes 120-122 and the game speed at 123 share one word.
  constexpr int32_t kRounds = 5000;
  std::thread settings([] {
    for (int32_t i = 1; i <= kRounds; ++i)
      for (int32_t index = 16; index <= 18; ++index)
        setSystemByte(index, static_cast<uint8_t>(i + index));
  });
  std::thread speed([] {
    for (int32_t i = 1; i <= kRounds; ++i)
      setGameSpeedPercent(static_cast<uint8_t>(i % 101));
  });
  settings.join();
  speed.join();
  for (int32_t index = 16; index <= 18; ++index)
    EXPECT_EQ(bytes()[104 + index], static_cast<uint8_t>(kRounds + index));
  EXPECT_EQ(getGameSpeedPercent(), kRounds % 101);
}

} // namespace
