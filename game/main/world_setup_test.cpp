// The world set-up over tables built in code: what it binds, what it makes
// and in which order, what it makes only once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/data/sys_tables.h"
#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/game_world.h"
#include "platform/os/os.h"

namespace {

// Puts tables in place of the loaded store and restores it afterwards.
class TableStore {
public:
  TableStore() : m_state(sysTableState) {
    std::copy(std::begin(sysTableData), std::end(sysTableData), m_data);
    std::copy(std::begin(sysTableSize), std::end(sysTableSize), m_size);
    std::fill(std::begin(sysTableData), std::end(sysTableData), nullptr);
    std::fill(std::begin(sysTableSize), std::end(sysTableSize), 0);
    sysTableState = kSysTableReady;
  }
  ~TableStore() {
    sysTableState = m_state;
    std::copy(std::begin(m_data), std::end(m_data), sysTableData);
    std::copy(std::begin(m_size), std::end(m_size), sysTableSize);
  }
  void set(int32_t index, std::vector<uint8_t> bytes) {
    m_tables.push_back(std::move(bytes));
    sysTableData[index] = m_tables.back().data();
    sysTableSize[index] = static_cast<int32_t>(m_tables.back().size());
  }

private:
  int32_t m_state;
  const uint8_t* m_data[kSysTableCount];
  int32_t m_size[kSysTableCount];
  std::vector<std::vector<uint8_t>> m_tables{};
};

std::vector<uint8_t> records(int32_t count, int32_t size) {
  return std::vector<uint8_t>(static_cast<size_t>(count) * static_cast<size_t>(size), 0);
}

std::vector<uint8_t> questTable(const std::vector<int32_t>& ids) {
  std::vector<LeRecord> rows;
  for (int32_t id : ids) {
    rows.push_back(LeRecord(kQuestRecordSize).i32(0, id));
  }
  return leConcat(rows);
}

// A full set of the tables the set-up binds.
void fillTables(TableStore& store, int32_t keyRecords) {
  store.set(1, records(3, 172));
  store.set(2, records(1, 16));
  store.set(3, records(5, 172));
  store.set(4, records(1, 16));
  store.set(13, SysPackWriter(2, SysPackWriter::Form::Index).build());
  store.set(14, records(keyRecords, kKeyRecordSize));
  store.set(28, SysPackWriter(1, SysPackWriter::Form::Index).build());
  SysPackWriter triggers(kMainEpiTriggerCount, SysPackWriter::Form::Index);
  for (int32_t i = 0; i < kMainEpiTriggerCount; ++i) {
    triggers.set(i, records(i % 3 + 1, CMainEpiTrigger::kRecordSize));
  }
  store.set(32, triggers.build());
  store.set(44, records(7, 104));
  store.set(45, records(2, 20));
  store.set(50, records(4, 236));
  store.set(51, records(6, 236));
  store.set(60, questTable({30, 0, 10, 999999, 20}));
  store.set(91, records(1, 28));
  store.set(92, records(2, 168));
  store.set(93, records(3, 32));
  store.set(110, records(4, 152));
}

TEST(WorldSetup, BindsEveryTableWithItsRecordCount) {
  TableStore store;
  fillTables(store, 10);
  CGameMain game;
  game.setupWorld();
  ASSERT_NE(game.fieldWorld, nullptr);
  const CFieldWorld& field = *game.fieldWorld;
  EXPECT_EQ(game.world->loader.playerPackCount, 3);
  EXPECT_EQ(game.world->loader.enemyPackCount, 5);
  EXPECT_NE(game.world->loader.playerMotionCategories, nullptr);
  EXPECT_EQ(field.keyRecords.count, 10);
  EXPECT_EQ(game.world->keyRecordCount, 10);
  EXPECT_EQ(field.avatarColours, sysTableData[13]);
  EXPECT_EQ(game.world->aiFlowTable, sysTableData[28]);
  // 51 first, then 50.
  EXPECT_EQ(field.arrangementTables[0].data, sysTableData[51]);
  EXPECT_EQ(field.arrangementTables[0].count, 6);
  EXPECT_EQ(field.arrangementTables[1].count, 4);
  EXPECT_EQ(field.loadingTips[0].count, 7);
  EXPECT_EQ(publishedLoadingTips(1).count, 2);
  const int32_t companionCounts[4] = {1, 2, 3, 4};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(field.companionTables[i].count, companionCounts[i]);
  }
  for (int32_t i = 0; i < kMainEpiTriggerCount; ++i) {
    const CMainEpiTrigger& trigger = field.mainTriggers[i];
    EXPECT_EQ(trigger.kind, i);
    ASSERT_NE(trigger.row, nullptr) << i;
    EXPECT_EQ(trigger.recordCount, i % 3 + 1);
    EXPECT_EQ(trigger.end, trigger.row + trigger.recordCount * CMainEpiTrigger::kRecordSize);
  }
  // Ids 0 and 999999 are not indexed; the rest sorted.
  ASSERT_EQ(field.questIndex.size(), 3u);
  EXPECT_EQ(field.questIndex[0].questId, 10);
  EXPECT_EQ(field.questIndex[1].questId, 20);
  EXPECT_EQ(field.questIndex[2].questId, 30);
  EXPECT_EQ(field.questIndex[0].record, sysTableData[60] + 2 * kQuestRecordSize);
  EXPECT_EQ(game.worldReady, 1);
}

TEST(WorldSetup, WithoutLoadedTablesEveryViewIsNullAndEveryManagerIsMade) {
  TableStore store;
  fillTables(store, 10);
  sysTableState = kSysTableLoading;
  CFakeFieldWorld fake;
  CGameMain game;
  game.setupWorld();
  ASSERT_NE(game.fieldWorld, nullptr);
  const CFieldWorld& field = *game.fieldWorld;
  EXPECT_EQ(game.world->loader.playerMotionPacks, nullptr);
  EXPECT_EQ(game.world->loader.playerPackCount, 0);
  EXPECT_EQ(field.keyRecords.data, nullptr);
  EXPECT_EQ(field.keyRecords.count, 0);
  EXPECT_EQ(field.avatarColours, nullptr);
  EXPECT_EQ(game.world->aiFlowTable, nullptr);
  EXPECT_EQ(field.arrangementTables[0].data, nullptr);
  EXPECT_TRUE(field.questIndex.empty());
  EXPECT_EQ(field.mainTriggers[5].row, nullptr);
  EXPECT_EQ(field.mainTriggers[5].kind, 5);
  for (const FieldTableView& view : field.companionTables) {
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.count, 0);
  }
  // Every manager still made.
  for (const char* name : {"CHateManager", "CSaManager", "CChrArrangementJob", "Commu::Quest::CQuestManagerCm",
                           "CUpdateBoidVecMng", "CTrVectorSaveReqMng"}) {
    EXPECT_NE(field.shell(name), nullptr) << name;
  }
  EXPECT_NE(field.mixer, nullptr);
  EXPECT_NE(game.fieldMapSet, nullptr);
  EXPECT_EQ(game.worldReady, 1);
}

TEST(WorldSetup, AnAiFlowTableThatIsNotOfs3IsNotBound) {
  TableStore store;
  fillTables(store, 1);
  store.set(28, std::vector<uint8_t>{'O', 'F', 'S', '2', 0, 0, 0, 0});
  CGameMain game;
  game.setupWorld();
  EXPECT_EQ(game.world->aiFlowTable, nullptr);
}

TEST(WorldSetup, KeyRecordCountIsCutTo192) {
  struct Case {
    int32_t records;
    int32_t expected;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{192, 192}, Case{193, 192}, Case{400, 192}}) {
    TableStore store;
    fillTables(store, c.records);
    CGameMain game;
    game.setupWorld();
    EXPECT_EQ(game.fieldWorld->keyRecords.count, c.expected) << c.records;
  }
  EXPECT_EQ(keyRecordCount(19), 0);
  EXPECT_EQ(keyRecordCount(-20), 0);
}

TEST(WorldSetup, TheOrderOfItsSteps) {
  TableStore store;
  fillTables(store, 4);
  CFakeFieldWorld fake;
  CGameMain game;
  game.setupWorld();
  const auto at = [&](const char* step) {
    const int32_t i = fake.find(step);
    EXPECT_GE(i, 0) << step;
    return i;
  };
  // The step-1 bindings come before any manager.
  EXPECT_LT(at("bind key records"), at("sysRoute::CRtManager"));
  EXPECT_LT(at("bind motion tables"), at("Bullete"));
  // Each binding to a manager waits for that manager.
  EXPECT_LT(at("CChrArrangementJob"), at("bind arrangement tables"));
  EXPECT_LT(at("Commu::Quest::CQuestManagerCm"), at("quest index"));
  EXPECT_LT(at("CMainEpiTrigger"), at("bind main triggers"));
  // Sections are made and wired before "Section Save"; the skill-sequence
  // manager before its mutex.
  EXPECT_LT(at("Section::CSectionOccurrenceMng"), at("sections wired"));
  EXPECT_LT(at("sections wired"), at("Section Save"));
  EXPECT_LT(at("CSaManager"), at("SaManager"));
  EXPECT_LT(at("SaManager"), at("time-scale mixer"));
  // worldReady is the last step.
  EXPECT_EQ(fake.findLast("worldReady"), static_cast<int32_t>(fake.log.size()) - 1);
  EXPECT_EQ(fake.count("worldReady"), 1);
}

TEST(WorldSetup, ProcessWideObjectsAndMutexesAreMadeOnceOverReloads) {
  TableStore store;
  fillTables(store, 4);
  CFakeFieldWorld fake;
  {
    CGameMain first;
    first.setupWorld();
  }
  const char* names[] = {"Bullete", "Section Save", "SaManager", "Section Timer", "CHeatMapManager"};
  int32_t handles[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) {
    handles[i] = fieldMutexHandles(names[i]);
    EXPECT_GE(handles[i], 1) << names[i];
  }
  fake.clearLog();
  for (int32_t reload = 0; reload < 20; ++reload) {
    CGameMain game;
    game.setupWorld();
    game.releaseWorld();
  }
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(fieldMutexHandles(names[i]), handles[i]) << names[i];
  }
  // Made by the first set-up of the process: later ones find them.
  for (const char* once : {"CHitChainMng", "StaticPosCreate", "recording store", "CTrPlaybackMng", "effect textures"}) {
    const int32_t i = fake.find(once);
    ASSERT_GE(i, 0) << once;
    EXPECT_EQ(fake.log[static_cast<size_t>(i)].value, 0) << once;
  }
}

TEST(WorldSetup, ReleaseFreesTheFieldWorld) {
  CGameMain game;
  game.setupWorld();
  EXPECT_NE(game.fieldWorld, nullptr);
  game.releaseWorld();
  EXPECT_EQ(game.fieldWorld, nullptr);
  EXPECT_EQ(game.worldReady, 0);
}

TEST(TimeScaleMixer, MasksFactorsAndClamps) {
  CTimeScaleMixer mixer;
  const struct {
    int32_t entry;
    uint32_t mask;
  } masks[] = {{0, 0xFFFE0}, {1, 0xFFFE0}, {2, 0xFFFFF}, {3, 0xFFEC4}, {4, 0xFFFE0}, {5, 0},
               {11, 0xF7FE0}, {15, 0xFFFE0}, {16, 0xFFFE5}, {17, 0xFFFE7}, {18, 0xFFFE5}, {19, 0xFFFE5},
               {20, 0}, {23, 0}};
  for (const auto& m : masks) {
    EXPECT_EQ(mixer.mask(m.entry), m.mask) << m.entry;
    EXPECT_FLOAT_EQ(mixer.factor(m.entry), 1.0f);
  }
  mixer.setFactor(2, 0.5f);
  mixer.setFactor(3, 0.25f);
  // Bit 0 is only in entry 2's mask; bit 2 in 2, 3, 16-19.
  EXPECT_FLOAT_EQ(mixer.scale(0x1), 0.5f);
  EXPECT_FLOAT_EQ(mixer.scale(0x4), 0.125f);
  EXPECT_FLOAT_EQ(mixer.scale(0x100000), 1.0f);
  mixer.setFactor(4, 250.0f);
  EXPECT_FLOAT_EQ(mixer.factor(4), 100.0f);
  mixer.setFactor(4, -3.0f);
  EXPECT_FLOAT_EQ(mixer.factor(4), 0.0f);
  mixer.setFactor(24, 0.0f);
  EXPECT_FLOAT_EQ(mixer.factor(24), 1.0f);
}

TEST(KeyConfig, SmallerValuePerIdAndIdsBelow187) {
  std::vector<LeRecord> rows;
  const struct {
    uint8_t id;
    uint16_t value;
  } keys[] = {{3, 500}, {3, 200}, {3, 900}, {7, 0}, {7, 40}, {186, 11}, {187, 5}, {255, 6}};
  for (const auto& k : keys) {
    rows.push_back(LeRecord(kKeyRecordSize).u8(9, k.id).u16(12, k.value));
  }
  const std::vector<uint8_t> table = leConcat(rows);
  uint16_t out[kKeyIdCount];
  std::fill(std::begin(out), std::end(out), uint16_t{77});
  buildKeyConfig(table.data(), static_cast<int32_t>(rows.size()), out);
  EXPECT_EQ(out[3], 200);
  EXPECT_EQ(out[7], 40); // a 0 value leaves the slot open for the next
  EXPECT_EQ(out[186], 11);
  EXPECT_EQ(out[0], 0);
}

TEST(ScheduleTime, FiveSignedBytesAndOnlyAboveZeroStored) {
  const int8_t time[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(scheduleTime(time), 10'000'000 + 200'000 + 3'000 + 40 + 5);
  int32_t value = 77;
  const int8_t zero[5] = {0, 0, 0, 0, 0};
  applyScheduleTime(&value, zero);
  EXPECT_EQ(value, 77);
  const int8_t negative[5] = {0, 0, 0, -1, 0};
  applyScheduleTime(&value, negative);
  EXPECT_EQ(value, 77);
  applyScheduleTime(&value, time);
  EXPECT_EQ(value, scheduleTime(time));
}

} // namespace
