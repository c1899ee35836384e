// The step command records a character builds when it starts a step, so that
// the other members' copies can replay it, and that a receiving copy rebuilds
// from the command bytes. Both carry a flags byte: bits 2-4 the step variant
// plus 2 (0: no step), bits 5-7 the motion code of the step kind.
//   CCmEnemyStepCmdTechStep:       facing (half float), flags
//   CCmEnemyStepCmdTechStepTarget: target position (three half floats), flags
#pragma once

#include <cstdint>

struct CCmEnemyStepCmdTechStep {
  uint16_t facing = 0; // half-float bits of the facing (radians)
  uint8_t flagByte = 0;
  // The flags byte (the record's first operation).
  uint8_t* flags() { return &flagByte; }
  const uint8_t* flags() const { return &flagByte; }
};

struct CCmEnemyStepCmdTechStepTarget {
  uint16_t target[3] = {0, 0, 0}; // half-float bits of x, y, z
  uint8_t flagByte = 0;
  uint8_t* flags() { return &flagByte; }
  const uint8_t* flags() const { return &flagByte; }
};

// Bits 2-4 of a step flags byte.
inline int32_t stepCmdVariantBits(uint8_t flags) { return (flags >> 2) & 7; }
// Bits 5-7: the motion code that selects the step kind.
inline int32_t stepCmdKindCode(uint8_t flags) { return flags >> 5; }
