// The character's appearance, graphic overrides, wire images and data records.
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_limited_store.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_progress_data.h"
#include "game/character/model/personal_selection.h"
#include "game/data/item_links.h"
#include "game/data/message_table.h"

namespace {

constexpr uint16_t kAltNameFlag = 2;

struct HeightOffset {
  uint16_t charaId;
  float offset;
};
constexpr HeightOffset kHeightOffsets[] = {
    {4, 0.19f},   {5, -0.05f},  {6, 0.10f},  {7, 0.05f},  {8, 0.20f},
    {11, -0.30f}, {12, -0.05f}, {13, -0.30f}, {14, 0.17f}, {15, 0.17f},
    {16, -0.15f}, {52, 0.15f},  {53, 0.0f},  {55, 0.05f}, {80, 0.12f},
};

// Entry `index`, falling back to entry 1 when its category or number is -1;
// -1 (both parts -1) when entry 1 is incomplete too.
int32_t itemIdOfEntry(const CHR_PARAM_SETTING& record, int32_t index, int32_t* category, int32_t* number) {
  record.itemEntry(index, category, number);
  if (*category == -1 || *number == -1)
    record.itemEntry(1, category, number);
  if (*category == -1 || *number == -1) {
    *category = -1;
    *number = -1;
    return -1;
  }
  return *category * 10000 + *number;
}

template <typename T>
void putLE(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

} // namespace

void CChrBase::setAppearanceByte(int32_t value) { assignLimitedS8(&appearance.selection, value); }

int8_t CChrBase::lookUpPersonalSelection(int32_t graphicIndex) {
  uint8_t* personal = chrRecordLinks().personalData != nullptr ? chrRecordLinks().personalData(getCharaId()) : nullptr;
  if (personal == nullptr)
    return 0;
  const int8_t selection = getPersonalSelection(personal, graphicIndex);
  assignLimitedS8(reinterpret_cast<int8_t*>(personal + ChrPersonal::kSelectionByte), selection);
  return selection;
}

void CChrBase::refreshGraphicRecord(bool force) {
  if (isRemote()) {
    if (force)
      graphicOverride.clear();
    return;
  }
  const int16_t* data = getGraphicData();
  if (data == nullptr) {
    graphicOverride.clear();
    return;
  }
  std::memcpy(graphicOverride.fields, data, sizeof graphicOverride.fields);
  const CHR_GRAPHIC_SETTING* record = graphicRecord != nullptr ? graphicRecord : findGraphicSetting(getCharaId());
  uint8_t* personal = chrRecordLinks().personalData != nullptr ? chrRecordLinks().personalData(getCharaId()) : nullptr;
  int32_t selection = 0;
  if (personal != nullptr) {
    int32_t index = record != nullptr ? record->modelId() : -1;
    if (graphicOverride.modelOverride() >= 0)
      index = graphicOverride.modelOverride();
    selection = lookUpPersonalSelection(index);
  }
  setAppearanceByte(selection);
}

const CHR_GRAPHIC_SETTING* CChrBase::getColourSource() const {
  const auto personal = chrRecordLinks().personalData;
  if (personal != nullptr && personalColourOff == 0 && personal(getCharaId()) != nullptr)
    return nullptr;
  return graphicRecord;
}

int32_t CChrBase::getModelId() const {
  const int32_t override = graphicOverride.modelOverride();
  if (override >= 0)
    return override;
  return graphicRecord != nullptr ? graphicRecord->modelId() : -1;
}

void CChrBase::setCostumeVariant(uint8_t variant) {
  const int32_t charaId = getCharaId();
  if (charaId != 0 && charaId != 1 && charaId < 100)
    return;
  if (!isHumanModel() && graphicRecord != nullptr && graphicRecord->bodyType() == 1)
    return;
  const ChrRecordLinks& links = chrRecordLinks();
  const int32_t kind = isHumanModel() ? appearance.colourKind : graphicRecord != nullptr ? graphicRecord->shading() : 0;
  const int32_t entry = links.findCostumeEntry != nullptr ? links.findCostumeEntry(charaId, getModelId(), kind) : -1;
  if (entry < 0)
    return;
  const uint8_t old = links.getCostumeVariant != nullptr ? links.getCostumeVariant(charaId, entry) : 0;
  const uint32_t key = links.getCostumeKey != nullptr ? links.getCostumeKey(charaId, entry) : 0;
  const uint32_t female = links.getBodyGender != nullptr && links.getBodyGender(charaId) == 2 ? 1u : 0u;
  for (int32_t i = 0; i < links.costumePairCount; ++i) {
    const CHR_COSTUME_PAIR& pair = links.costumePairs[i];
    if ((pair.keyAndFemale >> 1) != key && pair.secondKey != key)
      continue;
    if ((pair.keyAndFemale & 1u) != female)
      continue;
    if (links.setCostumeVariant == nullptr)
      break;
    links.setCostumeVariant(charaId, i, variant);
    for (int32_t j = 0; j < links.costumePairCount; ++j)
      if (links.costumePairs[j].keyAndFemale == (pair.keyAndFemale ^ 1u)) {
        links.setCostumeVariant(charaId, j, variant);
        break;
      }
    break;
  }
  refreshProfileRecord(false);
  if (variant == old || modelSet == nullptr || modelSet->current < 0)
    return;
  if (old != 0 && variant != 0)
    swapModelCostume(old, variant);
  else
    updateModelVisibility();
}

int32_t CChrBase::writeAppearanceHeader(uint8_t* buffer, uint8_t value) const {
  buffer[0] = value;
  return 4;
}

int32_t CChrBase::writeAppearance(uint8_t* buffer) const {
  std::memcpy(buffer, &appearance, CHR_APPEARANCE_RECORD::kWireSize);
  uint8_t* p = buffer + CHR_APPEARANCE_RECORD::kWireSize;
  for (int32_t i = 0; i < CHR_GRAPHIC_OVERRIDE::kFieldCount; ++i, p += 2)
    putLE<int16_t>(p, graphicOverride.fields[i]);
  for (int32_t slot = 0; slot < kEquipSlots; ++slot, p += kPartEntryRecordSize)
    writePartEntryRecord(p, equipItems[slot], static_cast<uint8_t>(slot));
  return kAppearanceImageSize;
}

int32_t CChrBase::writeGraphicOverrides(uint8_t* buffer, uint32_t mask) const {
  int32_t written = 0;
  for (int32_t bit = 0; bit < 7; ++bit) {
    if ((mask & (1u << bit)) == 0)
      continue;
    uint8_t* entry = buffer + written;
    putLE<int16_t>(entry, graphicOverride.fields[kAppearanceValueField[bit]]);
    entry[2] = static_cast<uint8_t>(bit);
    if (bit < 2)
      entry[3] = static_cast<uint8_t>(appearance.selection);
    written += 4;
  }
  return written;
}

uint32_t CChrBase::getGraphicChangeMask() const {
  const int16_t* now = graphicOverride.fields;
  const int16_t* applied = appliedGraphicOverride.fields;
  uint32_t mask = 0;
  for (int32_t bit = 2; bit < 7; ++bit)
    if (now[kAppearanceValueField[bit]] != applied[kAppearanceValueField[bit]])
      mask |= 1u << bit;
  if (graphicOverride.modelOverride() != appliedGraphicOverride.modelOverride()) {
    if (now[4] != applied[4])
      mask |= 1u;
    if (now[5] != applied[5])
      mask |= 2u;
  }
  return mask;
}

const uint8_t* CChrBase::getProfileData() const {
  const auto personal = chrRecordLinks().personalData;
  const uint8_t* record = personal != nullptr ? personal(getCharaId()) : nullptr;
  return record != nullptr ? record + ChrPersonal::kHeaderSize : nullptr;
}

const int16_t* CChrBase::getGraphicData() const {
  const CHR_PROGRESS_DATA* progress = itemLinks().getChrProgressData(getCharaId());
  return progress != nullptr ? progress->graphicBlock() : nullptr;
}

const char* CChrBase::getProfileText(int32_t index) const {
  const auto personal = chrRecordLinks().personalData;
  if (personal != nullptr)
    if (const char* name = personalDisplayName(personal(getCharaId())))
      return name;
  if (profileTextRecord == nullptr)
    return "";
  if (index == 0) {
    const CHR_PROGRESS_DATA* progress = itemLinks().getChrProgressData(getCharaId());
    if (progress != nullptr && (progress->flags & kAltNameFlag) != 0)
      index = 4;
  }
  return getProfileTextOf(profileTextRecord, index);
}

const char* CChrBase::getProfileTextOf(const CHR_PROFILE_TEXT_RECORD* record, int32_t index) const {
  if (record == nullptr || record->ids == nullptr || index < 0 || index + 1 >= record->count)
    return "";
  return getMessageText(record->ids[index + 1], true);
}

const void* CChrBase::getTargetHandleRecord(int32_t position) const {
  int32_t id = -1;
  if (position >= 1 && position <= 3) {
    id = targetTableIds[position - 1];
    if (id == -1 && setting != nullptr)
      id = setting->signedByteAt(ChrSetting::kTargetTables + static_cast<size_t>(position - 1));
  }
  const auto lookup = chrRecordLinks().targetRecord;
  if (setting == nullptr || lookup == nullptr)
    return nullptr;
  return lookup(id);
}

uint8_t CChrBase::getNamePlateKind(uint8_t* out) const {
  uint8_t kind = 2;
  if (getSideRelation(0) == 1) {
    kind = 0;
  } else if (setting != nullptr) {
    switch (setting->byteAt(ChrSetting::kSideKind)) {
    case 1: kind = 3; break;
    case 2:
    case 3: kind = 4; break;
    case 4: kind = 5; break;
    case 5: kind = 1; break;
    default: break;
    }
  }
  if (out != nullptr)
    *out = kind;
  return kind;
}

uint8_t CChrBase::getIconKind(uint8_t* out) const {
  uint8_t kind = 2;
  if (getSideRelation(0) == 1) {
    kind = 0;
  } else if (setting != nullptr) {
    const uint8_t icon = setting->byteAt(ChrSetting::kIconKind);
    if (icon == 0 || icon == 1 || (icon >= 3 && icon <= 12))
      kind = icon;
  }
  if (out != nullptr)
    *out = kind;
  return kind;
}

float CChrBase::getAppearanceHeightOffset() const {
  const uint16_t charaId = getCharaId();
  for (const HeightOffset& h : kHeightOffsets)
    if (h.charaId == charaId)
      return h.offset;
  const float v = static_cast<float>(appearance.heightByte()) / 100.0f;
  if (v >= 0.5f)
    return -0.2f * (2.0f * v - 1.0f);
  return 0.2f - 0.4f * v;
}

int32_t CChrBase::getWeaponItemId(int32_t* category, int32_t* number) const {
  for (int32_t id : weaponOverrides) {
    if (id != -1) {
      *category = id / 10000;
      *number = id % 10000;
      return id;
    }
  }
  if (setting == nullptr) {
    *category = -1;
    *number = -1;
    return -1;
  }
  return itemIdOfEntry(*setting, weaponItemEntryOfMotionSet(weaponStyle), category, number);
}

bool CChrBase::isWeaponItem(int32_t category, int32_t number) const {
  int32_t c = -1, n = -1;
  return getWeaponItemId(&c, &n) != -1 && c == category && n == number;
}

int32_t CChrBase::getEffectiveHeldItem() const {
  for (int32_t id : heldItemOverrides)
    if (id != -1)
      return id;
  if (setting == nullptr)
    return -1;
  int32_t category = -1, number = -1;
  return itemIdOfEntry(*setting, 0, &category, &number);
}

void CChrBase::setHeldItemOverride(int32_t itemId, int32_t slot) {
  if (slot < 0 || slot >= kHeldItemOverrides)
    return;
  const int32_t old = heldItemOverrides[slot];
  heldItemOverrides[slot] = itemId;
  if (old != getEffectiveHeldItem() && controller != nullptr)
    controller->onHeldItemChanged(*this, true, slot);
}
