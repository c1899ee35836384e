// The map's environment records as characters read them: per map, time slot
// and weather, the list of ground materials (three footstep sound ids and a
// flag byte each), the material taken when a surface names none, and the
// offset added to footstep ids in water. The field map installs its table
// when a map loads (a test installs a fixture); characters only read it.
#pragma once

#include <cstdint>

struct MAP_ENV_MATERIAL {
  uint16_t footstepIds[3] = {0, 0, 0};
  uint8_t flag = 0;
};

struct MAP_ENV_DATA {
  int32_t map = 0;
  int32_t timeSlot = 0;
  int32_t weather = 0;
  const MAP_ENV_MATERIAL* materials = nullptr;
  int32_t materialCount = 0;
  int32_t defaultMaterial = 0;
  uint8_t waterOffset = 0;
};

// The record of (map, time slot, weather); null when the table has none.
const MAP_ENV_DATA* findMapEnvData(int32_t map, int32_t timeSlot, int32_t weather);
// The record of the current map, time slot and weather.
const MAP_ENV_DATA* findCurrentMapEnvData();
// Installs the table (count records; null: none) and the current map, time
// slot and weather. Not while characters run.
void installMapEnvData(const MAP_ENV_DATA* records, int32_t count);
void setCurrentMapEnv(int32_t map, int32_t timeSlot, int32_t weather);
