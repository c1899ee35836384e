// The step command records a character builds when it starts a step, so that
// the other members' copies can replay it, and that a receiving copy rebuilds
// from the command bytes. Both carry a flags byte: bits 2-4 the step variant
// plus 2 (0: no step), bits 5-7 the motion code of the step kind.
// Payload bytes (little-endian, written one by one by writePayload):
//   CCmEnemyStepCmdTechStep:       0-1 facing (half float), 2 flags
//   CCmEnemyStepCmdTechStepTarget: 0-1 x, 2-3 y, 4-5 z (half floats), 6 flags
#pragma once

#include <cstdint>

namespace StepCmdBytes {
inline void putU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value & 0xFFu);
  out[1] = static_cast<uint8_t>(value >> 8);
}
} // namespace StepCmdBytes

struct CCmEnemyStepCmdTechStep {
  static constexpr uint32_t kPayloadSize = 3;
  uint16_t facing = 0; // half-float bits of the facing (radians)
  uint8_t flagByte = 0;
  // The flags byte (the record's first operation).
  uint8_t* flags() { return &flagByte; }
  const uint8_t* flags() const { return &flagByte; }
  void writePayload(uint8_t out[kPayloadSize]) const {
    StepCmdBytes::putU16(out, facing);
    out[2] = flagByte;
  }
};

struct CCmEnemyStepCmdTechStepTarget {
  static constexpr uint32_t kPayloadSize = 7;
  uint16_t target[3] = {0, 0, 0}; // half-float bits of x, y, z
  uint8_t flagByte = 0;
  uint8_t* flags() { return &flagByte; }
  const uint8_t* flags() const { return &flagByte; }
  void writePayload(uint8_t out[kPayloadSize]) const {
    for (uint32_t i = 0; i < 3; ++i)
      StepCmdBytes::putU16(out + 2 * i, target[i]);
    out[6] = flagByte;
  }
};

// Bits 2-4 of a step flags byte.
inline int32_t stepCmdVariantBits(uint8_t flags) { return (flags >> 2) & 7; }
// Bits 5-7: the motion code that selects the step kind.
inline int32_t stepCmdKindCode(uint8_t flags) { return flags >> 5; }

// The motion code of a step motion id (bits 5-7): 1000 -> 1, 1030 -> 2,
// 1020 -> 3, 1010 -> 4, -1 -> 5; 0 for -2 and any motion not listed.
inline uint8_t stepCmdMotionCode(int32_t motionId) {
  switch (motionId) {
  case 1000:
    return 1;
  case 1030:
    return 2;
  case 1020:
    return 3;
  case 1010:
    return 4;
  case -1:
    return 5;
  default:
    return 0;
  }
}
// The flags byte of a step of kind -2..5 (bits 2-4 kind + 2; 0 for another
// kind) with motionId's code in bits 5-7; bits 0-1 stay 0.
inline uint8_t makeStepCmdFlags(int32_t stepKind, int32_t motionId) {
  const uint8_t kindBits = stepKind >= -2 && stepKind <= 5 ? static_cast<uint8_t>(stepKind + 2) : 0;
  return static_cast<uint8_t>(stepCmdMotionCode(motionId) << 5 | kindBits << 2);
}
