// The member status a member publishes for its character: the full and
// short status bytes of scripted characters, the look-ahead of position and
// facing, and the publish step (who publishes, the sequence, the entry bytes).
#include "game/character/chr_member_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "game/character/chr_controller.h"
#include "game/character/chr_param.h"
#include "game/character/chr_player_cm.h"
#include "game/online/cm_utils.h"
#include "game/online/net_matching.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

using E = CmMemberEntry;

constexpr uint32_t chrKey(int32_t owner, uint16_t id) { return static_cast<uint32_t>(owner) | uint32_t{id} << 16; }

template <class T>
T at(const uint8_t* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

int64_t i64At(const uint8_t* bytes, size_t offset) {
  return static_cast<int64_t>(uint64_t{at<uint32_t>(bytes, offset)} | uint64_t{at<uint32_t>(bytes, offset + 4)} << 32);
}

float halfAt(const uint8_t* bytes, size_t offset) {
  return std::bit_cast<float>(halfToFloatBits(at<uint16_t>(bytes, offset)));
}

// A player character (chara id 2, owner 1) standing at (1, 2, 3) with the
// values a status carries.
class MemberStatusTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetMemberStatusPublishing();
    std::memset(networked.bytes, 0, sizeof networked.bytes);
    networked.bytes[CChrBaseCm::kParamNetworkByte] = 1;
    chr.setKeyDefault(chrKey(1, 2));
    chr.controller = &player;
    chr.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
    chr.param.param.hp = 1234567890123;
    chr.param.param.hpMax = 2234567890123;
    chr.param.param.hp2 = 0x12345;
    chr.param.param.hp2Max = 0x23456;
    chr.param.param.level = 57;
    chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
  }
  void TearDown() override {
    chr.controller = nullptr;
    chr.setting = nullptr;
    resetMemberStatusPublishing();
  }

  void makeDown() {
    chr.mainStatus.setStatusSet(StatusSet::make(7, 8));
    chr.reviveTimer = 431.75f;
    chr.reviveCount = 3;
  }

  CHR_PARAM_SETTING networked;
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  CChrBaseCm chr;
};

TEST_F(MemberStatusTest, FullStatusOfScriptedCharacters) {
  enum class Script { Standing, Down, Seated };
  struct Case {
    const char* name;
    Script script;
    uint8_t mode;
    uint8_t mainState;
    uint8_t subState;
    uint8_t flags64;
    uint8_t secondary;
    uint16_t secondaryId;
  };
  const Case cases[] = {
      {"standing: HP and gauges", Script::Standing, E::kModeValues, 0, 0, E::kF64Valid, 0, 0},
      {"down and held: countdown", Script::Down, E::kModeDown, 7, 8, E::kF64Valid | E::kF64Down, 0, 0},
      {"seated: position as floats", Script::Seated, E::kModeSit, 0, 0, E::kF64Valid, E::kSecondarySeat, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.script == Script::Down)
      makeDown();
    if (c.script == Script::Seated) {
      chr.sitStatus.setStatusSet(StatusSet::make(0, 0));
      chr.sitStatus.seatId = 41;
    }
    uint8_t out[E::kFullSize];
    std::memset(out, 0xCD, sizeof out);
    chr.writeMemberStatus(out);

    EXPECT_EQ(halfAt(out, E::kPosition), 1.0f);
    EXPECT_EQ(halfAt(out, E::kPosition + 2), 2.0f);
    EXPECT_EQ(halfAt(out, E::kPosition + 4), 3.0f);
    EXPECT_EQ(at<uint32_t>(out, E::kPlacement), chr.getMapPlacementId(nullptr));
    EXPECT_EQ(at<uint16_t>(out, E::kCharaId), 2);
    EXPECT_EQ(at<uint16_t>(out, E::kLevel), 57);
    EXPECT_EQ(at<uint16_t>(out, 24), 0);
    EXPECT_EQ(at<uint32_t>(out, E::kSequence), 0u);  // set by the publish step
    EXPECT_EQ(out[E::kMainState], c.mainState);
    EXPECT_EQ(out[E::kSubState], c.subState);
    EXPECT_EQ(out[E::kFlags64], c.flags64);
    EXPECT_EQ(out[E::kMode], c.mode);
    EXPECT_EQ(out[E::kSecondary], c.secondary);
    EXPECT_EQ(at<uint16_t>(out, E::kSecondaryId), c.secondaryId);
    EXPECT_EQ(out[E::kProgressByte], 0);  // no progress record
    switch (c.script) {
    case Script::Standing:
      EXPECT_EQ(i64At(out, E::kHp), 1234567890123);
      EXPECT_EQ(i64At(out, E::kMaxHp), 2234567890123);
      EXPECT_EQ(at<uint16_t>(out, E::kWord52), 0x2345);
      EXPECT_EQ(at<uint16_t>(out, E::kWord54), 0x3456);
      break;
    case Script::Down:
      EXPECT_EQ(at<uint16_t>(out, E::kDownCountdown), 431);
      EXPECT_EQ(out[E::kDownReviveByte], 3);
      for (uint32_t i = E::kDownReviveByte + 1; i < E::kModeData + E::kModeDataSize; ++i)
        EXPECT_EQ(out[i], 0) << i;  // no HP under the countdown
      EXPECT_EQ(E::stateKind(c.mode), 4);
      break;
    case Script::Seated:
      EXPECT_EQ(at<float>(out, E::kSitPosition), 1.0f);
      EXPECT_EQ(at<float>(out, E::kSitPosition + 4), 2.0f);
      EXPECT_EQ(at<float>(out, E::kSitPosition + 8), 3.0f);
      EXPECT_EQ(E::stateKind(c.mode), 5);
      break;
    }
  }
}

TEST_F(MemberStatusTest, ShortStatusCarriesTheCountdownOverTheLowBytesOfHp) {
  struct Case {
    const char* name;
    bool down;
    bool noState;
  };
  const Case cases[] = {
      {"standing", false, false},
      {"down", true, false},
      {"main status in no state", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.down)
      makeDown();
    if (c.noState)
      chr.mainStatus.reset();
    uint8_t out[E::kShortSize];
    std::memset(out, 0xCD, sizeof out);
    chr.writeMemberStatusShort(out);
    EXPECT_EQ(at<uint16_t>(out, E::kShortLevel), 57);
    EXPECT_EQ(at<uint16_t>(out, E::kShortCharaId), 2);
    EXPECT_EQ(i64At(out, E::kShortMaxHp), 2234567890123);
    EXPECT_EQ(out[E::kShortFlagsA] & E::kF64LowBits, E::kF64Valid);
    EXPECT_EQ(out[21], 0);
    EXPECT_EQ(out[27], 0);
    if (c.down) {
      EXPECT_EQ(out[E::kShortMode], E::kModeDown);
      EXPECT_EQ(at<uint16_t>(out, E::kShortDownCountdown), 431);
      EXPECT_EQ(out[E::kShortDownReviveByte], 3);
      EXPECT_EQ(out[E::kShortFlagsA] & E::kF64Down, E::kF64Down);
      EXPECT_EQ(out[E::kShortMainState], 7);
      EXPECT_EQ(out[E::kShortSubState], 8);
    } else {
      EXPECT_EQ(out[E::kShortMode], 0);
      EXPECT_EQ(i64At(out, E::kShortHp), 1234567890123);
    }
    if (c.noState) {
      EXPECT_EQ(out[E::kShortMainState], StatusSet::kNone);
      EXPECT_EQ(out[E::kShortSubState], StatusSet::kNone);
    }
  }
}

// Look-ahead: a standing character with an armed move publishes where it
// will be in six frames.
TEST_F(MemberStatusTest, PositionLooksAheadTowardTheMoveTarget) {
  const float accel = 0.05f;
  const float limit = std::max(6.0f * (6.0f * accel + 0.0f), 0.0f);
  struct Case {
    const char* name;
    uint8_t moving;
    float speed;
    uint8_t mainState;
    float4 target;
    float4 expected;
  };
  const float scale = limit / 5.0f;  // the target lies 5 away horizontally
  const Case cases[] = {
      {"far: L along the horizontal direction, own height", 1, 0.0f, 0, {4.0f, 9.0f, 7.0f, 0.0f},
       {1.0f + 3.0f * scale, 2.0f, 3.0f + 4.0f * scale, 0.0f}},
      {"near: the target's x and z, own height", 1, 0.0f, 0, {1.5f, 9.0f, 3.5f, 0.0f}, {1.5f, 2.0f, 3.5f, 0.0f}},
      {"no move armed", 0, 0.0f, 0, {4.0f, 9.0f, 7.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 0.0f}},
      {"already moving fast", 1, 0.5f, 0, {4.0f, 9.0f, 7.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 0.0f}},
      {"main status in state 3", 1, 0.0f, 3, {4.0f, 9.0f, 7.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr.moving = c.moving;
    chr.moveSpeed = c.speed;
    chr.moveAccel = accel;
    chr.moveDestination = c.target;
    chr.mainStatus.setStatusSet(StatusSet::make(c.mainState, 0));
    const float4 p = predictSyncPosition(chr);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.z, c.expected.z);
    uint8_t out[E::kFullSize];
    chr.writeMemberStatus(out);
    EXPECT_EQ(at<uint16_t>(out, E::kPosition), floatToHalfBits(c.expected.x));
    EXPECT_EQ(at<uint16_t>(out, E::kPosition + 4), floatToHalfBits(c.expected.z));
  }
  // The far case lands exactly L away on the horizontal plane.
  chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
  chr.moving = 1;
  chr.moveSpeed = 0.0f;
  chr.moveDestination = float4{4.0f, 9.0f, 7.0f, 0.0f};
  const float4 p = predictSyncPosition(chr);
  EXPECT_NEAR(std::hypot(p.x - 1.0f, p.z - 3.0f), limit, 1e-6);
}

TEST_F(MemberStatusTest, FacingLooksSixFramesAhead) {
  struct Case {
    const char* name;
    uint8_t turning;
    float rate;
    float target;
    float expected;
  };
  const Case cases[] = {
      {"rate: six steps", 1, 0.1f, 1.0f, 6.0f * 0.1f},
      {"rate: the target when closer", 1, 0.5f, 1.0f, 1.0f},
      {"rate: turning the other way", 1, 0.1f, -1.0f, -(6.0f * 0.1f)},
      {"negative rate: no step", 1, -0.1f, 1.0f, 0.0f},
      {"no rate: a fraction of the difference", 1, 0.0f, 1.0f, 6.0f * 0.075f * 1.0f},
      {"no rate, under a degree: the target", 1, 0.0f, 0.01f, 0.01f},
      {"not turning", 0, 0.1f, 1.0f, 0.0f},
  };
  chr.moving = 1;
  chr.moveSpeed = 0.0f;
  chr.moveDestination = chr.position;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr.yaw = 0.0f;
    chr.turnRequested = c.turning;
    chr.turnSpeed = c.rate;
    chr.turnTargetAngle = c.target;
    EXPECT_EQ(predictSyncFacing(chr), c.expected);
    uint8_t out[E::kFullSize];
    chr.writeMemberStatus(out);
    EXPECT_EQ(at<int16_t>(out, E::kFacing), static_cast<int16_t>(c.expected * 57.29577951308232f));
  }
}

TEST_F(MemberStatusTest, PublishWritesTheOwnersEntryOnly) {
  CoopFixture coop(1, 0b011);
  struct Case {
    const char* name;
    bool networked;
    int32_t owner;
    bool publishes;
  };
  const Case cases[] = {
      {"owner index 255 publishes nothing", false, 1, false},
      {"another member's character publishes nothing", true, 0, false},
      {"this member's player character", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetMemberStatusPublishing();
    chr.setting = c.networked ? &networked : nullptr;
    chr.setKeyDefault(chrKey(c.owner, 2));
    for (int32_t m = 0; m < 2; ++m)
      std::memset(coop.share().memberEntry(m)->bytes, 0xAB, E::kSize);
    chr.publishSyncState(true);
    const uint8_t* entry = coop.share().memberEntry(1)->bytes;
    EXPECT_EQ(nextMemberStatusSequence(), c.publishes ? 1u : 0u);
    EXPECT_EQ(entry[E::kCharaId], c.publishes ? 2 : 0xAB);
    EXPECT_EQ(entry[E::kShort], 0xAB);  // the short status is not touched
    EXPECT_EQ(coop.share().memberEntry(0)->bytes[E::kCharaId], 0xAB);
  }
}

TEST_F(MemberStatusTest, ConsecutivePublishesCarryConsecutiveSequenceNumbers) {
  CoopFixture coop(1, 0b011);
  chr.setting = &networked;
  const CmMemberEntry* entry = coop.share().memberEntry(1);
  chr.publishSyncState(false);
  const uint32_t first = entry->read<uint32_t>(E::kSequence);
  chr.publishSyncState(true);
  EXPECT_EQ(entry->read<uint32_t>(E::kSequence), first + 1);
  EXPECT_EQ(nextMemberStatusSequence(), first + 2);
}

TEST_F(MemberStatusTest, PublishedModeAndMapFlagFollowTheLastFullPublish) {
  CoopFixture coop(1, 0b011);
  chr.setting = &networked;
  EXPECT_FALSE(chr.isPublishedModeFour());
  makeDown();
  chr.publishSyncState(true);
  EXPECT_EQ(publishedMemberFlags().mode, E::kModeDown);
  EXPECT_FALSE(chr.isPublishedModeFour());  // 0x80: low three bits 0
  EXPECT_FALSE(chr.isPublishedMapFlag());
  EXPECT_EQ(coop.share().memberEntry(1)->read<uint8_t>(E::kMode), E::kModeDown);
}

TEST(MemberEntryLayout, ShortStatusOffsetsMatchTheEntryReaders) {
  static_assert(E::kShort + E::kShortLevel == E::kPartnerWord);
  static_assert(E::kShort + E::kShortHp == E::kPartnerHp);
  static_assert(E::kShort + E::kShortMaxHp == E::kPartnerMaxHp);
  static_assert(E::kShort + E::kShortSubState == E::kPartnerState);
  static_assert(E::kFullSize + E::kShortSize == E::kSize);
  // The mode byte's state kind is bits 13-15 of the state word the readers test.
  CmMemberEntry entry{};
  entry.bytes[E::kMode] = E::kModeDown;
  entry.bytes[E::kShort + E::kShortMode] = E::kModeDown;
  EXPECT_FALSE(entry.valuesUsable());
  EXPECT_FALSE(entry.partnerValuesUsable());
  entry.bytes[E::kMode] = E::kModeValues;
  entry.bytes[E::kShort + E::kShortMode] = 0;
  EXPECT_TRUE(entry.valuesUsable());
  EXPECT_TRUE(entry.partnerValuesUsable());
}

} // namespace
