// The 3D sound object's source table and the audio kit's playback status
// query, as the character frame reads them: each source follows one playback
// id and takes the position of the character that plays it. Headless: the
// table only records what it is given; the status query answers "playing"
// unless a test installs its own (status 3: the playback was removed).
//
// Threads: frame thread only (the characters' phase-4 waits).
#pragma once

#include <cstdint>
#include <functional>

struct CSound3dSource {
  static constexpr uint32_t kNoPlayback = 0xFFFFFFFFu;
  static constexpr uint32_t kUpdatePosition = 1u << 0;
  uint32_t playbackId = kNoPlayback;
  float position[3] = {0.0f, 0.0f, 0.0f};
  uint32_t updateFlags = 0;  // bit 0: the position changed since the mixer last read it
};

class CSound3dTable {
public:
  static constexpr int32_t kSourceCount = 24;
  static constexpr int32_t kStatusPlaying = 1, kStatusRemoved = 3;

  // The status of a playback (kStatusPlaying without a query).
  int32_t playbackStatus(uint32_t playbackId) const {
    return statusQuery ? statusQuery(playbackId) : kStatusPlaying;
  }
  // Every source following playbackId takes the position and marks it changed.
  void moveSources(uint32_t playbackId, float x, float y, float z);

  CSound3dSource sources[kSourceCount];
  std::function<int32_t(uint32_t playbackId)> statusQuery;

  // The process-wide table (null: no 3D sound object).
  static CSound3dTable* instance();
  static void setInstance(CSound3dTable* table);
};
