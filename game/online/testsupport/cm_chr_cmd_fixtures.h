// Test packets of the character co-op commands, written byte by byte at
// their offsets (little-endian), independent of the production builders, so
// a test can say exactly what a peer sent.
//
// Every character command starts with the 16-byte character head:
//   0 command id, 1 flag byte, 2-3 sender member index, 4-5 serial 0xFFFF,
//   6-7 length word 0, 8-11 character key, 12-15 placement id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace cmfix {

using Bytes = std::vector<uint8_t>;

// Flag bytes of the commands.
constexpr uint8_t kFlagR = 0x81;       // route class 4, reliable
constexpr uint8_t kFlagRQueued = 0x21; // route class 1, reliable (queued requests)
constexpr uint8_t kFlagS = 0x81;
constexpr uint8_t kFlagPayload = 0x89;       // command 27
constexpr uint8_t kFlagPayloadQueued = 0x29; // command 27, queued requests
constexpr uint8_t kFlagBullet = 0x80;        // command 83

// Stores value at offset, growing the buffer when needed.
template <class T>
void put(Bytes& bytes, size_t offset, T value) {
  if (bytes.size() < offset + sizeof value)
    bytes.resize(offset + sizeof value, 0);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}
template <class T>
T get(const Bytes& bytes, size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size())
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Who sends and about which character.
struct Head {
  uint8_t id = 0;
  uint8_t flags = kFlagR;
  uint16_t sender = 0;
  uint32_t key = 0;
  uint32_t placement = 0x4FFFFFFE;
};

// A key {owner, flag byte, chara id}.
constexpr uint32_t key(uint8_t owner, uint8_t flags, uint16_t id) {
  return uint32_t{owner} | uint32_t{flags} << 8 | uint32_t{id} << 16;
}

// The head of sender about the character key at placement, with flags.
inline Head makeHead(uint16_t sender, uint32_t key, uint32_t placement, uint8_t flags = kFlagR) {
  Head h;
  h.sender = sender;
  h.key = key;
  h.placement = placement;
  h.flags = flags;
  return h;
}

// The character head, zero-filled to size bytes.
inline Bytes head(const Head& h, size_t size) {
  Bytes b(size < 16 ? 16 : size, 0);
  put<uint8_t>(b, 0, h.id);
  put<uint8_t>(b, 1, h.flags);
  put<uint16_t>(b, 2, h.sender);
  put<uint16_t>(b, 4, 0xFFFF);
  put<uint16_t>(b, 6, 0);
  put<uint32_t>(b, 8, h.key);
  put<uint32_t>(b, 12, h.placement);
  return b;
}
inline Bytes head(const Head& h, uint8_t id, size_t size) {
  Head copy = h;
  copy.id = id;
  return head(copy, size);
}

// A payload record {sub-kind, parameter, u16 length = 4 + data}.
inline Bytes payload(uint8_t subKind, uint8_t param, const Bytes& data) {
  Bytes b;
  put<uint8_t>(b, 0, subKind);
  put<uint8_t>(b, 1, param);
  put<uint16_t>(b, 2, static_cast<uint16_t>(4 + data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
// The head followed by a payload record at 16.
inline Bytes withPayload(const Head& h, uint8_t id, const Bytes& record) {
  Bytes b = head(h, id, 16);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

// ---- Commands by id

// 3: the 12-byte damage report {u32 attacker key, i32 loss, u8 flags, 3 pad}.
inline Bytes cmd3(const Head& h, uint32_t attackerKey, int32_t loss, uint8_t flags) {
  Bytes b = head(h, 3, 28);
  put<uint32_t>(b, 16, attackerKey);
  put<int32_t>(b, 20, loss);
  put<uint8_t>(b, 24, flags);
  return b;
}
// 4: an action step (a payload record) at 16.
inline Bytes cmd4(const Head& h, const Bytes& step) { return withPayload(h, 4, step); }
// 17: the head only.
inline Bytes cmd17(const Head& h) { return head(h, 17, 16); }
// 22: count at 16, count 20-byte hate entries at 20.
inline Bytes cmd22(const Head& h, uint8_t count, const Bytes& entries) {
  Bytes b = head(h, 22, 20);
  put<uint8_t>(b, 16, count);
  b.insert(b.end(), entries.begin(), entries.end());
  return b;
}
// 23: target key at 16, its placement at 20.
inline Bytes cmd23(const Head& h, uint32_t targetKey, uint32_t targetPlacement) {
  Bytes b = head(h, 23, 24);
  put<uint32_t>(b, 16, targetKey);
  put<uint32_t>(b, 20, targetPlacement);
  return b;
}
inline Bytes cmd24(const Head& h) { return head(h, 24, 16); }
// 25: half height at 16, half value at 18, option byte at 20.
inline Bytes cmd25(const Head& h, uint16_t heightHalf, uint16_t valueHalf, uint8_t optionByte) {
  Bytes b = head(h, 25, 24);
  put<uint16_t>(b, 16, heightHalf);
  put<uint16_t>(b, 18, valueHalf);
  put<uint8_t>(b, 20, optionByte);
  return b;
}
// 26: target key at 16, value at 20.
inline Bytes cmd26(const Head& h, uint32_t targetKey, uint32_t value) {
  Bytes b = head(h, 26, 24);
  put<uint32_t>(b, 16, targetKey);
  put<uint32_t>(b, 20, value);
  return b;
}
inline Bytes cmd27(const Head& h, const Bytes& record) { return withPayload(h, 27, record); }
// 30: values at 16 and 20, byte at 24, byte at 25.
inline Bytes cmd30(const Head& h, uint32_t a, uint32_t b20, uint8_t b24, uint8_t b25) {
  Bytes b = head(h, 30, 28);
  put<uint32_t>(b, 16, a);
  put<uint32_t>(b, 20, b20);
  put<uint8_t>(b, 24, b24);
  put<uint8_t>(b, 25, b25);
  return b;
}
inline Bytes cmd42(const Head& h, int32_t value) {
  Bytes b = head(h, 42, 20);
  put<int32_t>(b, 16, value);
  return b;
}
inline Bytes cmd51(const Head& h, const Bytes& record) { return withPayload(h, 51, record); }
// 56: number at 16, addressee at 20, text at 24 padded with zeros to a
// multiple of 4 (at least 4 bytes).
inline Bytes cmd56(const Head& h, uint32_t number, int32_t addressee, std::string_view text) {
  size_t padded = (text.size() + 3) / 4 * 4;
  if (padded < 4)
    padded = 4;
  Bytes b = head(h, 56, 24 + padded);
  put<uint32_t>(b, 16, number);
  put<int32_t>(b, 20, addressee);
  std::memcpy(b.data() + 24, text.data(), text.size());
  return b;
}
inline Bytes cmd62(const Head& h, const Bytes& record) { return withPayload(h, 62, record); }
inline Bytes cmd69(const Head& h, const Bytes& record) { return withPayload(h, 69, record); }
inline Bytes cmd75(const Head& h, const Bytes& record) { return withPayload(h, 75, record); }
// 81 and 82: position halves at 16, 18, 20, facing degrees at 22, value at 24.
inline Bytes cmdSeat(const Head& h, uint8_t id, uint16_t x, uint16_t y, uint16_t z, int16_t facing, uint16_t value) {
  Bytes b = head(h, id, 28);
  put<uint16_t>(b, 16, x);
  put<uint16_t>(b, 18, y);
  put<uint16_t>(b, 20, z);
  put<int16_t>(b, 22, facing);
  put<uint16_t>(b, 24, value);
  return b;
}
// 83: value at 16 (the 6-bit value rides in the key's flag byte).
inline Bytes cmd83(const Head& h, uint16_t value) {
  Bytes b = head(h, 83, 20);
  put<uint16_t>(b, 16, value);
  return b;
}
inline Bytes cmd84(const Head& h, uint8_t kind) {
  Bytes b = head(h, 84, 20);
  put<uint8_t>(b, 16, kind);
  return b;
}

// ---- Action steps (payload records of command 4)

// Kinds 2 and 17 (skill action, 28 data bytes; kind 17 adds byte 30 in a
// 32-byte data part) and 18 (a float aim angle at 24 instead of the halves).
struct SkillStep {
  uint8_t kind = 2;
  uint16_t actionId = 0;
  uint8_t option = 0;
  uint32_t targetKey = 0;
  uint32_t targetPlacement = 0x4FFFFFFE;
  uint16_t pos[3] = {0, 0, 0};
  int16_t facing = 0;
  uint16_t aim[2] = {0, 0};
  float aimAngle = 0.0f; // kind 18
  uint8_t flags28 = 0x60;
  uint8_t byte29 = 0;
  uint8_t byte30 = 0;
};
// Offsets count from the start of the step record (its 4-byte head included).
inline Bytes skillStep(const SkillStep& s) {
  const size_t size = s.kind == 17 ? 32 + 4 : 28 + 4;
  Bytes b(size, 0);
  put<uint8_t>(b, 0, s.kind);
  put<uint16_t>(b, 2, static_cast<uint16_t>(size));
  put<uint16_t>(b, 4, s.actionId);
  put<uint8_t>(b, 6, s.option);
  put<uint32_t>(b, 8, s.targetKey);
  put<uint32_t>(b, 12, s.targetPlacement);
  put<uint16_t>(b, 16, s.pos[0]);
  put<uint16_t>(b, 18, s.pos[1]);
  put<uint16_t>(b, 20, s.pos[2]);
  put<int16_t>(b, 22, s.facing);
  if (s.kind == 18) {
    put<float>(b, 24, s.aimAngle);
  } else {
    put<uint16_t>(b, 24, s.aim[0]);
    put<uint16_t>(b, 26, s.aim[1]);
  }
  put<uint8_t>(b, 28, s.flags28);
  put<uint8_t>(b, 29, s.byte29);
  if (s.kind == 17)
    put<uint8_t>(b, 30, s.byte30);
  return b;
}
// A step of kind with the given field bytes after its 4-byte head.
inline Bytes step(uint8_t kind, const Bytes& fields) { return payload(kind, 0, fields); }
// Kinds 8, 9, 10: two bytes at 4 and 5.
inline Bytes byteStep(uint8_t kind, uint8_t a, uint8_t b5) { return step(kind, Bytes{a, b5, 0, 0}); }
// Kind 19: two keys and placements at 8, 12 and 16, 20 (20 data bytes).
inline Bytes twoKeyStep(uint16_t value, uint32_t keyA, uint32_t placeA, uint32_t keyB, uint32_t placeB) {
  Bytes b(24, 0);
  put<uint8_t>(b, 0, 19);
  put<uint16_t>(b, 2, 24);
  put<uint16_t>(b, 4, value);
  put<uint32_t>(b, 8, keyA);
  put<uint32_t>(b, 12, placeA);
  put<uint32_t>(b, 16, keyB);
  put<uint32_t>(b, 20, placeB);
  return b;
}
// Kind 21 (and 14, 15 of enemies): position halves at 4, facing at 10.
inline Bytes placeStep(uint8_t kind, uint16_t x, uint16_t y, uint16_t z, int16_t facing) {
  Bytes b(12, 0);
  put<uint8_t>(b, 0, kind);
  put<uint16_t>(b, 2, 12);
  put<uint16_t>(b, 4, x);
  put<uint16_t>(b, 6, y);
  put<uint16_t>(b, 8, z);
  put<int16_t>(b, 10, facing);
  return b;
}

// ---- Hit events (payload records of command 51)

// Commands 51 and 62 carry their length in the record's parameter byte.
inline Bytes sizedRecord(uint8_t subKind, uint16_t lengthWord, const Bytes& data) {
  Bytes b = payload(subKind, static_cast<uint8_t>(4 + data.size()), data);
  put<uint16_t>(b, 2, lengthWord);
  return b;
}
// Kind 1: {1, 24, u16 1, 20 data bytes}: floats at 20 and 24, attacker key
// at 28, placement at 32, value at 36, flag byte at 38 (offsets in the command).
inline Bytes hitEvent(float a, float b24, uint32_t attackerKey, uint32_t placement, uint16_t value, uint8_t flags) {
  Bytes d(20, 0);
  put<float>(d, 0, a);
  put<float>(d, 4, b24);
  put<uint32_t>(d, 8, attackerKey);
  put<uint32_t>(d, 12, placement);
  put<uint16_t>(d, 16, value);
  put<uint8_t>(d, 18, flags);
  return sizedRecord(1, 1, d);
}

// ---- Member-level commands: the 8-byte header {id, flags, sender, serial
// 0xFFFF, length word 0}, then the body.

constexpr uint8_t kFlagMemberData = 0x89; // ids 54, 55, 80
constexpr uint8_t kFlagCharaEvent = 0x80; // id 69 in mode 3

inline Bytes header8(uint8_t id, uint8_t flags, uint16_t sender, size_t size) {
  Bytes b(size < 8 ? 8 : size, 0);
  put<uint8_t>(b, 0, id);
  put<uint8_t>(b, 1, flags);
  put<uint16_t>(b, 2, sender);
  put<uint16_t>(b, 4, 0xFFFF);
  return b;
}
// 80: profile block A (184 bytes) at 8, block B (680 bytes) at 192; 872 bytes.
inline Bytes cmd80(uint16_t sender, const Bytes& blockA, const Bytes& blockB) {
  Bytes b = header8(80, kFlagMemberData, sender, 872);
  std::memcpy(b.data() + 8, blockA.data(), blockA.size() < 184 ? blockA.size() : 184);
  std::memcpy(b.data() + 192, blockB.data(), blockB.size() < 680 ? blockB.size() : 680);
  return b;
}
// 55: profile block B at 8; 688 bytes.
inline Bytes cmd55(uint16_t sender, const Bytes& blockB) {
  Bytes b = header8(55, kFlagMemberData, sender, 688);
  std::memcpy(b.data() + 8, blockB.data(), blockB.size() < 680 ? blockB.size() : 680);
  return b;
}
// 54: the raid sync record at 8.
inline Bytes cmd54(uint16_t sender, const Bytes& record) {
  Bytes b = header8(54, kFlagMemberData, sender, 8);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}
// Raid sync records: 0 {u16 value}, 1 {u8 value}, 2 {byte of member 0-3}.
inline Bytes raidValue(uint16_t value) { return payload(0, 0, Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}); }
inline Bytes raidByte(uint8_t value) { return payload(1, 0, Bytes{value}); }
inline Bytes raidMemberBytes(uint8_t m0, uint8_t m1, uint8_t m2, uint8_t m3) { return payload(2, 0, Bytes{m0, m1, m2, m3}); }
// The 12 data bytes of a character event of sub-kind 9: u32 at 0, u16 effect
// id at 4, u16 at 6, u32 at 8.
inline Bytes charaEventData(uint32_t value, uint16_t effectId, uint16_t a, uint32_t b) {
  Bytes d(12, 0);
  put<uint32_t>(d, 0, value);
  put<uint16_t>(d, 4, effectId);
  put<uint16_t>(d, 6, a);
  put<uint32_t>(d, 8, b);
  return d;
}

} // namespace cmfix
