// The screen blur post effect and the display settings' two post-effect
// factors, as the game spine drives them. The blur has a centre, a strength
// that moves towards a target at a per-frame rate, and the process-wide
// switches (flag, parameter vector, offset, mode) the save dims the screen
// with. Nothing is drawn here; the renderer reads these values.
#pragma once

#include <cstdint>

struct ScreenBlurSettings {
  // The process-wide switches.
  uint8_t flag = 0;
  float params[4] = {};   // lane 0: strength
  float offset = 0.0f;
  int32_t mode = 0;
  // The post effect.
  float centre[2] = {0.5f, 0.5f}; // x / screen width, y / screen height
  float strength = 0.0f;
  float rate = 0.0f;              // per frame, 0 when not moving
  float target = 0.0f;
  int32_t secondCounter = 0;      // a second fade still counting
  uint8_t enabled = 1;
  uint8_t locked = 0;
  // The screen the centre is measured on.
  float screenWidth = 1920.0f;
  float screenHeight = 1080.0f;
  float screenOffsetY = 0.0f;     // the screen layout's vertical offset
};

// The process-wide blur settings.
ScreenBlurSettings& screenBlurSettings();
// Sets the centre from screen units (x, y) and moves the strength to value
// over frames frames (0 counts as 1).
void setScreenBlurCentre(float x, float y, float value, float frames);
// One frame of the strength's movement (the renderer's step).
void stepScreenBlur();
// The blur's strength is still moving.
bool isScreenBlurMoving();
// Back to the starting values.
void resetScreenBlurSettings();

// The display settings' two post-effect factors.
struct DisplayPostEffectFactors {
  float first = 1.125f;
  float second = 1.2f;
};
DisplayPostEffectFactors& displayPostEffectFactors();
void setPostEffectFactors(float first, float second);
