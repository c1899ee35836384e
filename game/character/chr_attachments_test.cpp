// Attachment requests: the ring's bounds, the drain's order and list cap,
// pushes from several threads, and the angle from the owner.
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/character/testsupport/attach_reference.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/techrec/tech_recorder.h"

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

}  // namespace
