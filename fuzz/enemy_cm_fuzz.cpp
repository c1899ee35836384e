// Feeds arbitrary bytes to a replica enemy as its received sync record, then
// applies it: the record's fields (positions, speeds, flags, status bytes)
// are whatever a peer sent. Checks that no position that is not finite
// reaches a move or a warp and that the enemy's own position stays finite.
//
// Input: byte 0 is the frame counter (its slices decide warps for distance),
// byte 1 picks the main state (low four bits) and whether the enemy is a
// sync target (bit 4) and takes a received warp target (bit 5); the next 64
// bytes (zero-filled when shorter) are the record; 14 more bytes, when
// present, are a warp target (three floats and a facing) received through
// the warp-target setter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/coop_guest_fuzz.h"
#include "game/battle/frame_slice.h"
#include "game/character/chr_enemy_cm.h"
#include "game/map/chr_arrangement.h"
#include "game/online/coop_host_copy.h"

using namespace coop_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CoopGuestScope scope(guestState());
  if (size < 2)
    return 0;
  setFrameCounterSource(&counter);
  g_counter = data[0];
  const uint8_t choice = data[1];
  auto enemy = std::make_unique<CChrEnemyCm>();
  ChrArrangement::CChrArrangementSingle slot;
  if ((choice & 0x10) != 0) {
    slot.kind = 1;
    enemy->arrangementSlot = &slot;
  }
  enemy->param.param.hp = 100;
  enemy->param.param.hpMax = 100;
  enemy->mainStatus.setStatusSet(StatusSet::make(static_cast<uint8_t>(choice & 0x0F), 0));
  const size_t recordBytes = size - 2 < EnemySyncRecord::kSize ? size - 2 : EnemySyncRecord::kSize;
  std::memcpy(enemy->receivedRecord().bytes, data + 2, recordBytes);
  const size_t rest = size - 2 - recordBytes;
  if (rest >= 14 && (choice & 0x20) != 0) {
    float values[3];
    std::memcpy(values, data + 2 + recordBytes, sizeof values);
    float facing;
    std::memcpy(&facing, data + 2 + recordBytes + 10, sizeof facing);
    enemy->onSyncHook290(float4{values[0], values[1], values[2], 0.0f}, facing, true);
  }
  enemy->applySyncState(true);
  if (enemy->moving != 0 && !finite(enemy->moveDestination))
    std::abort();
  if (enemy->warpPending != 0 && !finite(enemy->warpPosition))
    std::abort();
  if (!finite(enemy->position))
    std::abort();
  enemy.reset();
  setFrameCounterSource(nullptr);
  return 0;
}
