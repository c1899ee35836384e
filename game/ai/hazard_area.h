// Hazard areas of the game main: regions (poison clouds, fire fields) with a
// level that characters standing in them take into account, and that the
// command move routes around. The game main owns the areas and lists them
// here between frames; characters read the list from their pre-update jobs
// and register avoidance queries from there (atomic counters).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

class CChrHazardAreaBase {
public:
  virtual ~CChrHazardAreaBase() = default;
  // Whether the area holds position.
  virtual bool contains(const float4& position) const = 0;

  bool active = false;
  // The area's level (0: none).
  float level = 0.0f;
  // The character that made the area (empty: none).
  ChrHandle owner;
};

class CChrHazardAreaList {
public:
  static constexpr int32_t kSides = 4;
  // The areas (not owned; changed between frames only).
  std::vector<CChrHazardAreaBase*> areas;
  // A character of side asks the command move to avoid the areas; sides
  // outside 0-3 are ignored.
  void registerAvoidQuery(int32_t side) {
    if (side >= 0 && side < kSides)
      m_avoidQueries[side].fetch_add(1, std::memory_order_relaxed);
  }
  int32_t avoidQueries(int32_t side) const {
    return side >= 0 && side < kSides ? m_avoidQueries[side].load(std::memory_order_relaxed) : 0;
  }

private:
  std::atomic<int32_t> m_avoidQueries[kSides] = {};
};
