// Detail levels of the model set, current-model queries, motion-list
// filters, the vertical motion curve, timed turns, attach slots and the
// appearance (profile) record's defaults.
#include "game/character/chr_detail_level.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"

namespace {
// Indexes of the near and far detail distances in the motion scalars.
constexpr int32_t kNearDistance = 3, kFarDistance = 4;
// The one attach table the game main binds (sys table 5): none here yet.
const CAttachTable* g_attachTable = nullptr;
} // namespace

void bindChrAttachSlotTable(const CAttachTable* table) { g_attachTable = table; }

// ---- Detail levels ------------------------------------------------------------------

int32_t CChrBase::selectDetailLevel() const {
  const CChrModelView& view = chrModelView();
  if (view.finishArtsActive && view.finishArtsChr == this)
    return 0;
  if (view.timelinePlaying)
    return 0;
  if (forcedLevelFlag != 0 && forcedLevel <= 2)
    return forcedLevel;
  const float d = cameraDistanceSq;
  const float far = std::min(40.0f, motionScalars[kFarDistance]);
  if (d > far * far)
    return 2;
  const float near = std::min(20.0f, motionScalars[kNearDistance]);
  if (d > near * near)
    return 1;
  return 0;
}

void CChrBase::updateDetailLevel(bool throttled) {
  if (displayModeBits != 3 || modelSet == nullptr)
    return;
  const CChrModelView& view = chrModelView();
  if (view.managerDisplayHold != nullptr && view.managerDisplayHold(throttled) && !isKeyFlagSet(14))
    return;
  if (noModelUpdate != 0 || modelLoadRequestedBits != 0)
    return;
  if (throttled) {
    if (mainTimers.detailThrottle > 0.0f)
      return;
    mainTimers.detailThrottle = 30.0f;
  }
  CChrLodModelSet& set = *modelSet;
  const int32_t b = selectDetailLevel();
  set.desired = static_cast<int8_t>(b);

  int32_t count = 0, lowest = -1;
  for (int32_t level = 0; level < CChrLodModelSet::kLevels; ++level)
    if (set.models[level] != nullptr) {
      ++count;
      if (lowest < 0)
        lowest = level;
    }
  const bool singleLevel = view.timelinePlaying;
  const int32_t allowed = singleLevel ? 1 : 2;
  auto request = [this](int32_t level) {
    modelReinstallBits = static_cast<uint8_t>(modelReinstallBits | (1u << level));
    modelSourceIndex[level] = -1;
  };

  if (modelLoadPendingBits == 0) {
    if (!hasModel()) {
      request(b);
      if (!singleLevel)
        request(b < 2 ? b + 1 : 1);
      return;
    }
    if (modelReinstallBits == 0 && count < allowed && noNeighbourLevel == 0 && lowest >= 0) {
      request(lowest > 1 ? lowest - 1 : lowest + 1);
      return;
    }
  }
  if (set.blend > 0.0f)
    return;
  const int32_t e = set.desired;
  const int32_t f = set.current;
  const int32_t g = set.fallback;
  if (set.switchPending == 0) {
    if (e == -1)
      return;
    if (f >= 0 && g >= 0 && std::abs(g - e) < std::abs(f - e))
      return;
  }
  if (e < 0 || e >= CChrLodModelSet::kLevels)
    return;
  if (set.models[e] != nullptr)
    return;
  for (int8_t remembered : lodIndexes)
    if (remembered == set.fallback)
      return;
  int32_t busyLevels = 0;
  const uint8_t loading = static_cast<uint8_t>(modelReinstallBits | modelLoadPendingBits);
  for (int32_t level = 0; level < CChrLodModelSet::kLevels; ++level)
    busyLevels += (set.models[level] != nullptr || (loading & (1u << level)) != 0) ? 1 : 0;
  if (busyLevels > allowed || count < allowed)
    return;
  if ((loading & (1u << e)) != 0)
    return;
  request(e);
  if (f >= 0)
    lodIndexes[e] = static_cast<int8_t>(f);
  set.busy = 1;
}

// ---- Current-model queries ----------------------------------------------------------------

float4* CChrBase::getCurrentModelTransform(float4* out) const {
  if (const CChrModel* m = getModel())
    if (const CModelBase* base = m->getBaseObject())
      *out = base->world.rows[3];
  return out;
}

float CChrBase::getCurrentModelValue() const {
  const CChrModel* m = getModel();
  return m != nullptr ? m->value : 0.0f;
}

void CChrBase::applyCurrentModel() {
  if (CChrModel* m = getModel())
    m->prepare();
}

const CChrModelAttachTable* CChrBase::getCurrentModelAttachTable() const {
  const CChrModel* m = getModel();
  return m != nullptr ? &m->attachTable : nullptr;
}

bool CChrBase::areElementsSettled() const {
  const CChrModel* m = getModel();
  if (m == nullptr)
    return false;
  return std::all_of(m->elements.begin(), m->elements.end(),
                     [](const CChrModel::Element& e) { return e.value == static_cast<float>(e.target); });
}

bool CChrBase::hasNegativeElementTarget() const {
  const CChrModel* m = getModel();
  if (m == nullptr)
    return false;
  return std::any_of(m->elements.begin(), m->elements.end(), [](const CChrModel::Element& e) { return e.target < 0; });
}

float CChrBase::getCurrentModelFactor() const {
  const CChrModel* m = getModel();
  return m != nullptr ? m->factor : 1.0f;
}

uint16_t CChrBase::findModelAttachIndex(uint32_t pointId) const {
  const CChrModel* m = getModel();
  const int32_t i = m != nullptr ? m->attachTable.find(pointId) : -1;
  return i >= 0 ? static_cast<uint16_t>(i) : uint16_t{0xFFFF};
}

// ---- Motion-list filters -----------------------------------------------------------------

int32_t* removeMissingMotions(int32_t* first, int32_t* last, const CChrBase& chr) {
  return std::remove_if(first, last, [&chr](int32_t id) { return !chr.hasMotion(id); });
}

int32_t* removeCurrentMotion(int32_t* first, int32_t* last, const CChrBase& chr) {
  const int32_t current = chr.getMotionId();
  return std::remove(first, last, current);
}

// ---- Vertical curve ------------------------------------------------------------------------

float scaleCurveStep(const CChrVerticalCurve& curve, float step) {
  if (curve.mode == 0)
    return step;
  if (!(curve.slowFactor > 0.0f && curve.slowLength > 0.0f && step > 0.0f))
    return step;
  const float t = curve.elapsed;
  const float s = curve.slowStart;
  const float end = s + curve.slowLength;
  const float next = t + step;
  if (t >= s && t < end) {
    if (next >= s && next < end)
      return step * curve.slowFactor;
    const float inside = end - t;
    return inside + (step - inside) * curve.slowFactor;
  }
  if (t < s && next >= s && next < end) {
    const float past = next - s;
    return past + (step - past) * curve.slowFactor;
  }
  return step;
}

float advanceCurve(CChrVerticalCurve& curve, float step) {
  const float scaled = scaleCurveStep(curve, step);
  float t = curve.elapsed + scaled;
  float y = curve.base;
  auto falling = [&curve](float time) {
    const float k = static_cast<float>(curve.apexFrame);
    if (curve.apexFrame != 0) {
      const float dt = time - k;
      return dt * dt * (curve.fallAccel / 2.0f) / 3600.0f + curve.apexOffset + curve.base;
    }
    return curve.apexOffset * time / 60.0f + curve.base + time * time * (curve.fallAccel / 2.0f) / 3600.0f;
  };
  if (curve.mode == 1) {
    y = t * t * (curve.riseAccel / 2.0f) / 3600.0f + t * curve.initialSpeed + curve.base;
    if (!(y > curve.height)) {
      curve.mode = 2;
      curve.apexOffset = curve.height - curve.base;
      t = static_cast<float>(curve.apexFrame);
      y = curve.height;
    } else if (!(t < static_cast<float>(curve.apexFrame))) {
      curve.mode = 2;
      y = falling(t);
    }
  } else if (curve.mode == 2) {
    y = falling(t);
  }
  curve.elapsed = t;
  curve.height = y;
  return y;
}

// ---- Timed turn -------------------------------------------------------------------------

int32_t CChrBase::stepTimedTurn(CChrTimedTurn& record) {
  if (!record.target.isAlive() || record.duration < 1)
    return 0;
  float4 point;
  if (record.useA != 0) {
    point = float4{record.positionA[0], record.positionA[1], record.positionA[2], record.positionA[3]};
  } else if (record.useB != 0) {
    point = float4{record.positionB[0], record.positionB[1], record.positionB[2], record.positionB[3]};
  } else {
    CChrBase* target = record.target.get();
    if (target == nullptr) {
      clearTurnAndMoveRequests();
      return 0;
    }
    point = target->getTargetPointPosition();
  }
  const float duration = static_cast<float>(record.duration);
  const float f = std::min(record.elapsed / duration, 1.0f);
  const float value = f * (record.endValue - record.startValue) + record.startValue;
  setTurnTargetToPosition(point, value, false, record.options[0], record.options[1]);
  float s = getTimeScaleSelf() * battleFrameStep();
  if (s < 0.0f)
    s = battleFrameStep();
  if (s >= 0.0f) {
    if (record.elapsed + s > duration - 0.0001f) {
      record.elapsed = duration;
      clearTurnRequest();
      return 0;
    }
    record.elapsed += s;
  }
  return 1;
}

// ---- Attach slots ------------------------------------------------------------------------

bool startAttachSlot(CChrAttachSlot slots[3], const float values[3], CChrModel* model, int32_t id, uint8_t value,
                     int32_t kind, CChrBase* chr) {
  const int32_t k = kind < 0 ? 1 : kind + 2;
  if (k > 3)
    return false;
  CChrAttachSlot* slot = nullptr;
  for (int32_t i = 0; i < 3 && slot == nullptr; ++i)
    if (slots[i].kind == k)
      slot = &slots[i];
  for (int32_t i = 0; i < 3 && slot == nullptr; ++i)
    if (slots[i].kind == 0)
      slot = &slots[i];
  if (slot == nullptr || g_attachTable == nullptr)
    return false;
  CAttachData data;
  if (!findAttachData(*g_attachTable, &data, static_cast<uint32_t>(id)) || data.point == nullptr ||
      data.boneEntry == nullptr)
    return false;
  slot->point = data.point;
  slot->boneEntry = data.boneEntry;
  if (chr != nullptr)
    slot->modelAttachIndex = chr->findModelAttachIndex(static_cast<uint32_t>(id));
  for (int32_t i = 0; i < 3; ++i)
    slot->values[i] = values[i];
  slot->model = model;
  slot->id = id;
  slot->value = value;
  slot->kind = static_cast<uint8_t>(k);
  return true;
}

void resetAttachSlot(CChrAttachSlot slots[3], int32_t kind) {
  const int32_t k = kind < 0 ? 1 : kind + 2;
  if (k > 3)
    return;
  for (int32_t i = 0; i < 3; ++i) {
    if (slots[i].kind != k)
      continue;
    slots[i] = CChrAttachSlot{};
    return;
  }
}

// ---- Appearance (profile) record ---------------------------------------------------------

void initAppearanceFromCharaData(CHR_APPEARANCE_RECORD& record, uint16_t charaId) {
  record.reset();
  if (const CHR_GRAPHIC_SETTING* setting = findGraphicSetting(charaId))
    record.applyGraphicSetting(*setting);
  record.selection = 0;
}

void refreshAppearanceSelection(CChrBase& chr, const int16_t* graphicData, const CHR_GRAPHIC_SETTING* setting) {
  if (setting == nullptr)
    setting = chr.graphicRecord != nullptr ? chr.graphicRecord : findGraphicSetting(chr.getCharaId());
  int32_t index = -1;
  if (graphicData != nullptr && graphicData[0] >= 0)
    index = graphicData[0];
  else if (graphicData != nullptr && graphicData[1] >= 0)
    index = graphicData[1];
  else if (setting != nullptr)
    index = setting->settingIndex();
  chr.setAppearanceByte(chr.lookUpPersonalSelection(index));
}

void CChrBase::refreshProfileRecord(bool remoteFlag) {
  if (isRemote() && !remoteFlag)
    return;
  if (!isRemote()) {
    if (const uint8_t* profile = getProfileData()) {
      static_assert(sizeof(CHR_APPEARANCE_RECORD) == 32);
      std::memcpy(&appearance, profile, sizeof(CHR_APPEARANCE_RECORD));
      completeProfileRecord();
      if (charaId == 1 && appearance.value < 0)
        appearance.value = 0;
      refreshAppearanceSelection(*this, getGraphicData(), nullptr);
      return;
    }
  }
  initAppearanceFromCharaData(appearance, getCharaId());
  appearance.state = CHR_APPEARANCE_RECORD::kStateDefaulted;
}
