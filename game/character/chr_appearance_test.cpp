#include "game/character/chr_appearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_progress_data.h"
#include "game/character/model/personal_selection.h"
#include "game/character/testsupport/appearance_fixtures.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/message_table.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "system/testsupport/offs3_builder.h"
#include "game/data/testsupport/message_image.h"

namespace {

int16_t readS16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t readS32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Item entry i of a test character's setting record.
void setItemEntry(CTestChr& chr, int32_t index, int8_t category, int16_t number) {
  uint8_t* at = chr.settingRecord.bytes + ChrSetting::kItemEntries + 4 * index;
  at[0] = static_cast<uint8_t>(category);
  std::memcpy(at + 2, &number, 2);
}

class ChrAppearance : public LimitReportCapture {
protected:
  void SetUp() override {
    LimitReportCapture::SetUp();
    m_chr = std::make_unique<CTestChr>(&m_cell, kChara << 16);
  }
  void TearDown() override {
    m_chr.reset();
    resetChrRecordLinks();
    resetItemLinks();
    bindPersonalSelectionTable(nullptr, 0);
    LimitReportCapture::TearDown();
  }

  static constexpr uint32_t kChara = 120;
  CChrBase* m_cell = nullptr;
  std::unique_ptr<CTestChr> m_chr;
};

TEST(ChrAppearanceRecord, DefaultImageAndGraphicSetting) {
  const CHR_APPEARANCE_RECORD record;
  uint8_t image[32];
  std::memcpy(image, &record, sizeof image);
  const uint8_t expected[28] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,   0,   0,   127, 127, 127, 0, 127, 127,
                                127,  0,    127,  127,  127,  0,   127, 127, 127, 0,   50,  50, 50,  0};
  EXPECT_EQ(std::memcmp(image, expected, sizeof expected), 0);

  CHR_APPEARANCE_RECORD fromSetting;
  fromSetting.applyGraphicSetting(GraphicSettingBuilder(7)
                                      .percents(5.0f, 7.5f, 0.29f)
                                      .colourKind(200)
                                      .colour(0, 1.0f, 0.5f, 0.0f)
                                      .colour(1, 0.2f, 0.2f, 0.2f)
                                      .colour(2, 0.0f, 0.0f, 1.0f)
                                      .build());
  EXPECT_EQ(fromSetting.percents[0], 50);
  EXPECT_EQ(fromSetting.percents[1], 75);
  EXPECT_EQ(fromSetting.percents[2], 2); // 0.29 x 0.1 x 100 = 2.9 in float
  EXPECT_EQ(fromSetting.colourKind, 127);
  const uint8_t colours[4][4] = {{255, 127, 0, 0}, {51, 51, 51, 0}, {0, 0, 255, 0}, {0, 0, 255, 0}};
  EXPECT_EQ(std::memcmp(fromSetting.colours, colours, sizeof colours), 0);
  EXPECT_EQ(fromSetting.id, -1);
  EXPECT_EQ(fromSetting.state, 0);
}

TEST_F(ChrAppearance, PercentFromSettingIsTruncatedAndKeptWithin100) {
  struct Case {
    float value;
    uint8_t percent;
    bool reported;
  };
  const Case cases[] = {
      {0.0f, 0, false},   {5.0f, 50, false},  {9.99f, 99, false},
      {10.0f, 100, false}, {12.0f, 100, true}, {-1.0f, 0, true},
      {std::numeric_limits<float>::quiet_NaN(), 0, true},
  };
  for (const Case& c : cases) {
    lines().clear();
    EXPECT_EQ(appearancePercentFromSetting(c.value), c.percent) << c.value;
    EXPECT_EQ(lines().size(), c.reported ? 1u : 0u) << c.value;
  }
}

TEST_F(ChrAppearance, SelectionByteIsKeptBetweenMinusOneAnd127) {
  struct Case {
    int32_t value;
    int8_t stored;
    bool reported;
  };
  const Case cases[] = {{200, 127, true}, {-5, -1, true}, {128, 127, true}, {50, 50, false},
                        {-1, -1, false},  {127, 127, false}};
  for (const Case& c : cases) {
    lines().clear();
    m_chr->appearance.selection = 3;
    m_chr->setAppearanceByte(c.value);
    EXPECT_EQ(m_chr->appearance.selection, c.stored) << c.value;
    ASSERT_EQ(lines().size(), c.reported ? 1u : 0u) << c.value;
    if (c.reported) { // the old value closes the line of this store family
      EXPECT_EQ(body(lines()[0]), "3");
    }
  }
}

TEST_F(ChrAppearance, ModelIdTakesTheFirstOverrideSet) {
  const CHR_GRAPHIC_SETTING record = GraphicSettingBuilder(kChara).model(12).build();
  struct Case {
    bool withRecord;
    int16_t field4, field5;
    int32_t modelId;
  };
  const Case cases[] = {
      {false, -1, -1, -1}, {true, -1, -1, 12}, {true, -1, 300, 300}, {true, 7, 300, 7}, {false, -1, 300, 300},
  };
  for (const Case& c : cases) {
    m_chr->graphicRecord = c.withRecord ? &record : nullptr;
    m_chr->graphicOverride.fields[4] = c.field4;
    m_chr->graphicOverride.fields[5] = c.field5;
    EXPECT_EQ(m_chr->getModelId(), c.modelId) << c.field4 << " " << c.field5;
  }
}

TEST_F(ChrAppearance, GraphicOverridesAreWrittenInBitOrder) {
  for (int32_t i = 0; i < 8; ++i)
    m_chr->graphicOverride.fields[i] = static_cast<int16_t>(100 + i);
  m_chr->appearance.selection = 9;

  uint8_t buffer[32];
  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(m_chr->writeGraphicOverrides(buffer, 0x11), 8);
  const uint8_t expected[8] = {104, 0, 0, 9, 100, 0, 4, 0xEE};
  EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
  EXPECT_EQ(buffer[8], 0xEE);

  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(m_chr->writeGraphicOverrides(buffer, 0xFF), 28); // bit 7 is not a field
  const int32_t fieldOfBit[7] = {4, 5, 2, 3, 0, 1, 6};
  for (int32_t bit = 0; bit < 7; ++bit) {
    EXPECT_EQ(readS16(buffer + 4 * bit), 100 + fieldOfBit[bit]) << bit;
    EXPECT_EQ(buffer[4 * bit + 2], bit);
    EXPECT_EQ(buffer[4 * bit + 3], bit < 2 ? 9 : 0xEE) << bit;
  }
  EXPECT_EQ(m_chr->writeGraphicOverrides(buffer, 0), 0);
}

TEST_F(ChrAppearance, ChangeMaskComparesWithTheAppliedCopy) {
  struct Case {
    const char* what;
    int32_t field;
    int16_t value;
    int16_t applied4, applied5;
    uint32_t mask;
  };
  const Case cases[] = {
      {"field 0", 0, 5, -1, -1, 0x10},
      {"field 1", 1, 5, -1, -1, 0x20},
      {"field 2", 2, 5, -1, -1, 0x04},
      {"field 3", 3, 5, -1, -1, 0x08},
      {"field 6", 6, 5, -1, -1, 0x40},
      {"field 7 is not sent", 7, 5, -1, -1, 0},
      {"model first choice", 4, 20, -1, -1, 0x01},
      {"model second choice", 5, 30, -1, -1, 0x02},
      // Field 5 changes under a set field 4: the effective model stays.
      {"hidden second choice", 5, 30, 20, -1, 0},
      // Field 4 is cleared while field 5 gives the same model.
      {"same effective model", 4, -1, 30, 30, 0},
  };
  for (const Case& c : cases) {
    m_chr->appliedGraphicOverride.clear();
    m_chr->appliedGraphicOverride.fields[4] = c.applied4;
    m_chr->appliedGraphicOverride.fields[5] = c.applied5;
    m_chr->graphicOverride = m_chr->appliedGraphicOverride;
    if (c.what == std::string("hidden second choice"))
      m_chr->graphicOverride.fields[4] = 20;
    m_chr->graphicOverride.fields[c.field] = c.value;
    EXPECT_EQ(m_chr->getGraphicChangeMask(), c.mask) << c.what;
  }
}

TEST(ChrPartEntryRecord, PreparedAndWritten) {
  uint8_t record[kPartEntryRecordSize];
  std::memset(record, 0xAB, sizeof record);
  preparePartEntryRecord(record);
  const uint8_t prepared[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(record, prepared, sizeof prepared), 0);

  ITEM_DATA item{};
  item.number = 0x1234;
  item.category = 7;
  item.flags = 0x24;
  item.uniqueNumber = 99; // not sent
  item.abilitySlot[0] = 0x0102;
  item.abilitySlot[1] = 0x0304;
  item.appearanceId = 0xFFFE;
  item.plus = 5;
  item.socketCount = 2;
  item.sockets[0] = -3;
  item.sockets[1] = 0x10;
  item.count = 9; // not sent
  std::memset(record + 17, 0xAB, 3);
  writePartEntryRecord(record, item, 6);
  const uint8_t expected[20] = {0x34, 0x12, 7,    0x24, 0x02, 0x01, 0x04, 0x03, 0xFE, 0xFF,
                                5,    2,    0xFD, 0xFF, 0x10, 0x00, 6,    0xAB, 0xAB, 0xAB};
  EXPECT_EQ(std::memcmp(record, expected, sizeof expected), 0);
}

TEST_F(ChrAppearance, AppearanceImageIs204Bytes) {
  m_chr->appearance.id = 0x01020304;
  m_chr->appearance.selection = 17;
  m_chr->appearance.percents[1] = 80;
  m_chr->appearance.extra = 0x5A;
  m_chr->appearance.tail[0] = 0x77; // stays with the character
  for (int32_t i = 0; i < 8; ++i)
    m_chr->graphicOverride.fields[i] = static_cast<int16_t>(-1 - i);
  m_chr->equipItems[3].number = 450;
  m_chr->equipItems[3].category = 2;
  m_chr->equipItems[3].plus = 3;

  std::vector<uint8_t> buffer(CChrBase::kAppearanceImageSize + 4, 0xCD);
  ASSERT_EQ(m_chr->writeAppearance(buffer.data()), 204);
  EXPECT_EQ(readS32(buffer.data()), 0x01020304);
  EXPECT_EQ(buffer[6], 0);
  EXPECT_EQ(buffer[7], 17);
  EXPECT_EQ(buffer[25], 80);
  EXPECT_EQ(buffer[27], 0x5A);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(readS16(buffer.data() + 28 + 2 * i), -1 - i);
  for (int32_t slot = 0; slot < 8; ++slot) {
    const uint8_t* rec = buffer.data() + 44 + 20 * slot;
    EXPECT_EQ(rec[16], slot);
    EXPECT_EQ(rec[17], 0xCD) << "reserved bytes are the caller's";
    EXPECT_EQ(rec[19], 0xCD);
  }
  const uint8_t* third = buffer.data() + 44 + 60;
  EXPECT_EQ(readS16(third), 450);
  EXPECT_EQ(third[2], 2);
  EXPECT_EQ(third[10], 3);
  EXPECT_EQ(buffer[204], 0xCD) << "nothing past the image";

  uint8_t header[4] = {1, 2, 3, 4};
  EXPECT_EQ(m_chr->writeAppearanceHeader(header, 0x42), 4);
  EXPECT_EQ(header[0], 0x42);
  EXPECT_EQ(header[1], 2);
}

TEST_F(ChrAppearance, HeightOffsetFromCharaOrHeightByte) {
  struct Case {
    uint32_t chara;
    uint8_t height;
    float offset;
  };
  const Case cases[] = {
      {120, 75, -0.1f}, {120, 0, 0.2f}, {120, 50, 0.0f}, {120, 100, -0.2f}, {120, 25, 0.1f},
      {4, 75, 0.19f},   {53, 0, 0.0f},  {80, 0, 0.12f},  {11, 100, -0.30f},
  };
  for (const Case& c : cases) {
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, c.chara << 16);
    chr.appearance.percents[1] = c.height;
    EXPECT_NEAR(chr.getAppearanceHeightOffset(), c.offset, 1e-6f) << c.chara << " " << int(c.height);
  }
}

TEST(ChrAppearanceRecord, MotionSetToItemEntry) {
  const std::pair<uint32_t, int32_t> map[] = {{1, 2},  {2, 6},  {4, 5}, {5, 7}, {6, 9},  {10, 4},
                                              {11, 3}, {14, 8}, {35, 10}, {0, 1}, {3, 1}, {36, 1}};
  for (const auto& [motionSet, entry] : map)
    EXPECT_EQ(weaponItemEntryOfMotionSet(motionSet), entry) << motionSet;
}

TEST_F(ChrAppearance, WeaponItemByMotionSet) {
  int32_t category = 0, number = 0;
  m_chr->setting = nullptr;
  EXPECT_EQ(m_chr->getWeaponItemId(&category, &number), -1) << "no record";
  EXPECT_EQ(category, -1);
  m_chr->setting = &m_chr->settingRecord;

  setItemEntry(*m_chr, 1, 3, 100);
  setItemEntry(*m_chr, 10, -1, 5);
  setItemEntry(*m_chr, 2, 4, 7);
  struct Case {
    uint32_t motionSet;
    int32_t id;
  };
  const Case cases[] = {{35, 30100}, {1, 40007}, {0, 30100}, {99, 30100}};
  for (const Case& c : cases) {
    m_chr->weaponStyle = c.motionSet;
    EXPECT_EQ(m_chr->getWeaponItemId(&category, &number), c.id) << c.motionSet;
    EXPECT_EQ(category * 10000 + number, c.id);
  }
  m_chr->weaponStyle = 35;
  EXPECT_TRUE(m_chr->isWeaponItem(3, 100));
  EXPECT_FALSE(m_chr->isWeaponItem(-1, 5));

  m_chr->weaponOverrides[1] = 50012;
  EXPECT_EQ(m_chr->getWeaponItemId(&category, &number), 50012);
  EXPECT_EQ(category, 5);
  EXPECT_EQ(number, 12);
  m_chr->weaponOverrides[1] = -1;

  setItemEntry(*m_chr, 1, 3, -1);
  EXPECT_EQ(m_chr->getWeaponItemId(&category, &number), -1) << "entry 1 incomplete too";
  EXPECT_FALSE(m_chr->isWeaponItem(-1, -1));
}

TEST_F(ChrAppearance, HeldItemOverrideTellsTheController) {
  struct Recorder final : CChrControllerBase {
    Recorder() : CChrControllerBase(kKindNpc) {}
    void onHeldItemChanged(CChrBase&, bool changed, int32_t slot) override {
      calls.push_back(slot);
      EXPECT_TRUE(changed);
    }
    std::vector<int32_t> calls;
  } controller;
  m_chr->controller = &controller;
  setItemEntry(*m_chr, 0, -1, 4);
  setItemEntry(*m_chr, 1, 2, 8);
  EXPECT_EQ(m_chr->getEffectiveHeldItem(), 20008) << "entry 0 incomplete";

  m_chr->setHeldItemOverride(10001, 1); // old -1, effective 10001: told
  EXPECT_EQ(m_chr->getEffectiveHeldItem(), 10001);
  m_chr->setHeldItemOverride(10002, 0); // old -1, effective 10002: told
  m_chr->setHeldItemOverride(10003, 1); // old 10001, effective still 10002: told
  m_chr->setHeldItemOverride(10002, 0); // old equals the effective item: not told
  m_chr->setHeldItemOverride(5, 2);     // ignored
  m_chr->setHeldItemOverride(5, -1);    // ignored
  EXPECT_EQ(controller.calls, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(m_chr->getEffectiveHeldItem(), 10002);
  m_chr->controller = nullptr;
}

TEST_F(ChrAppearance, NamePlateAndIconKinds) {
  const ScopedPlayerParty partySide1({});
  struct Case {
    uint8_t sideKind, iconKind;
    uint8_t plate, icon;
  };
  const Case cases[] = {
      {1, 0, 3, 0}, {2, 1, 4, 1}, {3, 2, 4, 2}, {4, 3, 5, 3},
      {5, 12, 1, 12}, {6, 13, 2, 2}, {0, 255, 2, 2},
  };
  m_chr->side = CChrBase::kSideEnemy;
  for (const Case& c : cases) {
    m_chr->settingRecord.bytes[ChrSetting::kSideKind] = c.sideKind;
    m_chr->settingRecord.bytes[ChrSetting::kIconKind] = c.iconKind;
    uint8_t plate = 99, icon = 99;
    EXPECT_EQ(m_chr->getNamePlateKind(&plate), c.plate) << int(c.sideKind);
    EXPECT_EQ(plate, c.plate);
    EXPECT_EQ(m_chr->getIconKind(&icon), c.icon) << int(c.iconKind);
    EXPECT_EQ(icon, c.icon);
  }
  m_chr->setting = nullptr;
  EXPECT_EQ(m_chr->getNamePlateKind(nullptr), 2);
  EXPECT_EQ(m_chr->getIconKind(nullptr), 2);
  m_chr->side = CChrBase::kSideParty;
  EXPECT_EQ(m_chr->getNamePlateKind(nullptr), 0);
  EXPECT_EQ(m_chr->getIconKind(nullptr), 0);
}

// Personal records and progress records by chara id for the links.
std::array<uint8_t, ChrPersonal::kSize> g_personal;
bool g_hasPersonal = false;
uint8_t* personalOf(int32_t charaId) { return g_hasPersonal && charaId == 120 ? g_personal.data() : nullptr; }

TEST_F(ChrAppearance, RefreshGraphicRecordTakesTheSelectionOfTheModel) {
  const CHR_SELECTION_ENTRY table[] = {{300, 0}, {300, 1}, {12, 1}, {40, 0}};
  bindPersonalSelectionTable(table, 4);
  ChrWorldScope world;
  world.install({chrParamRecord(kChara)}, {GraphicSettingBuilder(kChara).model(12).build()});
  CHR_PROGRESS_DATA progress{};
  setDefaultChrProgressData(kChara, &progress);
  ChrRecordLinks links;
  links.personalData = personalOf;
  setChrRecordLinks(links);

  struct Case {
    const char* what;
    bool personal;
    uint8_t bodyType;
    int16_t field4, field5;
    int8_t selection;
  };
  const Case cases[] = {
      {"no personal record", false, 2, -1, 300, 0},
      {"record's model, female", true, 2, -1, -1, 33},
      {"record's model, no male entry", true, 1, -1, -1, 0},
      {"second choice, male", true, 1, -1, 300, 11},
      {"second choice, female", true, 2, -1, 300, 22},
      {"first choice wins", true, 1, 40, 300, 44},
  };
  for (const Case& c : cases) {
    g_hasPersonal = c.personal;
    g_personal = PersonalRecordBuilder(kChara)
                     .bodyType(c.bodyType)
                     .selection(0, 11)
                     .selection(1, 22)
                     .selection(2, 33)
                     .selection(3, 44)
                     .build();
    for (int32_t i = 0; i < 8; ++i)
      progress.graphicBlock()[i] = static_cast<int16_t>(i == 4 ? c.field4 : i == 5 ? c.field5 : 70 + i);
    m_chr->appearance.selection = 99;
    m_chr->refreshGraphicRecord(false);
    EXPECT_EQ(m_chr->graphicOverride.fields[0], 70) << c.what;
    EXPECT_EQ(m_chr->graphicOverride.fields[5], c.field5) << c.what;
    EXPECT_EQ(m_chr->appearance.selection, c.selection) << c.what;
    if (c.personal) {
      EXPECT_EQ(static_cast<int8_t>(g_personal[ChrPersonal::kSelectionByte]), c.selection) << c.what;
    }
  }

  // Without graphic data every field becomes -1 and the selection stays.
  setDefaultChrProgressData(kChara, nullptr);
  m_chr->refreshGraphicRecord(false);
  for (int16_t f : m_chr->graphicOverride.fields)
    EXPECT_EQ(f, -1);
  EXPECT_EQ(m_chr->appearance.selection, 44);

  // A remote character is cleared only when forced.
  m_chr->graphicOverride.fields[2] = 5;
  m_chr->remote = true;
  m_chr->refreshGraphicRecord(false);
  EXPECT_EQ(m_chr->graphicOverride.fields[2], 5);
  m_chr->refreshGraphicRecord(true);
  EXPECT_EQ(m_chr->graphicOverride.fields[2], -1);
  g_hasPersonal = false;
}

TEST_F(ChrAppearance, ProfileDataColourSourceAndDisplayName) {
  const CHR_GRAPHIC_SETTING record = GraphicSettingBuilder(kChara).build();
  m_chr->graphicRecord = &record;
  EXPECT_EQ(m_chr->getProfileData(), nullptr);
  EXPECT_EQ(m_chr->getColourSource(), &record);
  EXPECT_STREQ(m_chr->getProfileText(0), "") << "no profile text record";

  ChrRecordLinks links;
  links.personalData = personalOf;
  setChrRecordLinks(links);
  g_hasPersonal = true;
  g_personal = PersonalRecordBuilder(kChara).build();
  EXPECT_EQ(m_chr->getProfileData(), g_personal.data() + 8);
  EXPECT_EQ(m_chr->getColourSource(), nullptr) << "personal colours on";
  m_chr->personalColourOff = 1;
  EXPECT_EQ(m_chr->getColourSource(), &record);

  EXPECT_STREQ(m_chr->getProfileText(0), "") << "a personal record without a name";
  g_personal = PersonalRecordBuilder(kChara).name("Ilse").build();
  EXPECT_STREQ(m_chr->getProfileText(3), "Ilse");
  std::memset(g_personal.data() + ChrPersonal::kName, 'x', ChrPersonal::kNameSize);
  EXPECT_STREQ(m_chr->getProfileText(0), "") << "an unterminated name is not read";
  g_hasPersonal = false;

  const int32_t ids[] = {0, 1001, 1002};
  const CHR_PROFILE_TEXT_RECORD texts{ids, 3};
  EXPECT_STREQ(m_chr->getProfileTextOf(&texts, 2), "") << "past the record";
  EXPECT_STREQ(m_chr->getProfileTextOf(&texts, -1), "");
  EXPECT_STREQ(m_chr->getProfileTextOf(nullptr, 0), "");
}

std::vector<int32_t> g_targetLookups;
const void* targetRecordOf(int32_t id) {
  g_targetLookups.push_back(id);
  return &g_targetLookups;
}

TEST_F(ChrAppearance, TargetHandleRecordByPosition) {
  m_chr->settingRecord.bytes[ChrSetting::kTargetTables + 0] = 4;
  m_chr->settingRecord.bytes[ChrSetting::kTargetTables + 2] = 6;
  m_chr->targetTableIds[2] = 9;
  EXPECT_EQ(m_chr->getTargetHandleRecord(1), nullptr) << "no world";
  ChrRecordLinks links;
  links.targetRecord = targetRecordOf;
  setChrRecordLinks(links);
  g_targetLookups.clear();
  for (int32_t position : {1, 2, 3, 0, 4})
    EXPECT_NE(m_chr->getTargetHandleRecord(position), nullptr);
  EXPECT_EQ(g_targetLookups, (std::vector<int32_t>{4, 0, 9, -1, -1}));
  m_chr->setting = nullptr;
  EXPECT_EQ(m_chr->getTargetHandleRecord(1), nullptr);
}

// Costume variants by pair index, and the calls the character made.
uint8_t g_variants[8];
uint8_t variantOf(int32_t, int32_t) { return g_variants[0]; }
void storeVariant(int32_t, int32_t pair, uint8_t v) { g_variants[pair] = v; }
int32_t entryOf(int32_t, int32_t model, int32_t kind) { return model == 12 && kind == 1 ? 0 : -1; }
uint32_t keyOf(int32_t, int32_t) { return 5; }
int32_t femaleGender(int32_t) { return 2; }

TEST_F(ChrAppearance, CostumeVariantSetsThePairOfBothGenders) {
  const CHR_GRAPHIC_SETTING record = GraphicSettingBuilder(kChara).model(12).build();
  m_chr->graphicRecord = &record;
  m_chr->humanModel = true;
  const CHR_COSTUME_PAIR pairs[] = {{4 * 2 + 1, 0}, {5 * 2, 0}, {5 * 2 + 1, 0}, {6 * 2 + 1, 5}};
  ChrRecordLinks links;
  links.findCostumeEntry = entryOf;
  links.getCostumeVariant = variantOf;
  links.getCostumeKey = keyOf;
  links.getBodyGender = femaleGender;
  links.setCostumeVariant = storeVariant;
  links.costumePairs = pairs;
  links.costumePairCount = 4;
  setChrRecordLinks(links);

  std::memset(g_variants, 0, sizeof g_variants);
  m_chr->setCostumeVariant(3);
  EXPECT_EQ(g_variants[2], 3) << "the female pair of key 5";
  EXPECT_EQ(g_variants[1], 3) << "and its male pair";
  EXPECT_EQ(g_variants[0], 0);
  EXPECT_EQ(g_variants[3], 0);

  std::memset(g_variants, 0, sizeof g_variants);
  m_chr->appearance.colourKind = 2; // no costume entry for this colour kind
  m_chr->setCostumeVariant(3);
  EXPECT_EQ(g_variants[2], 0);

  CChrBase* cell = nullptr;
  CTestChr small(&cell, 50u << 16); // charas 2..99 keep their costume
  small.graphicRecord = &record;
  small.humanModel = true;
  small.setCostumeVariant(3);
  EXPECT_EQ(g_variants[2], 0);
}

// A character that records what the costume change asks of its models.
class CostumeChr final : public CChrBase {
public:
  explicit CostumeChr(uint32_t key) { setKeyDefault(key); }
  void refreshProfileRecord(bool remoteFlag) override { calls.push_back(remoteFlag ? "profile remote" : "profile"); }
  void updateModelVisibility() override { calls.push_back("reinstall"); }
  void swapModelCostume(uint8_t from, uint8_t to) override {
    calls.push_back("swap " + std::to_string(from) + " " + std::to_string(to));
  }
  std::vector<std::string> calls;
};

TEST_F(ChrAppearance, CostumeChangeRefreshesTheModels) {
  const CHR_GRAPHIC_SETTING record = GraphicSettingBuilder(1).model(12).build();
  const CHR_COSTUME_PAIR pairs[] = {{5 * 2, 0}, {5 * 2 + 1, 0}};
  ChrRecordLinks links;
  links.findCostumeEntry = entryOf;
  links.getCostumeVariant = variantOf;
  links.getCostumeKey = keyOf;
  links.getBodyGender = femaleGender;
  links.setCostumeVariant = storeVariant;
  links.costumePairs = pairs;
  links.costumePairCount = 2;
  setChrRecordLinks(links);

  struct Case {
    const char* what;
    uint8_t old, variant;
    bool model;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"unchanged", 2, 2, true, {"profile"}},
      {"no model", 2, 3, false, {"profile"}},
      {"both non-zero: swap", 2, 3, true, {"profile", "swap 2 3"}},
      {"to 0: re-install", 2, 0, true, {"profile", "reinstall"}},
      {"from 0: re-install", 0, 4, true, {"profile", "reinstall"}},
  };
  for (const Case& c : cases) {
    auto chr = std::make_unique<CostumeChr>(1u << 16);
    chr->graphicRecord = &record;
    chr->humanModel = true;
    ASSERT_NE(chr->modelSet, nullptr);
    chr->modelSet->current = c.model ? 0 : -1;
    std::memset(g_variants, 0, sizeof g_variants);
    g_variants[0] = c.old;
    chr->setCostumeVariant(c.variant);
    EXPECT_EQ(chr->calls, c.calls) << c.what;
    chr->modelSet->current = -1;
  }
}

TEST_F(ChrAppearance, ProfileTextsComeFromTheMessageTable) {
  const std::vector<uint8_t> image =
      messageImage({{1001, "Name"}, {1002, "Title"}, {1005, "Other name"}, {1006, "Too far"}});
  publishMessageTable(image.data(), static_cast<int64_t>(image.size()));
  const int32_t ids[] = {0, 1001, 1002, 1003, 1004, 1005};
  const CHR_PROFILE_TEXT_RECORD texts{ids, 6};
  m_chr->profileTextRecord = &texts;
  CHR_PROGRESS_DATA progress{};
  setDefaultChrProgressData(kChara, &progress);

  EXPECT_STREQ(m_chr->getProfileText(0), "Name");
  EXPECT_STREQ(m_chr->getProfileText(1), "Title");
  EXPECT_STREQ(m_chr->getProfileText(2), "") << "no such message";
  EXPECT_STREQ(m_chr->getProfileText(5), "") << "past the record";
  progress.flags = 2; // the alternative name
  EXPECT_STREQ(m_chr->getProfileText(0), "Other name");
  EXPECT_STREQ(m_chr->getProfileText(1), "Title");
  EXPECT_STREQ(m_chr->getProfileTextOf(&texts, 0), "Name") << "a given record keeps index 0";
  publishMessageTable(nullptr, 0);
}

} // namespace
