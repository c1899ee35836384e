// The synchronised character base: received appearance and equipment
// records, the compact buff list, the placement id, the holy charge level,
// revive placement, received bullet ends and the role answers.
#include "game/character/chr_base_cm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/bullet_builder.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_records.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/item_data.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/data/testsupport/limit_report_capture.h"
#include "game/online/cm_cmd_node.h"
#include "system/math/vec_math.h"

namespace {

// A synchronised character whose roles a test sets and that counts its model refreshes.
class CmChr final : public CChrBaseCm_ {
public:
  explicit CmChr(uint32_t key = 0x00320000u) { setKeyDefault(key); }
  bool isRemoteSide() const override { return remoteSide; }
  bool isSyncSource() const override { return source; }
  bool isSyncReplica() const override { return replica; }
  void updateModelVisibility() override { ++refreshes; }

  bool remoteSide = false;
  bool source = false;
  bool replica = false;
  int32_t refreshes = 0;
};

void putS16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// An item that marks its slot: number 100 + slot, category 2, plus 7.
ITEM_DATA slotItem(int32_t slot) {
  ITEM_DATA item{};
  item.number = static_cast<int16_t>(100 + slot);
  item.category = 2;
  item.flags = 0x14;
  item.appearanceId = 0x1234;
  item.plus = 7;
  item.socketCount = 1;
  item.sockets[0] = -9;
  item.abilitySlot[0] = 0x0506;
  return item;
}

// The slots whose entry a received record wrote (number 100 + slot).
int32_t appliedEntries(const CChrBase& chr) {
  int32_t n = 0;
  for (const ITEM_DATA& item : chr.equipItems)
    n += item.number >= 100 && item.number < 108 ? 1 : 0;
  return n;
}

// A buffer of size bytes holding header bytes (filled) and the eight records
// of slots 0..7 after them, as far as they fit.
std::vector<uint8_t> recordWithEntries(int32_t size, int32_t header) {
  std::vector<uint8_t> out(static_cast<size_t>(size), 0);
  for (int32_t slot = 0; slot < 8; ++slot) {
    const int32_t at = header + slot * kPartEntryRecordSize;
    if (at + kPartEntryRecordSize > size)
      break;
    preparePartEntryRecord(out.data() + at);
    writePartEntryRecord(out.data() + at, slotItem(slot), static_cast<uint8_t>(slot));
  }
  return out;
}

// The items the records carry are known: numbers 100-107 of categories 2 and 3.
class ChrBaseCm : public LimitReportCapture {
protected:
  ChrBaseCm() {
    std::vector<LeRecord> items;
    for (uint16_t category : {2, 3})
      for (uint16_t number = 100; number < 108; ++number)
        items.push_back(fixRecord(category, number));
    tables.setItems(items);
  }
  InstalledSysTables tables;
};

TEST_F(ChrBaseCm, AppearanceByteNeedsExactlyFourBytes) {
  for (const int32_t length : {0, 3, 5, 8, 4}) {
    SCOPED_TRACE(length);
    CmChr chr;
    chr.appearance.selection = 2;
    const uint8_t data[8] = {9, 1, 2, 3, 4, 5, 6, 7};
    chr.applyAppearanceByte(data, length);
    EXPECT_EQ(chr.appearance.selection, length == 4 ? 9 : 2);
    EXPECT_EQ(chr.refreshes, length == 4 ? 1 : 0);
  }
}

TEST_F(ChrBaseCm, AppearanceValuesAreClampedByIndex) {
  struct Case {
    uint8_t index;
    int16_t value;
    int16_t stored;
    bool reported;
    bool setsByte;
  };
  const Case cases[] = {
      {2, -5, -3, true, false},      {3, 10000, 9999, true, false}, {3, -3, -3, false, false},
      {4, -5, -5, false, false},     {5, 30000, 30000, false, false}, {0, -2, -1, true, true},
      {1, 9999, 9999, false, true},  {6, 12000, 9999, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << int(c.index) << " value " << c.value);
    lines().clear();
    CmChr chr;
    uint8_t item[4];
    putS16(item, c.value);
    item[2] = c.index;
    item[3] = 11;
    chr.applyAppearanceValues(item, 4);
    EXPECT_EQ(chr.graphicOverride.fields[kAppearanceValueField[c.index]], c.stored);
    EXPECT_EQ(lines().size(), c.reported ? 1u : 0u);
    EXPECT_EQ(chr.appearance.selection, c.setsByte ? 11 : 0);
    EXPECT_EQ(chr.refreshes, 1);
  }
}

TEST_F(ChrBaseCm, AppearanceValueListSkipsUnknownIndexesAndPartialItems) {
  CmChr chr;
  uint8_t items[11] = {};
  putS16(items, 40);
  items[2] = 7; // no such value
  putS16(items + 4, 41);
  items[6] = 3;
  putS16(items + 8, 42); // a partial third item
  items[10] = 2;
  chr.applyAppearanceValues(items, 11);
  const CHR_GRAPHIC_OVERRIDE untouched;
  for (int32_t f = 0; f < 8; ++f)
    EXPECT_EQ(chr.graphicOverride.fields[f], f == 3 ? 41 : untouched.fields[f]) << f;
}

TEST_F(ChrBaseCm, EquipmentRecordEntriesAreBoundedByTheLength) {
  struct Case {
    int32_t length;
    bool applied;
    int32_t entries;
  };
  // 19: too short for the fixed part; 204: the 8-record cap.
  const Case cases[] = {{0, false, 0},  {19, false, 0}, {20, true, 0},  {39, true, 0},
                        {40, true, 1},  {79, true, 2},  {180, true, 8}, {204, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> record = recordWithEntries(c.length, kEquipmentRecordHeader);
    if (c.length >= 20) {
      record[0] = 5;
      for (int32_t i = 0; i < 8; ++i)
        putS16(record.data() + 4 + 2 * i, static_cast<int16_t>(10 + i));
    }
    CmChr chr;
    chr.buff.appliedDirty = 0;
    chr.applyEquipmentRecord(record.data(), c.length);
    EXPECT_EQ(appliedEntries(chr), c.entries);
    EXPECT_EQ(chr.appearance.selection, c.applied ? 5 : 0);
    EXPECT_EQ(chr.graphicOverride.fields[7], c.applied ? 17 : -1);
    EXPECT_EQ(chr.refreshes, c.applied ? 1 : 0);
    EXPECT_EQ(chr.buff.appliedDirty != 0, c.applied);
  }
}

TEST_F(ChrBaseCm, AppearanceRecordEntriesStartAfterTheFixedPart) {
  struct Case {
    int32_t length;
    bool applied;
    int32_t entries;
  };
  const Case cases[] = {{43, false, 0}, {44, true, 0},  {62, true, 0}, {63, true, 0},
                        {64, true, 1},  {120, true, 3}, {204, true, 8}, {400, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> record = recordWithEntries(c.length, kAppearanceRecordHeader);
    if (c.length >= 1)
      std::memset(record.data(), 0x21, std::min<size_t>(record.size(), 44));
    CmChr chr;
    chr.applyAppearanceRecord(record.data(), c.length);
    EXPECT_EQ(appliedEntries(chr), c.entries);
    EXPECT_EQ(chr.appearance.id, c.applied ? 0x21212121 : -1);
    EXPECT_EQ(chr.graphicOverride.fields[0], c.applied ? 0x2121 : -1);
    EXPECT_EQ(chr.refreshes, c.applied ? 1 : 0);
  }
}

TEST_F(ChrBaseCm, TheAppearanceImageCrossesWhole) {
  CmChr from;
  from.appearance.id = 0x01020304;
  from.appearance.selection = 17;
  from.appearance.percents[1] = 80;
  from.appearance.tail[0] = 0x77; // stays with the character
  for (int32_t i = 0; i < 8; ++i)
    from.graphicOverride.fields[i] = static_cast<int16_t>(-1 - i);
  for (int32_t slot = 0; slot < 8; ++slot)
    { const ITEM_DATA item = slotItem(slot); from.setPartEntry(slot, &item); }
  uint8_t image[CChrBase::kAppearanceImageSize];
  ASSERT_EQ(from.writeAppearance(image), 204);

  CmChr to;
  to.applyAppearanceRecord(image, sizeof image);
  EXPECT_EQ(to.appearance.id, 0x01020304);
  EXPECT_EQ(to.appearance.selection, 17);
  EXPECT_EQ(to.appearance.percents[1], 80);
  EXPECT_EQ(to.appearance.tail[0], 0);
  EXPECT_EQ(std::memcmp(to.graphicOverride.fields, from.graphicOverride.fields, 16), 0);
  for (int32_t slot = 0; slot < 8; ++slot) {
    SCOPED_TRACE(slot);
    const ITEM_DATA& a = from.equipItems[slot];
    const ITEM_DATA& b = to.equipItems[slot];
    EXPECT_EQ(b.number, a.number);
    EXPECT_EQ(b.category, a.category);
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.abilitySlot[0], a.abilitySlot[0]);
    EXPECT_EQ(b.appearanceId, a.appearanceId);
    EXPECT_EQ(b.plus, a.plus);
    EXPECT_EQ(b.socketCount, a.socketCount);
    EXPECT_EQ(b.sockets[0], a.sockets[0]);
    EXPECT_EQ(b.count, 1);
  }
}

TEST_F(ChrBaseCm, TheEmptyAppearanceImage) {
  uint8_t image[CChrBase::kAppearanceImageSize + 1];
  image[CChrBase::kAppearanceImageSize] = 0xEE;
  ASSERT_EQ(writeEmptyAppearanceRecord(image), 204);
  for (int32_t i = 0; i < 44; ++i)
    ASSERT_EQ(image[i], (i < 8 || i >= 28) ? 0xFF : 0) << i;
  const uint8_t entry[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  for (int32_t e = 0; e < 8; ++e)
    EXPECT_EQ(std::memcmp(image + 44 + 20 * e, entry, 20), 0) << e;
  EXPECT_EQ(image[CChrBase::kAppearanceImageSize], 0xEE);

  // Applied, it leaves every value at -1 and eight empty entries in slot 0.
  CmChr chr;
  { const ITEM_DATA item = slotItem(0); chr.setPartEntry(0, &item); }
  chr.applyAppearanceRecord(image, 204);
  EXPECT_EQ(chr.appearance.id, -1);
  EXPECT_EQ(chr.appearance.selection, -1);
  for (const int16_t f : chr.graphicOverride.fields)
    EXPECT_EQ(f, -1);
  EXPECT_EQ(chr.equipItems[0].number, 0);
  EXPECT_EQ(chr.equipItems[0].appearanceId, 0xFFFF);
}

TEST_F(ChrBaseCm, ReceivedEntriesCountAndSlots) {
  struct Case {
    int32_t length, header, count;
  };
  for (const Case c : {Case{0, 0, 0}, Case{19, 0, 0}, Case{20, 0, 1}, Case{160, 0, 8}, Case{400, 0, 8},
                       Case{19, 20, 0}, Case{-20, 0, 0}, Case{39, 20, 0}, Case{40, 20, 1}, Case{62, 44, 0},
                       Case{204, 44, 8}, Case{120, 44, 3}})
    EXPECT_EQ(countPartEntryRecords(c.length, c.header), c.count) << c.length << " after " << c.header;

  // A slot above 7 is refused; the other records still land.
  std::vector<uint8_t> list = recordWithEntries(60, 0);
  list[20 + 16] = 9;
  CmChr chr;
  EXPECT_EQ(receivePartEntryRecords(chr, list.data(), 60, 0), 3);
  EXPECT_EQ(chr.equipItems[0].number, 100);
  EXPECT_EQ(chr.equipItems[1].number, 0);
  EXPECT_EQ(chr.equipItems[2].number, 102);
}

TEST_F(ChrBaseCm, EquipmentListRefreshesTheModelOnlyForAWeaponChange) {
  struct Case {
    const char* name;
    uint8_t slot;
    uint8_t wornCategory;
    bool refresh;
  };
  const Case cases[] = {
      {"same weapon category", 0, 2, false},
      {"other weapon category", 0, 3, true},
      {"other off-hand category", 1, 3, true},
      {"armour slot", 4, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmChr chr;
    ITEM_DATA worn = slotItem(c.slot);
    worn.category = c.wornCategory;
    chr.setPartEntry(c.slot, &worn);
    uint8_t entry[kPartEntryRecordSize];
    preparePartEntryRecord(entry);
    writePartEntryRecord(entry, slotItem(c.slot), c.slot);
    chr.buff.appliedDirty = 0;
    applyEquipmentList(chr, entry, sizeof entry);
    EXPECT_EQ(chr.equipItems[c.slot].category, 2);
    EXPECT_EQ(chr.refreshes, c.refresh ? 1 : 0);
    EXPECT_NE(chr.buff.appliedDirty, 0u);
  }
}

// Buff records of kinds 0, 1 and 0x23 in list 0.
class BuffListRecord : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& [id, kind] : {std::pair<uint32_t, uint8_t>{501, 0}, {502, 1}, {503, 0x23}}) {
      BUFF_DATA record;
      record.id = id;
      record.kind = kind;
      record.list = 0;
      registerBuffRecord(record);
    }
  }
  void TearDown() override {
    clearBuffData();
    setBuffListWriter(nullptr);
  }
  // Adds a list-0 entry of id with time left.
  static void add(CChrBase& chr, uint32_t id, float remaining) {
    ASSERT_TRUE(chr.buff.addBuff(id));
    chr.buff.at(0, chr.buff.count(0) - 1)->remaining = remaining;
  }
};

TEST_F(BuffListRecord, KindThreeListsTimedEntriesOfOtherKinds) {
  CmChr chr;
  add(chr, 501, 3.0f);
  add(chr, 502, 3.0f);  // kind 1: never listed
  add(chr, 503, 0.5f);
  add(chr, 501, 0.0f);  // no time left
  add(chr, 503, -1.0f); // lasting
  uint8_t out[kBuffListCompactSize + 4];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(writeBuffListRecord(chr, out, 3), 6);
  const uint8_t expected[6] = {0xF5, 0x01, 0x00, 0xF7, 0x01, 0x03};
  EXPECT_EQ(std::memcmp(out, expected, 6), 0);
  for (int32_t i = 6; i < kBuffListCompactSize; ++i)
    ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[kBuffListCompactSize], 0xEE);
}

TEST_F(BuffListRecord, OnlyKindOneEntriesGiveAnEmptyArea) {
  CmChr chr;
  for (int32_t i = 0; i < 30; ++i)
    add(chr, 502, 9.0f);
  uint8_t out[kBuffListCompactSize];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(writeBuffListRecord(chr, out, 3), 0);
  for (const uint8_t b : out)
    ASSERT_EQ(b, 0);
}

TEST_F(BuffListRecord, ListsOneAndTwoAreTheHoldersOwnRecords) {
  setBuffListWriter([](const CChrBuff&, int32_t list, uint8_t* out) {
    out[0] = static_cast<uint8_t>(list);
    return 10 * list;
  });
  CmChr chr;
  uint8_t out[kBuffListCompactSize] = {};
  for (const auto& [kind, bytes] : {std::pair{1, 10}, {2, 20}, {0, 0}, {4, 0}, {-1, 0}}) {
    out[0] = 0xEE;
    EXPECT_EQ(writeBuffListRecord(chr, out, kind), bytes) << kind;
    EXPECT_EQ(out[0], bytes != 0 ? kind : 0xEE) << kind;
  }
  setBuffListWriter(nullptr);
  EXPECT_EQ(writeBuffListRecord(chr, out, 1), 0);
}

TEST(ChrBaseCmPlacement, MapPlacementIdFollowsTheCurrentMap) {
  struct Case {
    uint32_t mapId, placement;
  };
  CmChr chr;
  for (const Case c : {Case{0x0FFFFFFF, 0x4FFFFFFF}, Case{0x50000000, 0x50000000}, Case{7, 0x40000007},
                       Case{0x80000001, 0x80000001}}) {
    chrGameView().currentMapId = c.mapId;
    uint32_t out = 0;
    EXPECT_EQ(chr.getMapPlacementId(&out), c.placement) << std::hex << c.mapId;
    EXPECT_EQ(out, c.placement);
    EXPECT_EQ(chr.getMapPlacementId(nullptr), c.placement);
  }
  resetChrGameView();
}

TEST(ChrBaseCmHoly, ChargeLevelFromTheSkillList) {
  const ScopedPlayerParty partySide1({});
  // Chara 50 holds holy art 2 at levels 1 and 2, art 4 at level 3.
  ChrRecordHooks hooks;
  hooks.findChrListSkillOfType = [](uint16_t charaId, int32_t group, int32_t grade) -> int32_t {
    if (charaId != 50)
      return -1;
    if (group == 2 && grade <= 2)
      return 900 + grade;
    if (group == 4 && grade == 3)
      return 950;
    return -1;
  };
  setChrRecordHooks(hooks);
  struct Case {
    int32_t side, kind, level;
  };
  for (const Case c : {Case{CChrBase::kSideParty, 2, 2}, Case{CChrBase::kSideParty, 4, 3},
                       Case{CChrBase::kSideParty, 1, 1}, Case{CChrBase::kSideEnemy, 1, 3},
                       Case{CChrBase::kSideEnemy, 2, 3}}) {
    CmChr chr(0x00320000u);
    chr.side = c.side;
    EXPECT_EQ(chr.getHolyChargeLevel(c.kind, false), c.level) << "side " << c.side << " kind " << c.kind;
  }
  setChrRecordHooks(ChrRecordHooks{});
  CmChr chr(0x00320000u);
  EXPECT_EQ(chr.getHolyChargeLevel(2, false), 1);
}

TEST(ChrBaseCmRoles, RoleAnswersFollowRemoteSideAndReplica) {
  struct Case {
    bool remote, source, replica;
    bool driven, mirrored, participating;
  };
  const Case cases[] = {
      {false, false, false, false, false, false}, {true, false, false, false, true, false},
      {true, false, true, true, false, true},     {false, false, true, false, false, true},
      {false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remote << c.source << c.replica);
    CmChr chr;
    chr.remoteSide = c.remote;
    chr.source = c.source;
    chr.replica = c.replica;
    const CChrBase& base = chr;
    EXPECT_TRUE(base.isSynchronised());
    EXPECT_EQ(base.isDrivenRemotely(), c.driven);
    EXPECT_EQ(base.isMirroredRemotely(), c.mirrored);
    EXPECT_EQ(chr.isSyncParticipating(), c.participating);
  }
  CmChr chr;
  EXPECT_EQ(chr.applyHolySelect(nullptr, 0), kCmResultNotHandled);
  EXPECT_EQ(chr.stagePositionSync(), kCmResultNotHandled);
  CCmCmdNode* none = nullptr;
  EXPECT_FALSE(chr.pushReceivedCmCmd(none));
  EXPECT_EQ(chr.runReceivedCmCmd(none), nullptr);
  EXPECT_EQ(chr.getCmdQueueFront(), nullptr);
  EXPECT_FALSE(chr.hasQueuedCmd());
  EXPECT_FALSE(chr.isPublishedModeFour());
  EXPECT_FALSE(chr.isPublishedMapFlag());
}

TEST(ChrBaseCmModelSet, AReplicaPlaysTheMotionOfSkillsThatAskForIt) {
  CSkillDataRegistry registry;
  CSkillDataScope scope(&registry);
  SkillRecord().flagByte(1).addTo(registry, 40);
  SkillRecord().flagByte(2).addTo(registry, 41);
  struct Case {
    const char* name;
    bool replica, playing;
    uint16_t skill;
    bool set;
  };
  const Case cases[] = {
      {"replica, flagged skill", true, true, 40, true},   {"replica, other skill", true, true, 41, false},
      {"replica, unknown skill", true, true, 99, false},  {"replica, no play", true, false, 40, false},
      {"not a replica", false, true, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmChr chr;
    chr.replica = c.replica;
    chr.skillAction.playing = c.playing;
    chr.skillAction.skillId = c.skill;
    chr.replicaMotionFlags = 0x10;
    EXPECT_EQ(chr.applyReplicaSkillFlag(), c.set);
    EXPECT_EQ(chr.replicaMotionFlags, c.set ? 0x17 : 0x10);
  }
}

TEST(ChrBaseCmRevive, AReplicaStandsBeforeItsTarget) {
  const ScopedPlayerParty partySide1({});
  CChrManagerCm manager;
  CmChr chr;
  CmChr target(0x00330000u);
  manager.insertChr(&chr);
  const ChrHandle handle = manager.addChr(&target);
  chr.position = float4{1.0f, 2.0f, 1.0f, 1.0f};
  target.position = float4{1.0f, 0.0f, 11.0f, 1.0f};
  chr.replicaMotionFlags = 7;

  // Not a replica, or an enemy: placed as usual.
  EXPECT_TRUE(chr.placeAfterRevive());
  EXPECT_EQ(chr.warpPending, 0);
  chr.replica = true;
  chr.side = CChrBase::kSideEnemy;
  EXPECT_TRUE(chr.placeAfterRevive());
  EXPECT_EQ(chr.warpPending, 0);
  chr.side = CChrBase::kSideParty;

  // Without a target: where it is.
  EXPECT_TRUE(chr.placeAfterRevive());
  EXPECT_EQ(chr.warpPending, 1);
  EXPECT_EQ(chr.warpPosition.z, 1.0f);
  EXPECT_EQ(chr.replicaMotionFlags, 4);

  // The target straight ahead on +z: back along -z by 5 and its radius.
  chr.setTargetHandle(handle);
  EXPECT_TRUE(chr.placeAfterRevive());
  const float d = 5.0f + target.getCollisionRadius();
  EXPECT_NEAR(chr.warpPosition.x, 1.0f, 1e-4f);
  EXPECT_NEAR(chr.warpPosition.z, 11.0f - d, 1e-4f);
  EXPECT_EQ(chr.warpPosition.y, 0.0f);
  EXPECT_NEAR(chr.pendingAngle, 0.0f, 1e-6f);
  EXPECT_EQ(chr.anglePending, 1);
}

TEST(ChrBaseCmBullets, ReceivedEndsReachTheCopyOfTheNamedBullet) {
  BulletSkills skills;
  CBltRecorder recorder;
  IBltServices* previous = installBltServices(&recorder);
  {
    CBltManager bullets;
    CChrManagerCm manager;
    manager.setBulletManager(&bullets);
    CmChr chr(0x00320001u);
    CmChr other(0x00330001u);
    manager.insertChr(&chr);
    uint32_t counter = 5;
    // Counters 5 and 6 of chr, counter 5 of another character.
    const BltHandle five = bullets.createBullet(makeBulletDesc(&chr, ChrHandle(), nullptr, ChrHandle(), &counter, 1));
    const BltHandle six = bullets.createBullet(makeBulletDesc(&chr, ChrHandle(), nullptr, ChrHandle(), &counter, 1));
    counter = 5;
    const BltHandle foreign =
        bullets.createBullet(makeBulletDesc(&other, ChrHandle(), nullptr, ChrHandle(), &counter, 1));
    bullets.linkPendingBullets();
    ASSERT_EQ(bullets.liveCount(), 3);

    chr.onBulletEnded(5, 9, 1); // not received: nothing
    EXPECT_EQ(five.get()->moveTarget().endReason, 0);
    chr.onBulletEnded(5 + 64, 9, 2); // the index keeps 6 bits
    EXPECT_EQ(five.get()->moveTarget().endReason, 9);
    EXPECT_EQ(foreign.get()->moveTarget().endReason, 0);

    recorder.effects.clear();
    chr.onBulletEnded(6, 0, 2); // value 0: a burst of the copy in flight
    ASSERT_EQ(recorder.effects.size(), 1u);
    EXPECT_EQ(recorder.effects[0].effectId, 3018);
    EXPECT_EQ(recorder.effects[0].displayKind, chr.getDisplayKind(100));
    EXPECT_EQ(six.get()->moveTarget().endReason, static_cast<uint32_t>(kBltEndMap));
    recorder.effects.clear();
    chr.onBulletEnded(6, 0, 2); // its flight already ended
    EXPECT_TRUE(recorder.effects.empty());
    bullets.removeAllNow();
  }
  installBltServices(previous);
}

} // namespace
