#include "system/media/graphics_settings.h"

#include <cstring>

#include "system/render/light_set.h"

void applyGraphicsSettingsToScene(const sysGraphicsSettings& settings) {
  uint8_t bytes[sizeof settings];
  std::memcpy(bytes, &settings, sizeof settings);
  sysLightSetMainChoice(bytes[kGraphicsSettingMainLight] == 0);
  sysLightRunReset();
}
