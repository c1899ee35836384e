#include "game/character/chr_base_cm.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "game/battle/blt_base.h"
#include "game/battle/blt_manager.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_limited_store.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_records.h"
#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "system/math/vec_math.h"

namespace {

int16_t loadS16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The 16-byte value array into the override fields.
void readValueArray(CChrBase& chr, const uint8_t* p) {
  for (int32_t i = 0; i < CHR_GRAPHIC_OVERRIDE::kFieldCount; ++i)
    chr.graphicOverride.fields[i] = loadS16(p + 2 * i);
}

// Appearance value the model of a weapon slot (0 or 1) takes: value 4 or 5.
constexpr int32_t kSlotAppearanceValue[2] = {4, 5};
constexpr int32_t kAppearanceNone = 1023;
// Bullet end of a copy still in flight when its owner ended it without a value.
constexpr int16_t kBulletEndBurstEffect = 3018;
constexpr int32_t kOriginReceived = 2;
// Distance a revived replica keeps from its target beyond the target's radius.
constexpr float kReviveDistance = 5.0f;
// Skill record byte whose bit 0 makes a replica play the skill's motion itself.
constexpr size_t kSkillReplicaMotionByte = 274;

// Whether applying entry to its weapon slot changes the model.
bool changesWeaponModel(const CChrBase& chr, const uint8_t* entry) {
  const uint8_t slot = entry[16];
  if (slot > 1)
    return false;
  ITEM_DATA incoming;
  readPartEntryRecord(entry, &incoming);
  const ITEM_DATA& worn = chr.equipItems[slot];
  if (incoming.category != worn.category)
    return true;
  const int32_t field = kAppearanceValueField[kSlotAppearanceValue[slot]];
  if ((chr.graphicOverride.fields[field] & 0x3FF) != kAppearanceNone)
    return false;
  const ITEM_FIX_DATA* now = getItemFixData(&worn);
  const ITEM_FIX_DATA* next = getItemFixData(&incoming);
  const uint32_t nowModel = now != nullptr ? now->costumeId : 0;
  const uint32_t nextModel = next != nullptr ? next->costumeId : 0;
  return nowModel != nextModel;
}

} // namespace

uint32_t CChrBaseCm_::getMapPlacementId(uint32_t* out) const {
  const uint32_t id = getCurrentMapPlacementId();
  if (out != nullptr)
    *out = id;
  return id;
}

void CChrBaseCm_::applyAppearanceByte(const uint8_t* data, int32_t length) {
  if (data == nullptr || length != kAppearanceByteRecordSize)
    return;
  setAppearanceByte(static_cast<int8_t>(data[0]));
  updateModelVisibility();
}

void CChrBaseCm_::applyAppearanceValues(const uint8_t* items, int32_t length) {
  const int32_t count = items != nullptr && length > 0 ? length / kAppearanceValueItemSize : 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* item = items + i * kAppearanceValueItemSize;
    const int16_t value = loadS16(item);
    const uint8_t index = item[2];
    if (index > 6)
      continue;
    int16_t* field = &graphicOverride.fields[kAppearanceValueField[index]];
    switch (index) {
    case 2:
    case 3: assignLimitedS16Min3(field, value); break;
    case 4:
    case 5: *field = value; break;
    default: assignLimitedS16(field, value); break;
    }
    if (index <= 1)
      setAppearanceByte(static_cast<int8_t>(item[3]));
  }
  updateModelVisibility();
}

void CChrBaseCm_::applyEquipmentRecord(const uint8_t* record, int32_t length) {
  if (record == nullptr || length < kEquipmentRecordHeader)
    return;
  setAppearanceByte(static_cast<int8_t>(record[0]));
  readValueArray(*this, record + 4);
  receivePartEntryRecords(*this, record, length, kEquipmentRecordHeader);
  updateModelVisibility();
  markBuffsDirty(0, true);
}

void CChrBaseCm_::applyAppearanceRecord(const uint8_t* record, int32_t length) {
  if (record == nullptr || length < kAppearanceRecordHeader)
    return;
  std::memcpy(static_cast<void*>(&appearance), record, CHR_APPEARANCE_RECORD::kWireSize);
  readValueArray(*this, record + CHR_APPEARANCE_RECORD::kWireSize);
  receivePartEntryRecords(*this, record, length, kAppearanceRecordHeader);
  updateModelVisibility();
  markBuffsDirty(0, true);
}

void CChrBaseCm_::onBulletEnded(int32_t index, int32_t value, int32_t origin) {
  if (origin != kOriginReceived)
    return;
  CChrManagerCm* owner = manager();
  CBltManager* bullets = owner != nullptr ? owner->bulletManager() : nullptr;
  if (bullets == nullptr)
    return;
  // Chara id, owner byte and the identity bit name the character; bits 8-13
  // carry the bullet counter.
  constexpr uint32_t kChrMask = 0xFFFF40FFu;
  const uint32_t key = getKey();
  const uint32_t counter = static_cast<uint32_t>(index) & 0x3Fu;
  for (int32_t i = 0; i < bullets->liveCount(); ++i) {
    CBltBase* bullet = bullets->liveAt(i);
    if (bullet == nullptr || (bullet->ownerKey() & kChrMask) != (key & kChrMask) ||
        bullet->bulletCounter() != counter)
      continue;
    if (value != 0)
      bullet->finish(static_cast<uint16_t>(value), true);
    else if (bullet->moveTarget().endReason == 0 && bullet->removalRequested() == 0)
      bullet->burst(kBulletEndBurstEffect, getDisplayKind(100, 0), true);
    return;
  }
}

void CChrBaseCm_::applyModelSetRequests() {
  CChrBase::applyModelSetRequests();
  applyReplicaSkillFlag();
}

bool CChrBaseCm_::applyReplicaSkillFlag() {
  if (!isSyncReplica() || !isPlayingSkillAction())
    return false;
  const SKILL_DATA* skill = findSkillData(static_cast<uint32_t>(getPlayingSkillId()));
  if (skill == nullptr || (skill->u8(kSkillReplicaMotionByte) & 1u) == 0)
    return false;
  replicaMotionFlags = static_cast<uint8_t>(replicaMotionFlags | 7u);
  return true;
}

bool CChrBaseCm_::placeAfterRevive() {
  if (!isSyncReplica() || getSideRelation(0) != 1)
    return true;
  float4 target = position;
  float turn = yaw;
  if (CChrBase* chr = getTargetChr()) {
    const float4 at = chr->getPosition();
    turn = std::atan2(at.x - position.x, at.z - position.z);
    const float away = wrapAnglePi(turn + std::numbers::pi_v<float>);
    const float d = kReviveDistance + chr->getCollisionRadius();
    target = float4{at.x + std::sin(away) * d, at.y, at.z + std::cos(away) * d, at.w};
  }
  requestWarp(target, true, 0);
  setDirection(turn);
  replicaMotionFlags = static_cast<uint8_t>(replicaMotionFlags & ~3u);
  return true;
}

int32_t CChrBaseCm_::getHolyChargeLevel(int32_t kind, bool /*flag*/) const {
  if (getSideRelation(0) != 1)
    return 3;
  const auto find = chrRecordHooks().findChrListSkillOfType;
  if (find == nullptr)
    return 1;
  for (int32_t level = 3; level >= 2; --level)
    if (find(getCharaId(), kind, level) > 0)
      return level;
  return 1;
}

void applyEquipmentList(CChrBase& chr, const uint8_t* entries, int32_t length) {
  const int32_t count = entries != nullptr ? countPartEntryRecords(length, 0) : 0;
  bool refresh = false;
  for (int32_t i = 0; i < count; ++i)
    refresh = changesWeaponModel(chr, entries + i * kPartEntryRecordSize) || refresh;
  receivePartEntryRecords(chr, entries, length, 0);
  if (refresh)
    chr.updateModelVisibility();
  chr.markBuffsDirty(0, true);
}

int32_t writeEmptyAppearanceRecord(uint8_t* out) {
  std::memset(out, 0xFF, 8);
  std::memset(out + 8, 0, CHR_APPEARANCE_RECORD::kWireSize - 8);
  std::memset(out + CHR_APPEARANCE_RECORD::kWireSize, 0xFF, kAppearanceRecordHeader - CHR_APPEARANCE_RECORD::kWireSize);
  for (int32_t i = 0; i < kPartEntryRecordMax; ++i)
    preparePartEntryRecord(out + kAppearanceRecordHeader + i * kPartEntryRecordSize);
  return CChrBase::kAppearanceImageSize;
}

int32_t writeBuffListRecord(const CChrBase& chr, uint8_t* out, int32_t kind) {
  if (out == nullptr)
    return 0;
  if (kind == 1 || kind == 2)
    return chr.buff.writeListRecord(kind, out);
  if (kind != 3)
    return 0;
  std::memset(out, 0, kBuffListCompactSize);
  int32_t written = 0;
  for (int32_t i = 0; i < chr.buff.count(0) && written + 3 <= kBuffListCompactSize; ++i) {
    const CHR_BUFF_RECORD* entry = chr.buff.at(0, i);
    if (entry == nullptr || !(entry->remaining > 0.0f) || entry->kind == 1)
      continue;
    out[written] = static_cast<uint8_t>(entry->buffId & 0xFF);
    out[written + 1] = static_cast<uint8_t>(entry->buffId >> 8);
    out[written + 2] = static_cast<uint8_t>(entry->kind & 0x0F);
    written += 3;
  }
  return written;
}
