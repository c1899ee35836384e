// Feeds arbitrary bytes to the appliers of received character commands: the
// move order, the attack-effect burst, the effect-id record and message, the
// move-to record and the two step commands. Each record sits in a buffer of
// exactly its size, so any read past it is an address-sanitizer report; a
// position or facing that is not finite reaching a step, a move, an effect
// or a voice stops the run.
//
// Input: one byte choosing the applier (its value modulo 7), then the record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_cm_apply.h"
#include "game/character/chr_step_cmd.h"

namespace {

void requireFinite(const float4& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
    __builtin_trap();
}

class FuzzChr final : public CChrBase {
public:
  FuzzChr() { position = float4{3.0f, 1.0f, -2.0f, 0.0f}; }
  float getTechStepDistance(int32_t direction) const override {
    if (direction < 0 || direction > 2)
      __builtin_trap();
    return 2.0f;
  }
  bool requestStepStatus(const float4& target, int32_t, int32_t, int32_t, float) override {
    requireFinite(target);
    return true;
  }
  void requestMoveToKind(int32_t, const float4& dest, float yaw) override {
    requireFinite(dest);
    if (!std::isfinite(yaw))
      __builtin_trap();
  }
  void playVoiceAt(int32_t, const float4& at) override { requireFinite(at); }
  void spawnAttackEffect(const CmAttackEffectSpawn& spawn) override { requireFinite(spawn.base); }
};

FuzzChr& character() {
  static FuzzChr chr;
  return chr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t which = data[0] % 7;
  std::vector<uint8_t> record(data + 1, data + size);
  const uint8_t* bytes = record.empty() ? nullptr : record.data();
  const int32_t length = static_cast<int32_t>(record.size());
  FuzzChr& chr = character();
  chr.anglePending = 0;
  switch (which) {
  case 0: applyMoveOrder(chr, bytes, length); break;
  case 1: playAttackEffects(chr, bytes, length); break;
  case 2: applyEffectIdRecord(chr, bytes, length); break;
  case 3: applyEffectIdMessage(chr, bytes, length); break;
  case 4: applyRemoteMoveTo(chr, bytes, length); break;
  case 5: {
    CCmEnemyStepCmdTechStep command;
    if (length >= 3) {
      std::memcpy(&command.facing, bytes, 2);
      *command.flags() = bytes[2];
    }
    applyRemoteStep(chr, command);
    if (chr.anglePending != 0 && !std::isfinite(chr.pendingAngle))
      __builtin_trap();
    break;
  }
  default: {
    CCmEnemyStepCmdTechStepTarget command;
    if (length >= 7) {
      std::memcpy(command.target, bytes, 6);
      *command.flags() = bytes[6];
    }
    applyRemoteStepTo(chr, command);
    break;
  }
  }
  return 0;
}
