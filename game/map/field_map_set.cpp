#include "game/map/field_map_set.h"

CFieldMapSet::CFieldMapSet(int32_t loadFrames_) : loadFrames(loadFrames_ < 0 ? 0 : loadFrames_) {}

void CFieldMapSet::load(int32_t mapId) {
  Map& map = maps[current];
  map.state = kStateLoading;
  map.subState = 0;
  map.mapId = mapId;
  map.frames = 0;
  entryFlag = 1;
  ++loads;
}

void CFieldMapSet::releaseCurrent() {
  Map& map = maps[current];
  if (map.state == kStateEmpty) {
    return;
  }
  map.state = kStateReleasing;
  map.frames = 0;
}

void CFieldMapSet::frameStep() {
  for (Map& map : maps) {
    if (map.state == kStateLoading) {
      if (++map.frames >= loadFrames) {
        map.state = kStateInPlay;
        map.subState = 8;
        map.frames = 0;
      }
    } else if (map.state == kStateReleasing) {
      if (++map.frames >= loadFrames) {
        map = Map{};
      }
    } else if (map.state == kStateInPlay) {
      ++map.frames;
    }
  }
}

const CFieldMapSet::Map* CFieldMapSet::currentMap() const {
  const Map& map = maps[current];
  return map.state == kStateEmpty ? nullptr : &map;
}

int32_t CFieldMapSet::firstMapId() const { return maps[0].state == kStateEmpty ? -1 : maps[0].mapId; }

bool CFieldMapSet::anyReleasing() const {
  for (const Map& map : maps) {
    if (map.state == kStateReleasing) {
      return true;
    }
  }
  return false;
}

float* mapEnvironmentVector() {
  static float vector[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  return vector;
}
