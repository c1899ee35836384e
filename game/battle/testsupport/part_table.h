// An attach table built in code for tests: one set of parts on joint 0
// ("0root") at given offsets, and the binding of a posture to it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/battle/attach_table.h"
#include "system/testsupport/offs3_builder.h"

// An attach table of one set of parts on joint 0 at the given offsets.
class PartTable {
public:
  struct Part {
    float x, y, z, radius, height, depth;
    int16_t bone;
    uint8_t group = 0;  // hit group, 0-31
  };
  explicit PartTable(const std::vector<Part>& parts) {
    std::vector<uint8_t> set(60, 0);
    put<uint32_t>(set, 0, kSetId);
    for (size_t o : {4u, 14u, 28u, 38u})
      put<int16_t>(set, o, -1);
    std::vector<uint8_t> records;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::vector<uint8_t> r(32, 0);
      put<uint16_t>(r, 0, static_cast<uint16_t>(i));
      put<uint16_t>(r, 2, static_cast<uint16_t>(kSetId));
      put<float>(r, 4, parts[i].x);
      put<float>(r, 8, parts[i].y);
      put<float>(r, 12, parts[i].z);
      put<float>(r, 16, parts[i].radius);
      put<float>(r, 20, parts[i].height);
      put<float>(r, 24, parts[i].depth);
      put<int16_t>(r, 28, parts[i].bone);
      r[30] = parts[i].group;
      records.insert(records.end(), r.begin(), r.end());
    }
    const std::vector<uint8_t> bones = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("0root")).build();
    m_bytes = Offs3Builder(kOffs3Plain, false).add(set).addNoData(0).add(bones).add(records).build();
    bindAttachTable(&table, m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
  }
  static constexpr uint32_t kSetId = 1;
  CAttachTable table;

private:
  template <class T>
  static void put(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof(T));
  }
  std::vector<uint8_t> m_bytes;
};


// Binds posture to the table's set, its parts following skeleton and
// standing at position (previous) and moved (current and second), scale 1.
inline bool bindPartPosture(CChrAttachPosture& posture, const PartTable& parts, const IAttachSkeleton& skeleton,
                            const float4& position, const float4& moved) {
  if (!posture.bind(parts.table, PartTable::kSetId, true))
    return false;
  posture.initJoints(parts.table, &skeleton, position);
  posture.resetPoints(&skeleton, position, moved, float4{}, float4{1.0f, 1.0f, 1.0f, 1.0f});
  return true;
}
