// A character's key: the 32-bit name of a character on every co-op peer.
// Byte 0 owner member index, byte 1 flags (bit 6 part of the identity, bit 7
// set in keys built from a member's published record), bytes 2-3 chara id.
// Self-contained: the co-op layer builds keys without the character code.
#pragma once

#include <cstdint>

// A character key as one packed value.
struct CChrKey {
  static constexpr uint32_t kIdentityFlag = 0x40;  // flag bit 6 (bit 14 of value)
  static constexpr uint8_t kMemberRecordFlag = 0x80; // flag bit 7: built from a member record
  uint32_t value = 0;

  uint8_t owner() const { return static_cast<uint8_t>(value & 0xffu); }
  uint8_t flags() const { return static_cast<uint8_t>((value >> 8) & 0xffu); }
  uint16_t charaId() const { return static_cast<uint16_t>(value >> 16); }
  // Owner 0, flag bit 6 clear and chara id 0.
  bool isEmpty() const { return (value & 0xffff40ffu) == 0; }
  static CChrKey make(uint8_t owner, uint8_t flags, uint16_t charaId) {
    return CChrKey{static_cast<uint32_t>(owner) | static_cast<uint32_t>(flags) << 8 |
                   static_cast<uint32_t>(charaId) << 16};
  }
};
