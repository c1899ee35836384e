// Writers of the attach table's records for tests: the 60-byte sets of
// section 0 (the characters' carry sets) and the 84-byte attach records of
// section 1.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// A set: its id, the attach ids of (mode 0: hand slot 0, slot 1) and (mode 1:
// slot 0, slot 1), -1 none; the style key (99: chosen by a forced weapon id),
// body variant, kind and forced weapon id.
struct CarrySetFields {
  uint32_t id = 0;
  int16_t points[4] = {-1, -1, -1, -1};
  int16_t style = 0;
  int8_t variant = 0;
  uint8_t kind = 0;
  int16_t forcedId = -1;
};

namespace carry_set_detail {
template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}
} // namespace carry_set_detail

inline std::vector<uint8_t> carrySetRecord(const CarrySetFields& c) {
  using carry_set_detail::put;
  std::vector<uint8_t> r(60, 0);
  put(r, 0, c.id);
  put(r, 4, c.points[0]);
  put(r, 14, c.points[1]);
  put(r, 28, c.points[2]);
  put(r, 38, c.points[3]);
  put(r, 52, c.style);
  put(r, 54, c.variant);
  put(r, 55, c.kind);
  put(r, 56, c.forcedId);
  return r;
}

// An attach record of id whose linked bone entry is bone (-1: none).
inline std::vector<uint8_t> attachPointRecord(uint32_t id, int16_t bone) {
  std::vector<uint8_t> r(84, 0);
  carry_set_detail::put(r, 0, id);
  carry_set_detail::put(r, 80, bone);
  return r;
}
