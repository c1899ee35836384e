// The game main's cameras. Until the camera module exists the game camera is
// fixed: it stays where it was put and only counts being made current.
#pragma once

#include <cstdint>

class CGameCamera {
public:
  CGameCamera() = default;
  // A destroyed camera stops being the current one.
  ~CGameCamera();
  CGameCamera(const CGameCamera&) = delete;
  CGameCamera& operator=(const CGameCamera&) = delete;
  // Makes this the current camera.
  void makeCurrent(bool view, bool projection);

  float eye[4] = {0.0f, 2.0f, -5.0f, 1.0f};
  float target[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  uint32_t madeCurrent = 0;
  // Per-character framing: the look-at height offset of up to 8 charas,
  // and the chara the camera follows now.
  struct ChrRecord {
    int32_t charaId = -1;
    float heightOffset = 0.0f;
  };
  static constexpr int32_t kChrRecords = 8;
  ChrRecord chrRecords[kChrRecords];
  int32_t currentCharaId = -1;
  // The height offset of the current chara's record; 0 when none matches.
  float currentHeightOffset() const {
    for (const ChrRecord& r : chrRecords)
      if (r.charaId == currentCharaId && r.charaId >= 0)
        return r.heightOffset;
    return 0.0f;
  }

  // The current camera (null before any was made current).
  static CGameCamera* current();
};

// The game main's orthographic camera (no state of its own yet).
class COrthoCamera {};
