// The game main's two field map slots. Until the field map engine exists a
// slot holds no map data: a load puts it into state 1 and it comes into play
// (state 4) after loadFrames frames; a release keeps it in state 5 for
// loadFrames frames and then empties it. The map asset manager is a pair of
// switches tests can hold busy.
#pragma once

#include <cstdint>

class CFieldMapSet {
public:
  static constexpr int32_t kSlotCount = 2;
  // Slot states: 0 empty, 1 loading, 4 in play, 5 being released.
  static constexpr int32_t kStateEmpty = 0, kStateLoading = 1, kStateInPlay = 4, kStateReleasing = 5;

  struct Map {
    int32_t state = kStateEmpty;
    int32_t subState = 0; // 8: characters may be placed
    int32_t mapId = -1;
    int32_t frames = 0;   // frames spent in the current state
  };

  explicit CFieldMapSet(int32_t loadFrames = 10);

  // Starts loading mapId into the current slot (a map there is replaced).
  void load(int32_t mapId);
  // Starts releasing the current slot's map (nothing when the slot is empty).
  void releaseCurrent();
  // One frame: loading slots come into play, released slots empty.
  void frameStep();

  // The current slot's map, null when the slot is empty.
  const Map* currentMap() const;
  // The map id of slot 0, -1 when it holds none.
  int32_t firstMapId() const;
  // True when a slot is being released.
  bool anyReleasing() const;

  Map maps[kSlotCount];
  int32_t current = 0;
  uint8_t entryFlag = 0;
  int32_t loadFrames;
  uint32_t loads = 0;

  // The map asset manager: whether it exists, whether it is busy, and its
  // "MAssetGet" worker count (6, cut to 1 once a map change settles).
  bool assetManagerExists = true;
  bool assetBusy = false;
  int32_t assetWorkers = 6;
};

// The four floats the game shares with the map environment; the game-main
// process and the title reset them to (0, 0, 0, 1).
float* mapEnvironmentVector();
