// The game's 24-byte graphics settings record and its application to the scene.
#pragma once

#include <cstdint>

struct sysGraphicsSettings {
  int32_t windowWidth;
  int32_t windowHeight;
  uint8_t displayMode;      // 0 windowed, 1 borderless at desktop size, 2 exclusive fullscreen
  uint8_t letterbox;
  uint8_t vsync;
  uint8_t unused11;
  uint8_t fxaa;             // byte 12
  uint8_t depthOfField;
  uint8_t ambientOcclusion;
  uint8_t textureDetail;
  uint8_t renderTargetSizeIndex;
  uint8_t anisotropy;
  uint8_t extraSetting;
  uint8_t characterDistance;
  uint8_t fieldOption;
  uint8_t frameRateLimiter;
  uint8_t unused22[2];
};
static_assert(sizeof(sysGraphicsSettings) == 24);

// The game's graphics settings before any file is read.
inline constexpr sysGraphicsSettings kDefaultGraphicsSettings = {
    .windowWidth = 1920,
    .windowHeight = 1080,
    .displayMode = 0,
    .letterbox = 1,
    .vsync = 1,
    .unused11 = 0,
    .fxaa = 1,
    .depthOfField = 0,
    .ambientOcclusion = 1,
    .textureDetail = 0,
    .renderTargetSizeIndex = 1,
    .anisotropy = 2,
    .extraSetting = 1,
    .characterDistance = 1,
    .fieldOption = 1,
    .frameRateLimiter = 0,
    .unused22 = {0, 0},
};

// The byte of the record that chooses the main light.
constexpr int32_t kGraphicsSettingMainLight = 12;

// Applies the scene side of the settings: setting 12's inverse becomes the
// main-light choice and the default lights are reset (through their installed reset).
void applyGraphicsSettingsToScene(const sysGraphicsSettings& settings);
