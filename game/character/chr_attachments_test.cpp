// Attachment requests: the ring's bounds, the drain's order and list cap,
// pushes from several threads, and the angle from the owner.
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/chr_attach_links.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/attach_reference.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/techrec/tech_recorder.h"
#include "game/techrec/tr_playback.h"

namespace {

using Req = CChrBase::AttachRequest;
using Entry = CChrBase::AttachEntry;
constexpr uint8_t kRemove = CChrBase::kAttachOpRemove;
constexpr uint8_t kAdd = CChrBase::kAttachOpAdd;

std::vector<Entry> listOf(const CChrBase& chr) {
  return std::vector<Entry>(chr.attachList, chr.attachList + chr.attachListCount);
}

void setList(CChrBase& chr, const std::vector<Entry>& entries) {
  chr.attachListCount = static_cast<int32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    chr.attachList[i] = entries[i];
}

bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].value != b[i].value)
      return false;
  return true;
}

TEST(ChrAttachments, ANewCharacterHasAnEmptyRingAndList) {
  CCellChr chr;
  EXPECT_EQ(chr.pendingAttachmentRequests(), 0u);
  EXPECT_EQ(chr.attachListCount, 0);
  for (const Req& r : chr.attachRing) {
    EXPECT_EQ(r.op, 0xFF);
    EXPECT_EQ(r.key, 0xFF);
    EXPECT_EQ(r.value, 0xFFFF);
  }
  for (const Entry& e : chr.attachList) {
    EXPECT_EQ(e.key, 0xFF);
    EXPECT_EQ(e.value, 0xFFFF);
  }
}

struct DrainCase {
  const char* name;
  std::vector<Entry> before;
  std::vector<Req> pushes;
  std::vector<Entry> after;
};

std::vector<Entry> keyed(uint8_t key, int32_t n, uint16_t first) {
  std::vector<Entry> out;
  for (int32_t i = 0; i < n; ++i)
    out.push_back(Entry{key, static_cast<uint16_t>(first + i)});
  return out;
}

std::vector<Req> adds(uint8_t key, int32_t n, uint16_t first) {
  std::vector<Req> out;
  for (int32_t i = 0; i < n; ++i)
    out.push_back(Req{kAdd, key, static_cast<uint16_t>(first + i)});
  return out;
}

std::vector<Req> concat(std::vector<Req> a, const std::vector<Req>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ChrAttachments, TheDrainAppliesRemovesFirstAndKeepsTheListWithinSixteen) {
  const DrainCase cases[] = {
      {"add then remove of one key keeps the add", {{2, 9}}, {{kAdd, 2, 5}, {kRemove, 2, 0xFFFF}}, {{2, 5}}},
      {"remove then add of one key keeps the add", {}, {{kRemove, 1, 0xFFFF}, {kAdd, 1, 6}}, {{1, 6}}},
      {"remove drops every entry of its key, compacting",
       {{0, 1}, {2, 7}, {0, 3}, {1, 4}},
       {{kRemove, 0, 0xFFFF}},
       {{2, 7}, {1, 4}}},
      {"remove of an absent key changes nothing", {{1, 4}}, {{kRemove, 2, 0xFFFF}}, {{1, 4}}},
      {"adds append in push order", {{0, 1}}, {{kAdd, 2, 8}, {kAdd, 1, 3}}, {{0, 1}, {2, 8}, {1, 3}}},
      {"twenty adds stop at sixteen", {}, adds(2, 20, 100), keyed(2, 16, 100)},
      {"a full list ignores further adds", keyed(0, 16, 1), adds(1, 3, 50), keyed(0, 16, 1)},
      {"removes free room for the same frame's adds",
       keyed(2, 16, 1),
       concat(adds(1, 3, 50), {{kRemove, 2, 0xFFFF}}),
       keyed(1, 3, 50)},
      {"unknown ops are ignored", {{0, 1}}, {{7, 0, 2}, {0xFF, 0xFF, 0xFFFF}}, {{0, 1}}},
  };
  for (const DrainCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCellChr chr;
    setList(chr, c.before);
    for (const Req& r : c.pushes)
      ASSERT_TRUE(chr.pushAttachmentRequest(r.op, r.key, r.value));
    chr.drainAttachmentRequests();
    EXPECT_TRUE(sameEntries(listOf(chr), c.after));
    EXPECT_EQ(chr.pendingAttachmentRequests(), 0u);
    for (int32_t i = chr.attachListCount; i < CChrBase::kAttachListSize; ++i)
      EXPECT_EQ(chr.attachList[i].key, 0xFF) << "stale entry " << i;
  }
}

TEST(ChrAttachments, TheThirtyThirdPushOfAFrameIsDropped) {
  CCellChr chr;
  for (int32_t i = 0; i < 31; ++i)
    ASSERT_TRUE(chr.pushAttachmentRequest(kRemove, 5, 0xFFFF));
  EXPECT_TRUE(chr.pushAttachmentRequest(kAdd, 1, 11));
  EXPECT_FALSE(chr.pushAttachmentRequest(kAdd, 1, 12));
  EXPECT_EQ(chr.pendingAttachmentRequests(), 32u);
  chr.drainAttachmentRequests();
  EXPECT_TRUE(sameEntries(listOf(chr), {{1, 11}}));

  // The emptied ring takes a full frame again.
  for (int32_t i = 0; i < CChrBase::kAttachRingSize; ++i)
    ASSERT_TRUE(chr.pushAttachmentRequest(kAdd, 0, static_cast<uint16_t>(i)));
  EXPECT_FALSE(chr.pushAttachmentRequest(kAdd, 0, 99));
}

TEST(ChrAttachments, RemovingEquipmentClearsOnlyKeyZero) {
  CCellChr chr;
  setList(chr, {{0, 3}, {1, 4}, {2, 5}, {0, 6}});
  chr.pushAttachmentRemove();
  EXPECT_EQ(chr.attachRing[0].op, kRemove);
  EXPECT_EQ(chr.attachRing[0].key, CChrBase::kAttachKeyEquip);
  EXPECT_EQ(chr.attachRing[0].value, 0xFFFF);
  chr.drainAttachmentRequests();
  EXPECT_TRUE(sameEntries(listOf(chr), {{1, 4}, {2, 5}}));
}

TEST(ChrAttachments, TheDrainMatchesThePlainSortAndApply) {
  std::mt19937 rng(37);
  std::uniform_int_distribution<int32_t> op(0, 9), key(0, 3), value(0, 0xFFFE), count(0, 40);
  CCellChr chr;
  std::vector<Entry> expected;
  for (int32_t round = 0; round < 400; ++round) {
    std::vector<Req> pushed;
    const int32_t n = count(rng);
    for (int32_t i = 0; i < n; ++i) {
      const Req r{static_cast<uint8_t>(op(rng) < 3 ? kRemove : kAdd), static_cast<uint8_t>(key(rng)),
                  static_cast<uint16_t>(value(rng))};
      if (chr.pushAttachmentRequest(r.op, r.key, r.value))
        pushed.push_back(r);
    }
    ASSERT_LE(pushed.size(), static_cast<size_t>(CChrBase::kAttachRingSize));
    applyAttachmentRequestsPlain(pushed, expected);
    chr.drainAttachmentRequests();
    ASSERT_TRUE(sameEntries(listOf(chr), expected)) << "round " << round;
  }
}

TEST(ChrAttachments, PushesFromSeveralThreadsFillTheRingOnce) {
  constexpr int32_t kThreads = 4, kPerThread = 10;
  CCellChr chr;
  for (int32_t frame = 0; frame < 50; ++frame) {
    std::atomic<int32_t> accepted{0};
    std::vector<std::thread> jobs;
    for (int32_t t = 0; t < kThreads; ++t)
      jobs.emplace_back([&, t] {
        for (int32_t i = 0; i < kPerThread; ++i)
          if (chr.pushAttachmentRequest(kAdd, static_cast<uint8_t>(t), static_cast<uint16_t>(t * 100 + i)))
            accepted.fetch_add(1, std::memory_order_relaxed);
      });
    for (std::thread& j : jobs)
      j.join();
    ASSERT_EQ(accepted.load(), CChrBase::kAttachRingSize);
    ASSERT_EQ(chr.pendingAttachmentRequests(), static_cast<uint32_t>(CChrBase::kAttachRingSize));
    // Every slot holds one whole request of one thread, and no request twice.
    std::vector<bool> seen(kThreads * 100, false);
    for (const Req& r : chr.attachRing) {
      ASSERT_EQ(r.op, kAdd);
      ASSERT_LT(r.key, kThreads);
      ASSERT_EQ(r.value / 100, r.key);
      ASSERT_LT(r.value % 100, kPerThread);
      ASSERT_FALSE(seen[r.value]);
      seen[r.value] = true;
    }
    chr.pushAttachmentRequest(kRemove, 0, 0xFFFF);  // dropped: the ring is full
    chr.drainAttachmentRequests();
    ASSERT_EQ(chr.attachListCount, CChrBase::kAttachListSize);
    for (uint8_t k = 0; k < kThreads; ++k)
      chr.pushAttachmentRequest(kRemove, k, 0xFFFF);
    chr.drainAttachmentRequests();
    ASSERT_EQ(chr.attachListCount, 0);
  }
}

TEST(ChrAttachments, TheAngleFromTheOwnerFallsBackToTheFacing) {
  struct Case {
    const char* name;
    bool withOwner;
    float ownerX, ownerZ, x, z;
    float expected;
  };
  constexpr float kYaw = 0.75f;
  const Case cases[] = {
      {"no owner", false, 0, 0, 3, 4, kYaw},
      {"standing on the owner", true, 2, -1, 2, -1, kYaw},
      {"nearly on the owner", true, 0, 0, 0.005f, 0.005f, kYaw},
      {"along +x", true, 1, 1, 2, 1, 1.5707964f},
      {"along +z", true, 1, 1, 1, 5, 0.0f},
      {"along -z", true, 0, 0, 0, -2, 3.1415927f},
      {"along -x", true, 0, 0, -2, 0, -1.5707964f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCellChr owner(1), member(2);
    owner.position = float4{c.ownerX, 7.0f, c.ownerZ, 1.0f};
    member.position = float4{c.x, 0.0f, c.z, 1.0f};
    member.yaw = kYaw;
    if (c.withOwner)
      member.ownerHandle = owner.handle();
    EXPECT_NEAR(member.getAngleFromOwner(), c.expected, 1e-6f);
  }
}

TEST(ChrAttachments, RecordingDataBeatsTheAiPreset) {
  struct Case {
    const char* name;
    uint16_t charaId;
    uint32_t style;
    int32_t bankCode;  // -1: no bank entry
    uint8_t presetByte;
    uint16_t presetWord;
    bool expected;
  };
  const Case cases[] = {
      {"preset named, no data", 30, 3, -1, 2, 5, true},
      {"data for the weapon code beats the preset", 30, 3, 3, 2, 5, false},
      {"data for another weapon code", 30, 3, 4, 2, 5, true},
      {"chara 4 keys its data by code 97", 4, 3, 97, 2, 5, false},
      {"chara 4 with data for its style only", 4, 3, 3, 2, 5, true},
      {"chara 8 keys its data by code 98", 8, 1, 98, 0, 0, false},
      {"preset byte -1", 30, 3, -1, 0xFF, 5, false},
      {"preset word -1", 30, 3, -1, 2, 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trDataBank().clear();
    if (c.bankCode >= 0)
      trDataBank().setEntry(c.charaId, c.bankCode);
    CCellChr chr(c.charaId);
    chr.weaponStyle = c.style;
    CHR_PARAM_SETTING record;
    std::memset(record.bytes, 0, sizeof record.bytes);
    record.bytes[108] = c.presetByte;
    std::memcpy(record.bytes + 110, &c.presetWord, sizeof c.presetWord);
    chr.setting = &record;
    EXPECT_EQ(chr.usesAiPreset(), c.expected);
    chr.setting = nullptr;
    EXPECT_FALSE(chr.usesAiPreset()) << "no setting record";
  }
  trDataBank().clear();
}

std::vector<Req> ringOf(const CChrBase& chr) {
  return std::vector<Req>(chr.attachRing, chr.attachRing + chr.pendingAttachmentRequests());
}

bool sameRequests(const std::vector<Req>& a, const std::vector<Req>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].op != b[i].op || a[i].key != b[i].key || a[i].value != b[i].value)
      return false;
  return true;
}

// Item records by id for the equipment tests, installed while it lives.
class ItemRecords {
public:
  struct Effect {
    int8_t kind;
    uint16_t value;
  };
  ItemRecords() {
    current() = this;
    ChrAttachLinks links;
    links.findItemData = [](int32_t id) -> const uint8_t* {
      for (const auto& r : current()->records)
        if (r.first == id)
          return r.second.data();
      return nullptr;
    };
    setChrAttachLinks(links);
  }
  ~ItemRecords() {
    setChrAttachLinks(ChrAttachLinks{});
    current() = nullptr;
  }
  // An item whose three effects are given and whose style entry for style
  // gives (b, c).
  void add(int32_t id, std::initializer_list<Effect> effects, uint8_t style = 0, int8_t b = -1, int16_t c = -1) {
    std::vector<uint8_t> r(ChrItemRecord::kSize, 0);
    for (int32_t i = 0; i < ChrItemRecord::kEffects; ++i)
      r[static_cast<size_t>(ChrItemRecord::kEffectOffset + ChrItemRecord::kEffectSize * i)] = 0xFF;
    int32_t i = 0;
    for (const Effect& e : effects) {
      uint8_t* at = r.data() + ChrItemRecord::kEffectOffset + ChrItemRecord::kEffectSize * i++;
      at[0] = static_cast<uint8_t>(e.kind);
      std::memcpy(at + 2, &e.value, sizeof e.value);
    }
    // A leading entry of another style must not match.
    r[ChrItemRecord::kStyleOffset] = static_cast<uint8_t>(style + 1);
    r[ChrItemRecord::kStyleOffset + 1] = 9;
    uint8_t* entry = r.data() + ChrItemRecord::kStyleOffset + ChrItemRecord::kStyleSize;
    entry[0] = style;
    entry[1] = static_cast<uint8_t>(b);
    std::memcpy(entry + 2, &c, sizeof c);
    records.emplace_back(id, std::move(r));
  }
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;

private:
  static ItemRecords*& current() {
    static ItemRecords* p = nullptr;
    return p;
  }
};

class EquipController : public CChrControllerBase {
public:
  void onModelSetIdChanged(CChrBase&, int32_t reason) override { modelSetChanges.push_back(reason); }
  void onEquipmentChanged(CChrBase&, int32_t oldItem, int32_t newItem) override {
    equipChanges.emplace_back(oldItem, newItem);
  }
  std::vector<int32_t> modelSetChanges;
  std::vector<std::pair<int32_t, int32_t>> equipChanges;
};

TEST(ChrAttachments, AnEquipmentChangeSwapsTheItemAttachmentsAndTheModelSet) {
  constexpr uint8_t kStyle = 3;
  struct Case {
    const char* name;
    int32_t oldItem, newItem;
    int32_t overrideBefore;
    std::vector<Req> ring;
    int32_t overrideAfter;
    int32_t modelSetChanges;
  };
  const Case cases[] = {
      {"attachments out and in", 1, 2, -1,
       {{kRemove, 0, 0xFFFF}, {kAdd, 0, 21}, {kAdd, 0, 22}}, 20015, 1},
      {"one remove for two old attachments", 2, 3, 20015, {{kRemove, 0, 0xFFFF}}, -1, 1},
      {"the same model set again is not told", 3, 2, 20015, {{kAdd, 0, 21}, {kAdd, 0, 22}}, 20015, 0},
      {"unknown items", 90, 91, 20015, {}, -1, 1},
      {"an entry with c of -1 gives no override", 3, 4, -1, {}, -1, 0},
      {"the style entry of another style", 3, 5, -1, {}, -1, 0},
  };
  ItemRecords items;
  items.add(1, {{ChrItemRecord::kEffectBuff, 0}, {ChrItemRecord::kEffectAttachment, 11}});
  items.add(2, {{ChrItemRecord::kEffectAttachment, 21}, {ChrItemRecord::kEffectBuff, 0},
                {ChrItemRecord::kEffectAttachment, 22}},
            kStyle, 2, 15);
  items.add(3, {{ChrItemRecord::kEffectBuff, 0}});
  items.add(4, {}, kStyle, 2, -1);
  items.add(5, {}, kStyle + 4, 2, 15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCellChr chr;
    EquipController controller;
    chr.controller = &controller;
    chr.weaponStyle = kStyle;
    chr.equipModelOverride = c.overrideBefore;
    chr.onEquipmentChanged(c.oldItem, c.newItem);
    EXPECT_TRUE(sameRequests(ringOf(chr), c.ring));
    EXPECT_EQ(chr.equipModelOverride, c.overrideAfter);
    EXPECT_EQ(chr.getModelSetId(), c.overrideAfter);
    EXPECT_EQ(controller.modelSetChanges.size(), static_cast<size_t>(c.modelSetChanges));
    ASSERT_EQ(controller.equipChanges.size(), 1u);
    EXPECT_EQ(controller.equipChanges[0], std::make_pair(c.oldItem, c.newItem));
    chr.controller = nullptr;
  }
  // The raid assignment's model set stays in front.
  CCellChr chr;
  chr.weaponStyle = kStyle;
  chr.raidModelOverride = 77;
  chr.onEquipmentChanged(0, 2);
  EXPECT_EQ(chr.equipModelOverride, 20015);
  EXPECT_EQ(chr.getModelSetId(), 77);
}

TEST(ChrAttachments, DataAttachmentsComeFromTheAvoidanceEntryAndTheCategoryRecord) {
  constexpr uint16_t kChara = 41;
  // Records by key: kind-2 pairs give adds, other kinds nothing.
  static std::vector<uint8_t> avoid(248, 0), category(248, 0);
  const auto pair = [](std::vector<uint8_t>& r, int32_t at, uint8_t kind, uint16_t value) {
    r[static_cast<size_t>(at)] = kind;
    std::memcpy(r.data() + at + ChrAttachPairs::kValueOffset, &value, sizeof value);
  };
  pair(avoid, 40, 2, 301);
  pair(avoid, 52, 1, 302);
  pair(avoid, 64, 2, 303);
  pair(category, 52, 2, 401);
  static int32_t askedSub = -1, askedCategory = -1;
  ChrAttachLinks links;
  links.findAvoidTableEntry = [](uint8_t sub) -> const uint8_t* {
    askedSub = sub;
    return sub == 7 ? avoid.data() : nullptr;
  };
  links.findCategoryRecord = [](uint8_t key) -> const uint8_t* {
    askedCategory = key;
    return key == 9 ? category.data() : nullptr;
  };
  setChrAttachLinks(links);

  struct Case {
    const char* name;
    bool record;
    uint8_t sub, cat;
    std::vector<Req> ring;
  };
  const Case cases[] = {
      {"both records", true, 7, 9, {{kRemove, 2, 0xFFFF}, {kAdd, 2, 301}, {kAdd, 2, 303}, {kAdd, 2, 401}}},
      {"avoidance entry only", true, 7, 8, {{kRemove, 2, 0xFFFF}, {kAdd, 2, 301}, {kAdd, 2, 303}}},
      {"no records", true, 6, 8, {{kRemove, 2, 0xFFFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChrWorldScope world;
    world.install({chrParamRecord(kChara, 3)});
    resetChrProgressSection(&world.section());
    CHR_PROGRESS_DATA* progress = getChrProgressData(kChara);
    ASSERT_NE(progress, nullptr);
    progress->bondCategoryA = c.sub;
    progress->bondCategoryB = c.cat;
    CCellChr chr(kChara);
    EXPECT_TRUE(chr.pushDataAttachments());
    EXPECT_TRUE(sameRequests(ringOf(chr), c.ring));
    EXPECT_EQ(askedSub, c.sub);
    EXPECT_EQ(askedCategory, c.cat);
    // Drained over an earlier data attachment, only the new ones stay.
    setList(chr, {{2, 999}, {0, 5}});
    chr.drainAttachmentRequests();
    std::vector<Entry> expected = {{0, 5}};
    for (const Req& r : c.ring)
      if (r.op == kAdd)
        expected.push_back(Entry{r.key, r.value});
    EXPECT_TRUE(sameEntries(listOf(chr), expected));
  }
  setChrAttachLinks(ChrAttachLinks{});
}

TEST(ChrAttachments, RecordedAttachmentsComeFromThePlaybackOrTheRecordingData) {
  constexpr uint16_t kChara = 42;
  constexpr uint32_t kStyle = 5;
  const TR_RECORDING own{7, {{1, 2, 501}, {0, 2, 502}, {1, 1, 503}}};
  const TR_RECORDING banked{7, {{1, 2, 601}, {1, 2, 602}, {1, 2, 603}}};
  const TR_RECORDING other{8, {{1, 2, 701}, {}, {}}};
  struct Case {
    const char* name;
    bool manager;
    bool playback;
    bool withRecord;
    int32_t bankCode;  // -1: no bank entry
    int32_t recordingId;
    std::vector<Req> ring;
  };
  const std::vector<Req> removeOnly = {{kRemove, 1, 0xFFFF}};
  const Case cases[] = {
      {"no playback manager", false, false, false, -1, 0, removeOnly},
      {"no playback for the key", true, false, false, 5, 7, removeOnly},
      {"the playback's record: flagged kind-2 slots", true, true, true, 5, 7, {{kRemove, 1, 0xFFFF}, {kAdd, 1, 501}}},
      {"the recording data of the id", true, true, false, 5, 7,
       {{kRemove, 1, 0xFFFF}, {kAdd, 1, 601}, {kAdd, 1, 602}, {kAdd, 1, 603}}},
      {"another id", true, true, false, 5, 8, {{kRemove, 1, 0xFFFF}, {kAdd, 1, 701}}},
      {"an id without data", true, true, false, 5, 9, removeOnly},
      {"data of another weapon code", true, true, false, 6, 7, removeOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trDataBank().clear();
    if (c.bankCode >= 0) {
      trDataBank().setEntry(kChara, c.bankCode);
      ASSERT_TRUE(trDataBank().addRecording(kChara, banked));
      ASSERT_TRUE(trDataBank().addRecording(kChara, other));
    }
    CCellChr chr(kChara);
    chr.weaponStyle = kStyle;
    CTrPlaybackMng manager;
    CTrPlaybackMng* previous = CTrPlaybackMng::install(c.manager ? &manager : nullptr);
    if (c.playback) {
      CTrPlaybackObj* p = manager.addPlayback(chr.getKey());
      ASSERT_NE(p, nullptr);
      p->recordingId = c.recordingId;
      p->record = c.withRecord ? &own : nullptr;
    }
    EXPECT_TRUE(chr.pushRecordedAttachments());
    EXPECT_TRUE(sameRequests(ringOf(chr), c.ring));
    CTrPlaybackMng::install(previous);
  }
  trDataBank().clear();
}

TEST(ChrAttachments, TheRecordingBankKeepsRecordingsPerEntry) {
  trDataBank().clear();
  TR_RECORDING r{3, {{1, 2, 10}, {}, {}}};
  EXPECT_FALSE(trDataBank().addRecording(50, r)) << "no entry yet";
  ASSERT_TRUE(trDataBank().setEntry(50, 4));
  for (int32_t id = 1; id <= CTrDataBank::kRecordings; ++id) {
    r.id = id;
    EXPECT_TRUE(trDataBank().addRecording(50, r));
  }
  r.id = 99;
  EXPECT_FALSE(trDataBank().addRecording(50, r)) << "the entry is full";
  r.id = 2;
  r.equip[0].value = 77;
  EXPECT_TRUE(trDataBank().addRecording(50, r)) << "an id already kept is replaced";
  CTrDataChrObj view;
  EXPECT_FALSE(view.attach(50, 5));
  EXPECT_EQ(view.findRecording(2), nullptr);
  ASSERT_TRUE(view.attach(50, 4));
  EXPECT_EQ(view.count(), CTrDataBank::kRecordings);
  ASSERT_NE(view.findRecording(2), nullptr);
  EXPECT_EQ(view.findRecording(2)->equip[0].value, 77);
  EXPECT_EQ(view.findRecording(99), nullptr);
  trDataBank().clear();
}

class RemoteKindChr : public CCellChr {
public:
  using CCellChr::CCellChr;
  bool isRemoteA() const override { return remoteA; }
  bool isRemoteB() const override { return remoteB; }
  bool remoteA = false, remoteB = false;
};

TEST(ChrAttachments, GroupAndLeaderTests) {
  struct Case {
    const char* name;
    bool slot;
    int32_t groupIndex;
    bool remote, remoteA, remoteB;
    bool inTeam, leader;
    bool grouped, groupedOrRemote, isLeader, leaderOrRemote;
  };
  const Case cases[] = {
      {"no arrangement slot", false, 0, false, false, false, true, true, false, false, false, false},
      {"slot without a group", true, -1, false, false, false, true, true, false, false, false, false},
      {"grouped leader", true, 0, false, false, false, true, true, true, true, true, true},
      {"grouped member", true, 3, false, false, false, true, false, true, true, false, false},
      {"grouped without a team", true, 2, false, false, false, false, false, true, true, false, false},
      {"remote leader", false, 0, true, false, false, true, true, false, true, true, true},
      {"remote of the second kind", false, 0, true, false, true, true, true, false, true, false, false},
      {"remote of the first kind, not leading", false, 0, true, true, false, true, false, false, true, false, true},
      {"first kind but neither remote nor grouped", false, 0, false, true, false, true, true, false, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteKindChr chr(60), other(61);
    chr.serial = other.serial = 1;  // team handles resolve
    ChrArrangement::CChrArrangementSingle slot;
    slot.groupIndex = c.groupIndex;
    if (c.slot)
      chr.arrangementSlot = &slot;
    chr.remote = c.remote;
    chr.remoteA = c.remoteA;
    chr.remoteB = c.remoteB;
    CTeamBase team;
    team.id = 9;
    team.addMember(&other);
    team.addMember(&chr);
    team.leaderIndex = c.leader ? 1 : 0;
    CTeamManager teams;
    CTeamManager* previous = CTeamManager::install(&teams);
    ASSERT_TRUE(teams.registerTeam(&team));
    chr.teamId = c.inTeam ? 9 : -1;
    EXPECT_EQ(chr.isArrangedInGroup(false), c.grouped);
    EXPECT_EQ(chr.isArrangedInGroup(true), c.groupedOrRemote);
    EXPECT_EQ(chr.isGroupTeamLeader(), c.isLeader);
    EXPECT_EQ(chr.isGroupTeamLeaderOrRemote(), c.leaderOrRemote);
    CTeamManager::install(previous);
  }
}

}  // namespace
