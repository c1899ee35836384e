#include "system/render/screen_blur.h"

#include <cmath>

namespace {
ScreenBlurSettings g_blur;
DisplayPostEffectFactors g_factors;
} // namespace

ScreenBlurSettings& screenBlurSettings() { return g_blur; }

void setScreenBlurCentre(float x, float y, float value, float frames) {
  ScreenBlurSettings& b = g_blur;
  b.centre[0] = b.screenWidth > 0.0f ? x / b.screenWidth : 0.0f;
  b.centre[1] = b.screenHeight > 0.0f ? y / b.screenHeight : 0.0f;
  b.target = value;
  const float count = frames >= 1.0f ? frames : 1.0f;
  b.rate = (value - b.strength) / count;
}

void stepScreenBlur() {
  ScreenBlurSettings& b = g_blur;
  if (b.rate == 0.0f) {
    return;
  }
  b.strength += b.rate;
  if ((b.rate > 0.0f && b.strength >= b.target) || (b.rate < 0.0f && b.strength <= b.target)) {
    b.strength = b.target;
    b.rate = 0.0f;
  }
  if (b.secondCounter > 0) {
    --b.secondCounter;
  }
}

bool isScreenBlurMoving() { return g_blur.rate != 0.0f || g_blur.secondCounter > 0; }

void resetScreenBlurSettings() { g_blur = ScreenBlurSettings{}; }

DisplayPostEffectFactors& displayPostEffectFactors() { return g_factors; }

void setPostEffectFactors(float first, float second) {
  g_factors.first = first;
  g_factors.second = second;
}
