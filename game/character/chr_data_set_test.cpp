#include "game/character/chr_data_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/character/chr_appearance.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/online/tuning_data.h"
#include "system/testsupport/offs3_builder.h"

namespace {

TEST(ChrDataSet, EnemyAndNpcTablesSplitAtTheEnemyRange) {
  ChrWorldScope world;
  // The same ids in both tables, told apart by byte 33.
  std::vector<LeRecord> npc, enemy;
  for (uint16_t id : {19999, 20000, 49998, 49999}) {
    npc.push_back(chrParamRecord(id).u8(33, 1));
    enemy.push_back(chrParamRecord(id).u8(33, 2));
  }
  world.tables().set(12, chrTable(npc)).set(18, chrTable(enemy));
  world.rebind();
  struct Case {
    uint16_t id;
    uint8_t side;
  } cases[] = {{19999, 1}, {20000, 2}, {49998, 2}, {49999, 1}};
  for (const Case& c : cases) {
    const CHR_PARAM_SETTING* p = world.dataSet().findParamSetting(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->initialSide(), c.side) << c.id;
  }
  EXPECT_EQ(world.dataSet().findParamSetting(12345), nullptr);
  EXPECT_EQ(world.dataSet().findParamSetting(0), nullptr);
}

TEST(ChrDataSet, BinarySearchFindsEveryKeyAndNothingBetween) {
  ChrWorldScope world;
  std::vector<LeRecord> records;
  for (uint16_t id = 2; id < 400; id += 3)
    records.push_back(chrParamRecord(id));
  world.install(records);
  for (uint16_t id = 0; id < 410; ++id) {
    const CHR_PARAM_SETTING* p = world.dataSet().findParamSetting(id);
    if (id >= 2 && id < 400 && (id - 2) % 3 == 0) {
      ASSERT_NE(p, nullptr) << id;
      EXPECT_EQ(p->charaId(), id);
    } else {
      EXPECT_EQ(p, nullptr) << id;
    }
  }
  // One record: its own key only (no index wraps below the first).
  CChrParamData single;
  const std::vector<uint8_t> one = chrTable({chrParamRecord(7)});
  ASSERT_TRUE(single.attach(one.data(), 1));
  EXPECT_NE(single.lookup(7), nullptr);
  EXPECT_EQ(single.lookup(6), nullptr);
  EXPECT_EQ(single.lookup(8), nullptr);
}

TEST(ChrDataSet, TuningRecordsShadowTheTablesAndTheirCountStaysInsideTheArray) {
  ChrWorldScope world;
  world.install({chrParamRecord(5).u8(33, 1), chrParamRecord(20005).u8(33, 1)});
  // Five whole records and a torn sixth: only whole records count.
  std::vector<LeRecord> tuning = {chrParamRecord(5).u8(33, 7), chrParamRecord(20005).u8(33, 8)};
  std::vector<uint8_t> container = chrTuningContainer(tuning);
  tuningData().deliver(container);
  EXPECT_FALSE(world.dataSet().findParamSetting(5)->initialSide() == 7);
  EXPECT_TRUE(world.dataSet().refreshTuningParams(true));
  EXPECT_EQ(world.dataSet().findParamSetting(5)->initialSide(), 7);
  EXPECT_EQ(world.dataSet().findParamSetting(20005)->initialSide(), 8);
  EXPECT_NE(world.dataSet().findOwnParamSetting(5), nullptr);
  EXPECT_EQ(world.dataSet().findOwnParamSetting(6), nullptr);
  // Nothing pending: the only-if-pending refresh reports nothing new.
  EXPECT_FALSE(world.dataSet().refreshTuningParams(true));
  EXPECT_TRUE(world.dataSet().refreshTuningParams(false));

  std::vector<uint8_t> torn = chrTable({chrParamRecord(9).u8(33, 3)});
  torn.resize(torn.size() + 100, 0xEE);
  tuningData().deliver(Offs3Builder(kOffs3Plain, false).add({}).add({}).add(torn).build());
  world.dataSet().refreshTuningParams(true);
  EXPECT_EQ(world.dataSet().findOwnParamSetting(9)->initialSide(), 3);
  EXPECT_EQ(world.dataSet().findOwnParamSetting(5), nullptr);

  // A container that does not parse, or lacks section 2, leaves no tuning view.
  for (const std::vector<uint8_t>& bad : {offs3Bytes("OFS3 and nothing else"),
                                          Offs3Builder(kOffs3Plain, false).add(torn).build()}) {
    tuningData().deliver(bad);
    EXPECT_TRUE(world.dataSet().refreshTuningParams(true));
    EXPECT_EQ(world.dataSet().findOwnParamSetting(9), nullptr);
    EXPECT_EQ(world.dataSet().findParamSetting(5)->initialSide(), 1);
  }
}

TEST(ChrDataSet, GraphicAndProfileTablesChosenByTheFirstEnemyKey) {
  ChrWorldScope world;
  // Enemy 20001 names graphic 299 (below the first enemy key 300) and
  // profile 300; NPC 8 names graphic 300.
  world.tables().set(12, chrTable({chrParamRecord(8).u16(4, 300).u16(6, 299)}));
  world.tables().set(18, chrTable({chrParamRecord(20001).u16(4, 299).u16(6, 300)}));
  world.tables().set(11, chrTable({chrGraphicRecord(299).u8(66, 1), chrGraphicRecord(300).u8(66, 2)}));
  world.tables().set(17, chrTable({chrGraphicRecord(300).u8(66, 3), chrGraphicRecord(301).u8(66, 4)}));
  world.tables().set(10, chrTable({chrProfileRecord(299, 11), chrProfileRecord(300, 12)}));
  world.tables().set(16, chrTable({chrProfileRecord(300, 13)}));
  world.rebind();
  EXPECT_EQ(world.dataSet().findGraphicSetting(20001)->bodyType(), 1);
  EXPECT_EQ(world.dataSet().findGraphicSetting(8)->bodyType(), 3);
  EXPECT_EQ(world.dataSet().findProfileSetting(20001)->nameMessageId(), 13);
  EXPECT_EQ(world.dataSet().findProfileSetting(8)->nameMessageId(), 11);
  EXPECT_EQ(world.dataSet().findGraphicSetting(9), nullptr);
}

TEST(ChrDataSet, LookFieldsOfTheGraphicRecordReadItsBytes) {
  ChrWorldScope world;
  // Chara 7 names graphic 40; the record is written byte-wise at the offsets
  // the graphic tables use.
  LeRecord graphic = chrGraphicRecord(40).i16(2, 321).u8(66, 1).u8(67, 4).i32(68, 9).f32(72, 5.0f).f32(76, 7.5f);
  graphic.f32(80, 0.25f).u8(84, 200);
  for (int32_t i = 0; i < 9; ++i)
    graphic.f32(88 + 4 * static_cast<size_t>(i), 0.1f * static_cast<float>(i));
  world.tables().set(12, chrTable({chrParamRecord(7).u16(4, 40)}));
  world.tables().set(11, chrTable({graphic}));
  world.rebind();
  const CHR_GRAPHIC_SETTING* g = findGraphicSetting(7);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g, world.dataSet().findGraphicSetting(7));
  EXPECT_EQ(g->graphicId(), 40);
  EXPECT_EQ(g->modelId(), 321);
  EXPECT_EQ(g->bodyType(), 1);
  EXPECT_EQ(g->shading(), 4);
  EXPECT_EQ(g->settingIndex(), 9);
  EXPECT_EQ(g->percent(0), 5.0f);
  EXPECT_EQ(g->percent(1), 7.5f);
  EXPECT_EQ(g->percent(2), 0.25f);
  EXPECT_EQ(g->colourKind(), 200);
  for (int32_t i = 0; i < 9; ++i)
    EXPECT_EQ(g->colour(i / 3, i % 3), 0.1f * static_cast<float>(i)) << i;

  // The setters write the same bytes, so a record built in place matches.
  CHR_GRAPHIC_SETTING built;
  built.setGraphicId(40);
  built.setModelId(321);
  built.setBodyType(1);
  built.setShading(4);
  built.setSettingIndex(9);
  built.setPercent(0, 5.0f);
  built.setPercent(1, 7.5f);
  built.setPercent(2, 0.25f);
  built.setColourKind(200);
  for (int32_t i = 0; i < 9; ++i)
    built.setColour(i / 3, i % 3, 0.1f * static_cast<float>(i));
  EXPECT_EQ(std::memcmp(built.bytes, g->bytes, sizeof built.bytes), 0);

  // Without a world there is no record.
  setWorldChrDataSet(nullptr);
  EXPECT_EQ(findGraphicSetting(7), nullptr);
  setWorldChrDataSet(&world.dataSet());
}

TEST(ChrDataSet, ByteKeyedTablesNeverFindIdsAbove255) {
  ChrWorldScope world;
  world.tables().set(31, leConcat({LeRecord(20).u8(0, 0), LeRecord(20).u8(0, 255)}));
  world.tables().set(33, leConcat({LeRecord(12).u8(0, 1), LeRecord(12).u8(0, 200)}));
  world.rebind();
  EXPECT_NE(world.dataSet().findLoiterData(255), nullptr);
  EXPECT_NE(world.dataSet().findLoiterData(0), nullptr);
  EXPECT_EQ(world.dataSet().findLoiterData(256), nullptr);
  EXPECT_EQ(world.dataSet().findLoiterData(511), nullptr);
  EXPECT_NE(world.dataSet().findSensorData(200), nullptr);
  EXPECT_EQ(world.dataSet().findSensorData(200 + 256), nullptr);
}

TEST(ChrDataSet, PersonalSlotNeedsTheRecordsByteAndAtMost300) {
  ChrWorldScope world;
  world.install({chrParamRecord(3, 0xFFFF, 300), chrParamRecord(4, 0xFFFF, 301),
                 chrParamRecord(5, 0xFFFF, 10).u8(21, 0)});
  EXPECT_EQ(getChrPersonalSlot(3), 300);
  EXPECT_EQ(getChrPersonalSlot(4), 0xFFFF);
  EXPECT_EQ(getChrPersonalSlot(5), 0xFFFF);
  EXPECT_EQ(getChrPersonalSlot(6), 0xFFFF);
  setWorldChrDataSet(nullptr);
  EXPECT_EQ(getChrPersonalSlot(3), 0xFFFF);
  setWorldChrDataSet(&world.dataSet());
}

TEST(ChrDataSet, AttachWithoutRecordsKeepsTheOldOnesAndInitializeReportsMissingTables) {
  ChrWorldScope world;
  world.install({chrParamRecord(1)});
  const CChrParamData& table = world.dataSet().paramData(0);
  EXPECT_FALSE(world.dataSet().attachParamTable(0, nullptr, 4));
  const std::vector<uint8_t> other = chrTable({chrParamRecord(2)});
  EXPECT_FALSE(world.dataSet().attachParamTable(0, other.data(), 0));
  EXPECT_NE(world.dataSet().findParamSetting(1), nullptr);
  EXPECT_EQ(table.countFromSize(760 * 3 + 759), 3u);
  EXPECT_EQ(table.countFromSize(-5), 0u);

  // Attach, material, loiter and sensor absent: bound all the same, not all there.
  EXPECT_FALSE(world.dataSet().initialize());
  EXPECT_NE(world.dataSet().findParamSetting(1), nullptr);
  world.tables().set(5, Offs3Builder(kOffs3Plain, false).add({}).build());
  world.tables().set(66, Offs3Builder(kOffs3Plain, false).add({}).build());
  world.tables().set(31, LeRecord(20).bytes()).set(33, LeRecord(12).bytes());
  world.tables().set(18, chrTable({chrParamRecord(20000)}));
  world.tables().set(17, chrTable({chrGraphicRecord(20000)})).set(16, chrTable({chrProfileRecord(20000)}));
  EXPECT_TRUE(world.dataSet().initialize());
}

// The search over the key copy lands where the search over the records
// lands, for sorted, unsorted and duplicate keys alike.
TEST(ChrDataSet, KeySearchMatchesTheSearchOverRecords) {
  auto plain = [](const std::vector<uint8_t>& bytes, uint32_t count, uint16_t id) -> const CHR_PARAM_SETTING* {
    const auto* records = reinterpret_cast<const CHR_PARAM_SETTING*>(bytes.data());
    if (count == 0 || id < records[0].charaId() || id > records[count - 1].charaId())
      return nullptr;
    uint32_t low = 0, high = count;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (records[mid].charaId() == id)
        return &records[mid];
      if (records[mid].charaId() < id)
        low = mid + 1;
      else
        high = mid;
    }
    return nullptr;
  };
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int32_t round = 0; round < 40; ++round) {
    const uint32_t count = 1 + next() % 60;
    std::vector<LeRecord> records;
    for (uint32_t i = 0; i < count; ++i)
      records.push_back(chrParamRecord(static_cast<uint16_t>(round % 2 == 0 ? i * 3 + next() % 3 : next() % 90)));
    const std::vector<uint8_t> bytes = leConcat(records);
    CChrParamData table;
    ASSERT_TRUE(table.attach(bytes.data(), count));
    for (uint16_t id = 0; id < 200; ++id)
      ASSERT_EQ(table.lookup(id), plain(bytes, count, id)) << round << " " << id;
  }
}

// The slot index answers what the lookup of the parameter record answers,
// for every id, through table and tuning changes, unsorted and duplicate
// keys included.
TEST(ChrDataSet, SlotIndexMatchesThePlainLookup) {
  ChrWorldScope world;
  auto agree = [&](const char* step) {
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
      const uint16_t plain = CChrDataSet::progressSlotOfRecord(world.dataSet().findParamSetting(uint16_t(id)));
      ASSERT_EQ(world.dataSet().progressSlotOf(uint16_t(id)), plain) << step << " " << id;
    }
  };
  agree("empty");
  world.install({chrParamRecord(1, 0, 0), chrParamRecord(5, 419, 3), chrParamRecord(6, 420, 3),
                 chrParamRecord(7, 8, 8).u8(21, 0), chrParamRecord(20000, 12), chrParamRecord(49999, 13)});
  agree("tables");
  // An enemy id in the NPC table and an NPC id in the enemy table are never found.
  world.tables().set(12, chrTable({chrParamRecord(1, 0), chrParamRecord(20001, 30)}));
  world.tables().set(18, chrTable({chrParamRecord(3, 31), chrParamRecord(20002, 32)}));
  world.rebind();
  agree("misplaced ids");
  EXPECT_EQ(world.dataSet().progressSlotOf(20001), 0xFFFF);
  // Unsorted and duplicate keys.
  std::vector<uint8_t> unsorted = leConcat({chrParamRecord(9, 1), chrParamRecord(2, 2), chrParamRecord(9, 3),
                                            chrParamRecord(4, 4), chrParamRecord(4, 5)});
  world.dataSet().attachParamTable(0, unsorted.data(), 5);
  agree("unsorted");
  tuningData().deliver(chrTuningContainer({chrParamRecord(2, 100), chrParamRecord(20002, 0xFFFF)}));
  world.dataSet().refreshTuningParams(true);
  agree("tuning");
  EXPECT_EQ(world.dataSet().progressSlotOf(2), 100);
  world.dataSet().clear();
  agree("cleared");
}

TEST(ChrDataSet, InitChrParamSettingFillsTheEightEntries) {
  CHR_PARAM_SETTING record{};
  std::memset(record.bytes + 596, 0x5A, 32);
  initChrParamSetting(&record);
  for (int32_t i = 0; i < 8; ++i) {
    const size_t e = 308 + 36 * static_cast<size_t>(i);
    uint32_t w0, w4, w12, w28;
    int32_t w24;
    std::memcpy(&w0, record.bytes + e, 4);
    std::memcpy(&w4, record.bytes + e + 4, 4);
    std::memcpy(&w12, record.bytes + e + 12, 4);
    std::memcpy(&w24, record.bytes + e + 24, 4);
    std::memcpy(&w28, record.bytes + e + 28, 4);
    EXPECT_EQ(w0, 0xFFFFu);
    EXPECT_EQ(w4, 0xFF0000u);
    EXPECT_EQ(w12, 25600u);
    EXPECT_EQ(w24, -1);
    EXPECT_EQ(w28, 0xFFFFu);
  }
  for (size_t o = 596; o < 628; ++o)
    EXPECT_EQ(record.bytes[o], 0) << o;
  EXPECT_EQ(record.bytes[0], 0);
  EXPECT_EQ(record.bytes[759], 0);
}

TEST(ChrMaterial, SectionsAndValuesAreFoundByKey) {
  auto values = [](uint32_t key, float a) {
    return LeRecord(20).u32(0, key).f32(4, a).f32(8, a + 1).f32(12, a + 2).f32(16, a + 3);
  };
  const std::vector<uint8_t> nested =
      Offs3Builder(kOffs3Plain, false).add(offs3Bytes("section0")).add(offs3Bytes("section1")).build();
  const std::vector<uint8_t> container = Offs3Builder(kOffs3Plain, false)
                                             .add(LeRecord(32).bytes())
                                             .add(LeRecord(16).bytes())
                                             .add(LeRecord(8).bytes())
                                             .add(leConcat({values(3, 1.0f), values(9, 5.0f)}))
                                             .add(LeRecord(28).u32(0, 4).f32(4, 7.0f).bytes())
                                             .add(nested)
                                             .build();
  ASSERT_TRUE(loadChrMaterialTable(container.data(), static_cast<int64_t>(container.size())));
  EXPECT_EQ(chrMaterialTable().counts[0], 2u);
  EXPECT_EQ(chrMaterialTable().counts[3], 2u);

  std::vector<CHR_MATERIAL_ENTRY> entries(4);
  auto entry = [&](int32_t i, uint8_t kind, uint32_t key, int16_t section) {
    entries[i].bytes[5] = kind;
    std::memcpy(entries[i].bytes + 8, &key, 4);
    std::memcpy(entries[i].bytes + 14, &section, 2);
  };
  entry(0, 3, 9, 1);
  entry(1, 4, 4, -1);
  entry(2, 3, 5, 2);
  entry(3, 7, 3, 0);
  float out[4] = {};
  ASSERT_TRUE(findChrMaterialValues(entries.data(), 4, 0, out));
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[3], 8.0f);
  ASSERT_TRUE(findChrMaterialValues(entries.data(), 4, 1, out));
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_FALSE(findChrMaterialValues(entries.data(), 4, 2, out)); // key 5 missing
  EXPECT_FALSE(findChrMaterialValues(entries.data(), 4, 3, out)); // kind 7
  EXPECT_FALSE(findChrMaterialValues(entries.data(), 4, 4, out)); // n past the list

  CChrMaterialSection section;
  ASSERT_TRUE(findChrMaterialSection(entries.data(), 4, 0, &section));
  EXPECT_EQ(section.kind, 1);
  EXPECT_EQ(std::memcmp(section.section, "section1", 8), 0);
  ASSERT_TRUE(findChrMaterialSection(entries.data(), 4, 1, &section));
  EXPECT_EQ(section.kind, 2);
  ASSERT_TRUE(findChrMaterialSection(entries.data(), 4, 2, &section));
  EXPECT_EQ(section.kind, 2);
  EXPECT_FALSE(findChrMaterialSection(entries.data(), 4, 4, &section));

  // A null or broken container empties the views and still succeeds.
  EXPECT_TRUE(loadChrMaterialTable(nullptr, 0));
  EXPECT_EQ(chrMaterialTable().counts[3], 0u);
  const std::vector<uint8_t> junk = offs3Bytes("not a container");
  EXPECT_TRUE(loadChrMaterialTable(junk.data(), static_cast<int64_t>(junk.size())));
  EXPECT_FALSE(findChrMaterialValues(entries.data(), 4, 0, out));
}

} // namespace
