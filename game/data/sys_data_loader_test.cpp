#include "game/data/sys_data_loader.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/testsupport/game_data_folder.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "game/ui/shared_layouts.h"
#include "system/memory/heap.h"
#include "system/model/sys_texture.h"
#include "system/testsupport/offs3_builder.h"
#include "system/ui/layout_resource.h"

namespace {

using Form = SysPackWriter::Form;

int32_t g_gameLoads = 0;
void countGameLoad() { ++g_gameLoads; }

std::vector<uint8_t> tableBytes(int32_t i) {
  if (sysTableData[i] == nullptr)
    return {};
  return std::vector<uint8_t>(sysTableData[i], sysTableData[i] + sysTableSize[i]);
}

// A UI entry that the layout code accepts: a small OFS3 container whose one
// row holds a marker, so the kept head of the image tells where it came from.
std::vector<uint8_t> layoutImage(const char* marker) {
  return Offs3Builder(kOffs3Plain, false).add(offs3Bytes(marker)).build();
}

class SysDataLoaderTest : public GameDataTest {
protected:
  void SetUp() override {
    GameDataTest::SetUp();
    resetSharedUi();
    g_gameLoads = 0;
    setSysDataGameLoadHook(countGameLoad);
    m_freeGeneral = sysMemGetFreeTotal(0);
    m_freeInit = sysMemGetFreeTotal(9);
  }
  // After shutdownSysTables every buffer of the load is back.
  void expectNothingLeaked() {
    shutdownSysTables();
    EXPECT_EQ(sysMemGetFreeTotal(0), m_freeGeneral);
    EXPECT_EQ(sysMemGetFreeTotal(9), m_freeInit);
  }
  std::string loose(int32_t table) const { return std::string("/sys/sys_data/") + sysTableName(table); }

  size_t m_freeGeneral = 0;
  size_t m_freeInit = 0;
};

TEST_F(SysDataLoaderTest, NamesAreTheFixedTables) {
  EXPECT_STREQ(sysTableName(0), "flag_init.dat");
  EXPECT_STREQ(sysTableName(9), "fix_item.dat");
  EXPECT_STREQ(sysTableName(20), "skill_data.dat");
  EXPECT_STREQ(sysTableName(116), "item_drop_table.dat");
  EXPECT_STREQ(sysTableName(117), "");
  EXPECT_STREQ(sysUiEntryName(3), "effect_tex_0102.dat");
  EXPECT_STREQ(sysUiEntryName(91), "840_fame.l2b");
  for (int32_t empty : {32, 44, 70})
    EXPECT_STREQ(sysUiEntryName(empty), "");
  EXPECT_STREQ(sysUiEntryName(92), "");
}

// The whole boot path over the minimal data set: start, one step per frame,
// ready, the game-data loads once, every table read in place from the pack.
TEST_F(SysDataLoaderTest, MinimalDataSetLoadsEveryTableFromThePack) {
  for (Form form : {Form::Index, Form::Id}) {
    SCOPED_TRACE(form == Form::Id ? "ids" : "index");
    const SysPackWriter pack = SysPackWriter::sysPack(form);
    ASSERT_TRUE(m_data.write("/sys/sys", pack.build()));
    ASSERT_TRUE(m_data.write("/sys/sysp", SysPackWriter::uiPack(form).build()));
    ASSERT_TRUE(m_data.write("/sys/sysp_lang", SysPackWriter::uiPack(form).build()));
    g_gameLoads = 0;

    EXPECT_EQ(runSysDataLoadStep(), kSysTableLoading);
    EXPECT_NE(currentSysDataLoader(), nullptr);
    EXPECT_EQ(getSysTable(116), nullptr); // not ready yet
    EXPECT_EQ(g_gameLoads, 0);
    EXPECT_EQ(loadSysData(), kSysTableReady);
    EXPECT_EQ(currentSysDataLoader(), nullptr);
    EXPECT_EQ(g_gameLoads, 1);
    for (int32_t i = 0; i < kSysTableCount; ++i) {
      ASSERT_EQ(sysTableSource(i), SysTableSource::Pack) << i;
      EXPECT_EQ(getSysTable(i), sysTableData[i]);
      EXPECT_EQ(tableBytes(i), pack.entry(i)) << i;
    }
    EXPECT_EQ(getSysTable(117), nullptr);
    EXPECT_EQ(getSysTable(-1), nullptr);
    // No loose file is looked for when the pack has every table.
    EXPECT_EQ(m_data.requests(loose(0)), 0);

    // A later step in state 2 runs the game-data loads again; nothing else changes.
    EXPECT_EQ(runSysDataLoadStep(), kSysTableReady);
    EXPECT_EQ(g_gameLoads, 2);
    expectNothingLeaked();
    m_data.clearFailures();
  }
}

struct LooseCase {
  const char* name;
  int32_t packEntries;      // entries kept in the pack
  int32_t emptyEntry;       // -1: none
  bool looseForEmpty;       // the empty entry's loose file exists
  bool everyLooseFile;      // every table has a loose file
  Form form;
  int32_t state;
  SysTableSource source20;  // where table 20 comes from when ready
};

class SysDataLooseFileTest : public SysDataLoaderTest, public ::testing::WithParamInterface<LooseCase> {};

TEST_P(SysDataLooseFileTest, LooseFilesStandInOnlyForEmptyEntriesOfAFullPack) {
  const LooseCase& c = GetParam();
  SysPackWriter pack = SysPackWriter::sysPack(c.form);
  if (c.emptyEntry >= 0)
    pack.leaveEmpty(c.emptyEntry);
  pack.truncateTo(c.packEntries);
  ASSERT_TRUE(m_data.write("/sys/sys", pack.build()));
  const std::vector<uint8_t> looseBytes = LeRecord(40).u32(0, 0xABCD1234).u16(38, 20).bytes();
  if (c.everyLooseFile)
    for (int32_t i = 0; i < kSysTableCount; ++i) {
      ASSERT_TRUE(m_data.write(loose(i), looseBytes));
    }
  if (c.looseForEmpty) {
    ASSERT_TRUE(m_data.write(loose(c.emptyEntry), looseBytes));
  }

  ASSERT_EQ(loadSysData(), c.state);
  if (c.state == kSysTableReady) {
    EXPECT_EQ(sysTableSource(20), c.source20);
    if (c.source20 == SysTableSource::LooseFile) {
      EXPECT_EQ(tableBytes(20), looseBytes);
    } else if (c.source20 == SysTableSource::Absent) {
      EXPECT_EQ(getSysTable(20), nullptr);
      EXPECT_EQ(sysTableSize[20], 0);
    }
    EXPECT_EQ(sysTableSource(21), SysTableSource::Pack);
  } else {
    for (int32_t i = 0; i < kSysTableCount; ++i)
      EXPECT_EQ(getSysTable(i), nullptr);
  }
  expectNothingLeaked();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysDataLooseFileTest,
    ::testing::Values(
        LooseCase{"Entry20EmptyWithLooseFile", 117, 20, true, false, Form::Index, kSysTableReady,
                  SysTableSource::LooseFile},
        LooseCase{"Entry20MissingIdWithLooseFile", 117, 20, true, false, Form::Id, kSysTableReady,
                  SysTableSource::LooseFile},
        LooseCase{"Entry20EmptyNoLooseFile", 117, 20, false, false, Form::Index, kSysTableReady,
                  SysTableSource::Absent},
        LooseCase{"LooseFilesIgnoredForPresentEntries", 117, -1, false, true, Form::Index, kSysTableReady,
                  SysTableSource::Pack},
        LooseCase{"Pack116EntriesFailsEvenWithEveryLooseFile", 116, -1, false, true, Form::Index, kSysTableFailed,
                  SysTableSource::Absent},
        // With ids the entry count is the largest id + 1: a missing last id shortens the pack.
        LooseCase{"LastIdMissingFails", 117, 116, true, false, Form::Id, kSysTableFailed, SysTableSource::Absent}),
    [](const ::testing::TestParamInfo<LooseCase>& info) { return std::string(info.param.name); });

TEST_F(SysDataLoaderTest, WithoutAPackTheLooseFilesAreLookedForAndTheLoadFails) {
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    ASSERT_TRUE(m_data.write(loose(i), SysPackWriter::defaultEntry(i)));
  }
  EXPECT_EQ(loadSysData(), kSysTableFailed);
  const std::vector<std::string> asked = m_data.requestedPaths();
  ASSERT_GE(asked.size(), static_cast<size_t>(1 + kSysTableCount));
  EXPECT_EQ(asked[0], "/sys/sys");
  for (int32_t i = 0; i < kSysTableCount; ++i)
    EXPECT_EQ(asked[static_cast<size_t>(1 + i)], loose(i));
  EXPECT_EQ(g_gameLoads, 0);
  // The state never goes back: later steps neither load nor run the game data.
  EXPECT_EQ(runSysDataLoadStep(), kSysTableFailed);
  EXPECT_EQ(g_gameLoads, 0);
  expectNothingLeaked();
}

TEST_F(SysDataLoaderTest, UnusablePacksEndInTheFailedState) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> broken = SysPackWriter::sysPack().build();
  offs3Put32(broken, offsetof(Offs3Header, endOffset), 0x7FFFFFF0); // data area past the file
  const Case cases[] = {
      {"not a container", offs3Bytes("not a pack at all")},
      {"broken container", broken},
      {"empty file", {}},
      {"larger than mem:Init", std::vector<uint8_t>(5u << 20, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_data.write("/sys/sys", c.bytes));
    EXPECT_EQ(loadSysData(), kSysTableFailed);
    EXPECT_EQ(getSysTable(0), nullptr);
    expectNothingLeaked();
  }
  m_data.failOpen("/sys/sys");
  EXPECT_EQ(loadSysData(), kSysTableFailed);
  expectNothingLeaked();
}

// A loose file is read with the size taken just before: one that changes in
// between is refused, never read past its buffer nor kept half read.
TEST_F(SysDataLoaderTest, ALooseFileThatChangesBetweenSizeAndReadIsLeftOut) {
  for (size_t size : {size_t{8}, size_t{4000}}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().leaveEmpty(20).leaveEmpty(21).build()));
    ASSERT_TRUE(m_data.write(loose(20), sysTestPattern(100, 7)));
    ASSERT_TRUE(m_data.write(loose(21), sysTestPattern(100, 9)));
    m_data.replaceAfter(loose(20), 1, sysTestPattern(size, 8));
    EXPECT_EQ(loadSysData(), kSysTableReady);
    EXPECT_EQ(sysTableSource(20), SysTableSource::Absent);
    EXPECT_EQ(tableBytes(21), sysTestPattern(100, 9));
    expectNothingLeaked();
    m_data.clearFailures();
  }
}

TEST_F(SysDataLoaderTest, AFailedMicroThreadLeavesTheStateAtZeroForTheNextStep) {
  ASSERT_TRUE(m_data.writeMinimalDataSet());
  MtSetBlockHooks([](std::size_t) -> void* { return nullptr; }, nullptr);
  EXPECT_EQ(runSysDataLoadStep(), kSysTableNotStarted);
  MtSetBlockHooks(nullptr, nullptr);
  EXPECT_EQ(currentSysDataLoader(), nullptr);
  EXPECT_EQ(sysMemGetFreeTotal(0), m_freeGeneral);
  EXPECT_EQ(loadSysData(), kSysTableReady);
  expectNothingLeaked();
}

TEST_F(SysDataLoaderTest, ReloadRestoresATableInPlace) {
  std::vector<uint8_t> table9 = LeRecord(212 * 2).u16(0, 1).u16(2, 3).u32(24, 500).bytes();
  ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().set(9, table9).leaveEmpty(20).build()));
  ASSERT_TRUE(m_data.write(loose(20), sysTestPattern(64, 5)));
  ASSERT_EQ(loadSysData(), kSysTableReady);
  const uint8_t* where9 = getSysTable(9);
  const uint8_t* where20 = getSysTable(20);
  std::memset(const_cast<uint8_t*>(where9), 0xEE, 16); // as server tuning would
  std::memset(const_cast<uint8_t*>(where20), 0xEE, 16);

  EXPECT_TRUE(reloadSysTable(9));
  EXPECT_EQ(getSysTable(9), where9);
  EXPECT_EQ(tableBytes(9), table9);
  EXPECT_TRUE(reloadSysTable(20)); // from its loose file
  EXPECT_EQ(getSysTable(20), where20);
  EXPECT_EQ(tableBytes(20), sysTestPattern(64, 5));
  const size_t freeAfterReloads = sysMemGetFreeTotal(0);

  struct Case {
    const char* name;
    int32_t index;
    std::vector<uint8_t> pack;         // written before the reload (empty: removed)
    std::vector<uint8_t> looseFile20;  // written before the reload (empty: unchanged)
  };
  std::vector<uint8_t> longer9 = table9;
  longer9.push_back(0);
  const Case refused[] = {
      {"entry one byte longer", 9, SysPackWriter::sysPack().set(9, longer9).leaveEmpty(20).build(), {}},
      {"entry one byte shorter", 9,
       SysPackWriter::sysPack().set(9, std::vector<uint8_t>(table9.begin(), table9.end() - 1)).build(), {}},
      {"index 117", 117, SysPackWriter::sysPack().build(), {}},
      {"index -1", -1, SysPackWriter::sysPack().build(), {}},
      {"no pack", 9, {}, {}},
      {"loose file of another size", 20, SysPackWriter::sysPack().leaveEmpty(20).build(), sysTestPattern(65, 1)},
      {"table from the pack, entry now empty", 9, SysPackWriter::sysPack().leaveEmpty(9).build(), {}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    if (c.pack.empty()) {
      m_data.remove("/sys/sys");
    } else {
      ASSERT_TRUE(m_data.write("/sys/sys", c.pack));
    }
    if (!c.looseFile20.empty()) {
      ASSERT_TRUE(m_data.write(loose(20), c.looseFile20));
    }
    std::memset(const_cast<uint8_t*>(where9), 0xEE, 4);
    EXPECT_FALSE(reloadSysTable(c.index));
    EXPECT_EQ(where9[0], 0xEE); // untouched
    EXPECT_EQ(sysTableSize[9], static_cast<int32_t>(table9.size()));
    EXPECT_EQ(sysMemGetFreeTotal(0), freeAfterReloads); // the copy is freed on every path
  }
  expectNothingLeaked();
}

// The UI packs: what reaches the shared layouts, the effect clusters and slots
// 62 and 66, and that both packs are freed on every path.
struct UiCase {
  const char* name;
  int32_t baseEntries;      // 0: no base pack
  int32_t languageEntries;  // 0: no language pack; -1: not a container
  bool fed;
  bool withOverride;
};

class SysDataUiTest : public SysDataLoaderTest, public ::testing::WithParamInterface<UiCase> {};

TEST_P(SysDataUiTest, PacksFeedTheSharedUiOrNothing) {
  const UiCase& c = GetParam();
  ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().build()));
  if (c.baseEntries > 0) {
    ASSERT_TRUE(m_data.write("/sys/sysp", SysPackWriter::uiPack()
                                              .set(75, layoutImage("base75"))
                                              .set(79, layoutImage("base79"))
                                              .truncateTo(c.baseEntries)
                                              .build()));
  }
  if (c.languageEntries > 0) {
    ASSERT_TRUE(m_data.write("/sys/sysp_lang", SysPackWriter::uiPack()
                                                   .set(75, layoutImage("lang75"))
                                                   .truncateTo(c.languageEntries)
                                                   .build()));
  }
  if (c.languageEntries < 0) {
    ASSERT_TRUE(m_data.write("/sys/sysp_lang", offs3Bytes("garbage")));
  }
  const int32_t releases = sharedEffectTexture(0)->releaseCount();

  ASSERT_EQ(loadSysData(), kSysTableReady); // the UI never decides the state
  const SharedUiFeedLog& log = sharedUiFeedLog();
  EXPECT_EQ(log.layoutLoads, c.fed ? 1 : 0);
  EXPECT_EQ(log.effectPackLoads, c.fed ? 1 : 0);
  EXPECT_EQ(sharedLayout(62)->isLoaded(), c.fed);
  EXPECT_EQ(sharedLayout(66)->isLoaded(), c.fed);
  if (c.fed) {
    EXPECT_EQ(log.lastHadOverride, c.withOverride);
    EXPECT_EQ(log.lastEffectPackSize, static_cast<int64_t>(SysPackWriter::defaultEntry(3).size()));
    // Slot 62 takes the base pack's entry 75 whatever the language pack holds.
    const std::vector<uint8_t> base75 = layoutImage("base75");
    EXPECT_EQ(std::memcmp(sharedLayout(62)->imageHead(), base75.data(), 8), 0);
    EXPECT_EQ(sharedLayout(62)->imageSize(), static_cast<int64_t>(base75.size()));
    EXPECT_EQ(sharedLayout(62)->heap(), -1);
    EXPECT_EQ(sharedLayout(62)->tag(), 8);
    // Each effect texture: dropped, bound, created (which fails), released again.
    for (int32_t t = 0; t < kSharedEffectTextureCount; ++t) {
      EXPECT_EQ(sharedEffectTexture(t)->releaseCount(), releases + 2);
      EXPECT_EQ(sharedEffectTexture(t)->createCount(), 1 + (releases / 2));
      EXPECT_FALSE(sharedEffectTexture(t)->isCreated());
    }
  }
  expectNothingLeaked();
}

INSTANTIATE_TEST_SUITE_P(Cases, SysDataUiTest,
                         ::testing::Values(UiCase{"BothPacks", 92, 92, true, true},
                                           UiCase{"NoLanguagePack", 92, 0, true, false},
                                           UiCase{"Language91StopsEverything", 92, 91, false, false},
                                           UiCase{"LanguageNotAContainer", 92, -1, false, false},
                                           UiCase{"Base91", 91, 92, false, false},
                                           UiCase{"NoBasePack", 0, 92, false, false}),
                         [](const ::testing::TestParamInfo<UiCase>& info) { return std::string(info.param.name); });

TEST_F(SysDataLoaderTest, AbsentUiEntriesComeFromLooseFilesOrAreSkipped) {
  ASSERT_TRUE(m_data.write("/sys/sys", SysPackWriter::sysPack().build()));
  ASSERT_TRUE(m_data.write("/sys/sysp", SysPackWriter::uiPack()
                                            .leaveEmpty(3)
                                            .leaveEmpty(32)
                                            .leaveEmpty(44)
                                            .leaveEmpty(70)
                                            .leaveEmpty(75)
                                            .leaveEmpty(79)
                                            .build()));
  const std::vector<uint8_t> loose75 = layoutImage("loose75");
  ASSERT_TRUE(m_data.write("/sys/sys_data_radad/309_overhead.l2b", loose75));
  ASSERT_EQ(loadSysData(), kSysTableReady);
  EXPECT_EQ(sharedUiFeedLog().layoutLoads, 1);
  EXPECT_EQ(sharedUiFeedLog().effectPackLoads, 0); // no entry 3, no loose file
  ASSERT_TRUE(sharedLayout(62)->isLoaded());
  EXPECT_EQ(std::memcmp(sharedLayout(62)->imageHead(), loose75.data(), 8), 0);
  EXPECT_FALSE(sharedLayout(66)->isLoaded());
  EXPECT_EQ(m_data.requests("/sys/sys_data_radad/effect_tex_0102.dat"), 1);
  EXPECT_EQ(m_data.requests("/sys/sys_data_radad/"), 0); // the unnamed entries look for nothing
  expectNothingLeaked();
}

} // namespace
