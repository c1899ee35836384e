#include "game/character/chr_appearance.h"

#include <cstring>

#include "game/character/chr_data_set.h"
#include "game/character/chr_limited_store.h"
#include "game/data/limited_value.h"

uint8_t appearancePercentFromSetting(float value) {
  const float scaled = value * 0.1f * 100.0f;
  uint8_t out = 0;
  assignPercentU8FromInt(&out, truncFloatToInt32(scaled));
  return out;
}

int32_t getWeaponStyle(int32_t mainType, int32_t offType, bool unarmedAllowed) {
  if (mainType == 1 && offType == 1)
    return 35;
  if (unarmedAllowed && mainType == 0 && offType == 0)
    return 20;
  if (mainType > 0 && mainType < 45)
    return mainType;
  if (offType > 0 && offType < 45)
    return offType;
  return 0;
}

int32_t weaponItemEntryOfMotionSet(uint32_t motionSet) {
  switch (motionSet) {
  case 1: return 2;
  case 2: return 6;
  case 4: return 5;
  case 5: return 7;
  case 6: return 9;
  case 10: return 4;
  case 11: return 3;
  case 14: return 8;
  case 35: return 10;
  default: return 1;
  }
}

void CHR_APPEARANCE_RECORD::applyGraphicSetting(const CHR_GRAPHIC_SETTING& setting) {
  for (int32_t i = 0; i < 3; ++i)
    percents[i] = appearancePercentFromSetting(setting.percent(i));
  assignS8FromUnsignedByte(&colourKind, setting.colourKind());
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t k = 0; k < 3; ++k)
      colours[c][k] = static_cast<uint8_t>(truncFloatToInt32(setting.colour(c, k) * 255.0f));
    colours[c][3] = 0;
  }
  for (int32_t k = 0; k < 4; ++k)
    colours[3][k] = colours[2][k];
}

const CHR_GRAPHIC_SETTING* findGraphicSetting(uint16_t charaId) {
  const CChrDataSet* set = worldChrDataSet();
  return set != nullptr ? set->findGraphicSetting(charaId) : nullptr;
}

namespace {
ChrRecordLinks& recordLinks() {
  static ChrRecordLinks links;
  return links;
}
} // namespace

const char* personalDisplayName(const uint8_t* personal) {
  if (personal == nullptr)
    return nullptr;
  const auto* name = reinterpret_cast<const char*>(personal + ChrPersonal::kName);
  if (name[0] == '\0' || std::memchr(name, '\0', ChrPersonal::kNameSize) == nullptr)
    return nullptr;
  return name;
}

void setChrRecordLinks(const ChrRecordLinks& links) { recordLinks() = links; }
const ChrRecordLinks& chrRecordLinks() { return recordLinks(); }
void resetChrRecordLinks() { recordLinks() = ChrRecordLinks{}; }
