#include "game/character/chr_appearance.h"

#include <atomic>

#include "game/character/chr_limited_store.h"
#include "game/data/limited_value.h"

namespace {
std::atomic<const CHR_GRAPHIC_SETTING*> g_settings{nullptr};
std::atomic<int32_t> g_settingCount{0};
} // namespace

uint8_t appearancePercentFromSetting(float value) {
  const float scaled = value * 0.1f * 100.0f;
  uint8_t out = 0;
  assignPercentU8FromInt(&out, truncFloatToInt32(scaled));
  return out;
}

void CHR_APPEARANCE_RECORD::applyGraphicSetting(const CHR_GRAPHIC_SETTING& setting) {
  for (int32_t i = 0; i < 3; ++i)
    percents[i] = appearancePercentFromSetting(setting.percents[i]);
  assignS8FromUnsignedByte(&colourKind, setting.colourKind);
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t k = 0; k < 3; ++k)
      colours[c][k] = static_cast<uint8_t>(truncFloatToInt32(setting.colours[c][k] * 255.0f));
    colours[c][3] = 0;
  }
  for (int32_t k = 0; k < 4; ++k)
    colours[3][k] = colours[2][k];
}

void bindChrGraphicSettings(const CHR_GRAPHIC_SETTING* records, int32_t count) {
  g_settingCount.store(records != nullptr && count > 0 ? count : 0, std::memory_order_relaxed);
  g_settings.store(records, std::memory_order_release);
}

const CHR_GRAPHIC_SETTING* findGraphicSetting(uint16_t charaId) {
  const CHR_GRAPHIC_SETTING* records = g_settings.load(std::memory_order_acquire);
  const int32_t count = g_settingCount.load(std::memory_order_relaxed);
  for (int32_t i = 0; records != nullptr && i < count; ++i)
    if (records[i].charaId == charaId)
      return &records[i];
  return nullptr;
}
