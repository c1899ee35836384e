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

  // The current camera (null before any was made current).
  static CGameCamera* current();
};

// The game main's orthographic camera (no state of its own yet).
class COrthoCamera {};
