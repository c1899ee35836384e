// One full publish of a player character's member status: the look-ahead of
// position and facing, the 76 bytes written from the character and copied
// into the member's entry of the shared state. Beside it the same 76 bytes
// filled from a plain struct with stores and memcpy, then copied likewise.
#include <cstring>

#include <benchmark/benchmark.h>

#include "game/character/chr_controller.h"
#include "game/character/chr_member_status.h"
#include "game/character/chr_param.h"
#include "game/character/chr_player_cm.h"
#include "game/online/net_matching.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

using E = CmMemberEntry;

void BM_PublishMemberStatus(benchmark::State& state) {
  CoopFixture coop(1, 0b011);
  CHR_PARAM_SETTING networked;
  std::memset(networked.bytes, 0, sizeof networked.bytes);
  networked.bytes[CChrBaseCm::kParamNetworkByte] = 1;
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  CChrBaseCm chr;
  chr.setKeyDefault(1u | 2u << 16);
  chr.setting = &networked;
  chr.controller = &player;
  chr.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  chr.moving = 1;
  chr.moveAccel = 0.05f;
  chr.moveDestination = float4{40.0f, 2.0f, 70.0f, 0.0f};
  chr.yaw = 0.2f;
  chr.turnRequested = 1;
  chr.turnTargetAngle = 1.3f;
  chr.turnSpeed = 0.1f;
  chr.param.param.hp = 4321;
  chr.param.param.hpMax = 5000;
  chr.param.param.level = 57;
  chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
  const CmMemberEntry* entry = coop.share().memberEntry(1);
  for (auto _ : state) {
    chr.publishSyncState(false);
    benchmark::DoNotOptimize(entry->bytes[E::kSequence]);
  }
  chr.controller = nullptr;
  chr.setting = nullptr;
}
BENCHMARK(BM_PublishMemberStatus);

// The fields of a full status as plain values.
struct PlainStatus {
  float position[3];
  float facing;
  uint32_t placement;
  float moveSpeed;
  uint16_t charaId;
  float motionSpeed;
  uint16_t motionId;
  int16_t motionFrame;
  uint16_t level;
  int64_t hp;
  int64_t hpMax;
  uint16_t gauge;
  uint16_t gaugeMax;
  uint8_t mainState;
  uint8_t subState;
  uint8_t flags[6];
  uint8_t holy;
  uint8_t mode;
  uint8_t progress;
};

void BM_PublishMemberStatusReference(benchmark::State& state) {
  CoopFixture coop(1, 0b011);
  CmMemberEntry* entry = coop.share().memberEntry(1);
  PlainStatus plain{{1.0f, 2.0f, 3.0f}, 0.2f, 0x40000010u, 0.0f, 2, 1.0f, 100, 0, 57, 4321, 5000, 7, 9,
                    0, 0, {1, 0, 0, 8, 0, 0}, 0, 0, 0};
  uint32_t sequence = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plain);
    uint8_t out[E::kFullSize] = {};
    const uint16_t halves[3] = {floatToHalfBits(plain.position[0]), floatToHalfBits(plain.position[1]),
                                floatToHalfBits(plain.position[2])};
    std::memcpy(out + E::kPosition, halves, sizeof halves);
    const int16_t facing = static_cast<int16_t>(plain.facing * 57.29578f);
    std::memcpy(out + E::kFacing, &facing, 2);
    std::memcpy(out + E::kPlacement, &plain.placement, 4);
    const uint16_t speed = floatToHalfBits(plain.moveSpeed);
    std::memcpy(out + E::kMoveSpeed, &speed, 2);
    std::memcpy(out + E::kCharaId, &plain.charaId, 2);
    const uint16_t motionSpeed = floatToHalfBits(plain.motionSpeed);
    std::memcpy(out + E::kMotionSpeed, &motionSpeed, 2);
    std::memcpy(out + E::kMotionId, &plain.motionId, 2);
    std::memcpy(out + E::kMotionFrame, &plain.motionFrame, 2);
    std::memcpy(out + E::kLevel, &plain.level, 2);
    ++sequence;
    std::memcpy(out + E::kSequence, &sequence, 4);
    std::memcpy(out + E::kHp, &plain.hp, 8);
    std::memcpy(out + E::kMaxHp, &plain.hpMax, 8);
    std::memcpy(out + E::kWord52, &plain.gauge, 2);
    std::memcpy(out + E::kWord54, &plain.gaugeMax, 2);
    out[E::kMainState] = plain.mainState;
    out[E::kSubState] = plain.subState;
    std::memcpy(out + E::kFlags64, plain.flags, 6);
    out[E::kHolyCharge] = plain.holy;
    out[E::kMode] = plain.mode;
    out[E::kProgressByte] = plain.progress;
    std::memcpy(entry->bytes, out, E::kFullSize);
    benchmark::DoNotOptimize(entry->bytes[E::kSequence]);
  }
}
BENCHMARK(BM_PublishMemberStatusReference);

} // namespace
