#include "game/map/map_env_data.h"

namespace {
const MAP_ENV_DATA* g_records = nullptr;
int32_t g_count = 0;
int32_t g_map = 0, g_timeSlot = 0, g_weather = 0;
} // namespace

const MAP_ENV_DATA* findMapEnvData(int32_t map, int32_t timeSlot, int32_t weather) {
  for (int32_t i = 0; i < g_count; ++i) {
    const MAP_ENV_DATA& r = g_records[i];
    if (r.map == map && r.timeSlot == timeSlot && r.weather == weather)
      return &r;
  }
  return nullptr;
}

const MAP_ENV_DATA* findCurrentMapEnvData() { return findMapEnvData(g_map, g_timeSlot, g_weather); }

void installMapEnvData(const MAP_ENV_DATA* records, int32_t count) {
  g_records = records;
  g_count = records != nullptr && count > 0 ? count : 0;
}

void setCurrentMapEnv(int32_t map, int32_t timeSlot, int32_t weather) {
  g_map = map;
  g_timeSlot = timeSlot;
  g_weather = weather;
}
