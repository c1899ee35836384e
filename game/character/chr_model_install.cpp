// The character's model set: access to the current model, installation of
// pending models, re-installs, fades, the forwarders to every model, joint
// and look limits and the named model parameter sets.
#include <algorithm>
#include <cmath>

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/model/chr_model.h"
#include "game/character/chr_detail_level.h"
#include "game/character/model/chr_model_data.h"
#include "game/event/script_contexts.h"
#include "game/map/physics_objects.h"

namespace {

// {opacity, frames} of fade presets 0..21.
constexpr float kFadeTable[CChrBase::kFadePresets][2] = {
    {1.0f, 0.0f},  {1.0f, 10.0f}, {0.0f, 10.0f}, {0.0f, 0.0f},  {1.0f, 10.0f}, {0.0f, 10.0f},
    {0.0f, 0.0f},  {1.0f, 10.0f}, {1.0f, 10.0f}, {0.0f, 30.0f}, {1.0f, 30.0f}, {1.0f, 10.0f},
    {0.0f, 10.0f}, {0.0f, 0.0f},  {0.0f, 10.0f}, {1.0f, 30.0f}, {0.0f, 10.0f}, {0.0f, 10.0f},
    {0.0f, 60.0f}, {0.0f, 60.0f}, {0.0f, 60.0f}, {0.0f, 0.0f}};

constexpr float kDegToRad = 0.017453292f;

template <class F>
void forEachModel(const CChrLodModelSet* set, F&& f) {
  if (set == nullptr)
    return;
  for (CChrModel* m : set->models)
    if (m != nullptr)
      f(*m);
}

uint8_t slotBit(int32_t slot) { return static_cast<uint8_t>(1u << slot); }

bool alwaysPlainLook(int32_t charaId) {
  static constexpr int32_t kIds[] = {9, 1004, 1018, 1051, 48800, 48805};
  return std::find(std::begin(kIds), std::end(kIds), charaId) != std::end(kIds);
}

// The seven colour entries of a model from the appearance record's colours
// (the last one repeated); the count built, 0 without a colour id. The build
// needs a graphic record.
bool buildColourEntries(const CHR_APPEARANCE_RECORD& appearance, int32_t colourId, const CHR_GRAPHIC_SETTING* record,
                        float4 out[CChrModel::kColourEntries], int32_t* count) {
  *count = 0;
  if (record == nullptr)
    return false;
  for (int32_t i = 0; i < CChrModel::kColourEntries; ++i) {
    const uint8_t* c = appearance.colours[std::min(i, CHR_APPEARANCE_RECORD::kColourCount - 1)];
    out[i] = float4{static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                    static_cast<float>(c[2]) / 255.0f, 1.0f};
  }
  *count = colourId >= 0 ? CChrModel::kColourEntries : 0;
  return true;
}

// The part-name reference of a parameter entry.
CChrModelPartName resolvePartName(const CHR_MODEL_PARAM_ENTRY& entry, const CChrModelParamTables& tables) {
  CChrModelPartName name;
  if (entry.nameIndex >= 0 && tables.names != nullptr) {
    const char* n = entry.nameIndex < tables.nameCount ? tables.names[entry.nameIndex] : nullptr;
    if (n != nullptr) {
      name.kind = 1;
      name.name = n;
    }
  }
  return name;
}

template <class Record>
const Record* findByKey(const Record* records, int32_t count, uint32_t key) {
  if (records == nullptr || count <= 0)
    return nullptr;
  const Record* end = records + count;
  const Record* it =
      std::lower_bound(records, end, key, [](const Record& r, uint32_t k) { return r.key < k; });
  return it != end && it->key == key ? it : nullptr;
}

} // namespace

// ---- Access ---------------------------------------------------------------------

CChrModel* CChrBase::getModel() const { return modelSet != nullptr ? modelSet->currentModel() : nullptr; }

CModelBase* CChrBase::getModelBase() const {
  const CChrModel* m = getModel();
  return m != nullptr ? m->getBaseObject() : nullptr;
}

bool CChrBase::hasModel() const { return getModel() != nullptr; }

bool CChrBase::isHumanModel() const {
  if (const CChrModel* m = getModel())
    return m->isHuman();
  if (graphicRecord != nullptr)
    return graphicRecord->bodyType() == 0;
  return humanModel;
}

bool CChrBase::isMonsterBody() const {
  return !isHumanModel() && graphicRecord != nullptr && graphicRecord->bodyType() == 1;
}

float CChrBase::getModelParam37() const {
  const CChrModel* m = getModel();
  return m != nullptr ? m->value : 0.5f;
}

bool CChrBase::isModelMoving(uint32_t flags) const {
  const CChrModel* m = getModel();
  if (m == nullptr)
    return false;
  const float4 v{m->baseVelocity.x * scale, m->baseVelocity.y * scale, m->baseVelocity.z * scale, 0.0f};
  if ((flags & 1u) != 0 && (v.x != 0.0f || v.z != 0.0f))
    return true;
  return (flags & 2u) != 0 && v.y != 0.0f;
}

// ---- Installation -------------------------------------------------------------

void CChrBase::setPendingModel(CChrModel* model, int32_t slot, bool hideWhenEmpty) {
  if (modelSet == nullptr || slot < 0 || slot >= CChrLodModelSet::kLevels) {
    releaseChrModel(model);
    return;
  }
  // The exchange hands the slot over whole: a model still pending there was
  // never taken, so it goes to the deferred delete here and nowhere else.
  const uintptr_t old = modelSet->offerPending(slot, model, hideWhenEmpty);
  if ((old & CChrLodModelSet::kPendingFlag) != 0)
    releaseChrModel(CChrLodModelSet::pendingModel(old));
}

void CChrBase::applyModelSetRequests() {
  if (modelSet == nullptr)
    return;
  for (int32_t slot = 0; slot < CChrLodModelSet::kLevels; ++slot) {
    const uintptr_t word = modelSet->takePending(slot);
    if ((word & CChrLodModelSet::kPendingFlag) == 0)
      continue;
    CChrModel* model = CChrLodModelSet::pendingModel(word);
    // A load that gave no model while the character is shown: ask again later.
    if (model == nullptr && (word & CChrLodModelSet::kPendingHideWhenEmpty) != 0 && (displayModeBits & 1u) != 0) {
      modelLoadRequestedBits = static_cast<uint8_t>(modelLoadRequestedBits | slotBit(slot));
      modelShowDelay = 10;
      modelLoadPendingBits = static_cast<uint8_t>(modelLoadPendingBits & ~slotBit(slot));
    }
    installModel(model, slot);
  }
  if (!hasModel())
    return;
  for (int32_t r = 0; r < 2; ++r) {
    if (modelRefreshRequests[r] == 0)
      continue;
    forEachModel(modelSet, [r](CChrModel& m) { m.refreshLod(r); });
    if (!modelRefreshCondition)
      modelRefreshRequests[r] = 0;
  }
}

void CChrBase::installModel(CChrModel* m, int32_t s) {
  if (s < 0 || s >= CChrLodModelSet::kLevels || modelSet == nullptr) {
    releaseChrModel(m);
    return;
  }
  CChrLodModelSet& set = *modelSet;
  const bool hadModel = hasModel();
  if (m != nullptr && !m->hasJointData()) {
    releaseChrModel(m);
    m = nullptr;
  }
  if (m == nullptr) {
    modelSourceIndex[s] = -1;
  } else {
    // Colours.
    const int32_t colourId = personalColourOff != 0 ? -1 : m->colourId;
    float4 colours[CChrModel::kColourEntries];
    int32_t colourCount = 0;
    const bool built = buildColourEntries(appearance, colourId, graphicRecord, colours, &colourCount);
    if (built && m->isHuman())
      for (int32_t i = 0; i < CChrModel::kColourEntries; ++i)
        m->setColourEntry(i, colours[i], 1.0f, 1.0f, 1.0f, 0.2f);
    m->applyColours();
    // Plain look and shading.
    const bool plain = alwaysPlainLook(charaId) || plainLook != 0;
    if (!plain && m->isHuman())
      m->configureShading(graphicRecord != nullptr ? graphicRecord->shading() : 0);
    // Base motions of layers 1 and 2.
    if (graphicModelData != nullptr)
      for (int32_t layer = 1; layer <= 2; ++layer)
        if (graphicModelData->baseMotions[layer - 1] != -1)
          m->playMotion(graphicModelData->baseMotions[layer - 1], layer, -1.0f, 0.0f, true);
    // Time scales.
    m->motionSpeed = getTimeScaleB12();
    m->secondarySpeed[0] = m->secondarySpeed[1] = getTimeScaleB15();
    if (!plain && m->isHuman() && built && colourCount > 0) {
      m->refreshColourLayer(colourCount);
      m->colourCount = colourCount;
    }
    if (graphicModelData != nullptr) {
      m->outline = graphicModelData->outline;
      if (graphicModelData->effectId != 0)
        m->startEffect(graphicModelData->effectId);
    }
    m->shadow = shadowByte;
    // The strides are measured against the installed model's motions.
    locomotionSpeedCache.reset();
    const float opacity = setFadePreset(fadePreset);
    m->opacity = opacity;
    m->targetOpacity = opacity;

    // Slot bookkeeping.
    const int32_t r = modelSourceIndex[s];
    if (r < 0) {
      if (set.models[s] != nullptr && set.models[s] != m)
        releaseChrModel(set.models[s]);
      set.models[s] = m;
      if (set.current < 0)
        set.current = static_cast<int8_t>(s);
      if (s == 0) {
        modelReadyCountdown = 30;
        modelChanged = 1;
      }
    } else {
      const bool wasCurrent = r == set.current;
      const bool wasPrevious = r == set.fallback;
      if (CChrModel* old = set.models[r]) {
        m->copyStateFrom(*old);
        if (wasCurrent)
          refreshMotionSet(m, true);
        releaseChrModel(old);
        set.models[r] = nullptr;
      }
      if (set.models[s] != nullptr && set.models[s] != m)
        releaseChrModel(set.models[s]);
      set.models[s] = m;
      if (wasCurrent) {
        set.current = static_cast<int8_t>(s);
        modelReadyCountdown = 30;
        modelChanged = 1;
      } else if (wasPrevious) {
        set.fallback = static_cast<int8_t>(s);
        if (s == 0) {
          modelReadyCountdown = 30;
          modelChanged = 1;
        }
      } else if (set.current < 0) {
        set.current = static_cast<int8_t>(s);
      }
    }
    modelSourceIndex[s] = -1;
  }

  if (set.modelCount() == 0) {
    if (physicsObjectId >= 0) {
      physicsRemoveObject(physicsObjectId);
      physicsObjectId = -1;
    }
    releaseBodyEffects();
  }

  CChrModel* now = getModel();
  if (!hadModel && now != nullptr) {
    // A creature's first model ends a battle stance it cannot show.
    if (!now->isHuman() && (battleStatus.current.state == StatusSet::kNone || battleStatus.current.state == 2)) {
      if (!isStatusRefused(battleStatus.reserveStatus(StatusSet::make(0, 0), *this)))
        battleStickyFlags = 0x3;
    }
    onModelReady(now, nullptr, -1);
    renderLayer = chrModelView().renderLayer;
    if (const CHR_GRAPHIC_MODEL_DATA* g = graphicModelData) {
      if (g->boxOverride == 0) {
        if (g->scale != 1.0f)
          now->rescale(g->scale);
      } else if (CModelBase* base = now->getBaseObject()) {
        base->boxMin = float4{base->boxMin.x - g->boxLow[0], base->boxMin.y - g->boxLow[1],
                              base->boxMin.z - g->boxLow[2], base->boxMin.w};
        base->boxMax = float4{base->boxMax.x + g->boxHigh[0], base->boxMax.y + g->boxHigh[1],
                              base->boxMax.z + g->boxHigh[2], base->boxMax.w};
        ++base->boundsRefreshes;
        now->opacity = 1.0f;
      }
      for (int32_t group = 0; group < CHR_GRAPHIC_MODEL_DATA::kJointGroups; ++group) {
        const float* l = g->jointLimits[group];
        setJointLimitX(group, l[0], l[1], now);
        setJointLimitY(group, l[2], l[3], now);
        setJointLimitZ(group, l[4], l[5], now);
        now->jointAxisScale[group] = l[6] != 0.0f ? l[6] : 1.0f;
      }
    }
    setLookLimitA(-20.0f, 60.0f, now);
    setLookLimitB(-20.0f, 60.0f, now);
    setLookLimitC(-20.0f, 60.0f, now);
    clearNameTexts();
    humanModel = now->isHuman();
    refreshControlFlags();
    if (graphicModelData != nullptr && graphicModelData->attachSlotId >= 0)
      startAttachSlot(attachSlots, graphicModelData->attachValues, now, graphicModelData->attachSlotId,
                      graphicModelData->attachValue, graphicModelData->attachKind, this);
    modelReadyCountdown = 30;
    modelChanged = 1;
    if (param.param.hp <= 0 && downMotionId >= 0) {
      const CChrMotionEntry* e = now->findMotion(downMotionId);
      set.playRequest(downMotionId, 0, -2.0f, e != nullptr ? e->length : 0.0f, false);
    } else if (requestedMotionId >= 0) {
      set.playRequest(requestedMotionId, requestedMotionLayer, -1.0f, 0.0f, true);
    }
  }

  if (equipStatus.current.state == 4 || equipStatus.reserved.state == 4) {
    if (!isStatusRefused(equipStatus.reserveStatus(StatusSet::make(5, 0), *this)) && hasModel())
      refreshMotionSet(getModel(), true);
  }

  modelLoadPendingBits = static_cast<uint8_t>(modelLoadPendingBits & ~slotBit(s));
  if (modelReinstallBits == 0 && modelLoadPendingBits == 0) {
    set.busy = 0;
    if (modelRefreshDeferred != 0) {
      modelRefreshDeferred = 0;
      updateModelVisibility();
    }
  }
}

void CChrBase::onModelReady(CChrModel* model, CChrBase* source, int32_t count) {
  const bool keep = source != nullptr || count != -1;
  refreshMotionSet(model, keep);
  if (!keep)
    freshModel = 1;
  if (isKeyFlagSet())
    keyFlagLook = 1;
  if (CChrBase* owner = ownerHandle.get())
    owner->linkChildModel(this, owner->bindAttachedChild(this));
  for (const ChrHandle& h : children)
    if (CChrBase* child = h.get())
      linkChildModel(child, bindAttachedChild(child));
  if (count >= 0) {
    for (const CChrTimedParamSet& e : timedParamSets)
      if (e.active != 0)
        applyModelParamSet(static_cast<int32_t>(e.id), e.variant, e.apply != 0, false);
    return;
  }
  if ((physicsLock & 2u) == 0)
    rebuildPhysicsBodies();
}

void CChrBase::clearModelSlot(int32_t s) {
  if (s < 0 || s >= CChrLodModelSet::kLevels)
    return;
  modelSourceIndex[s] = -1;
  if (modelSet == nullptr)
    return;
  CChrLodModelSet& set = *modelSet;
  releaseChrModel(set.models[s]);
  set.models[s] = nullptr;
  if (s == set.current) {
    if (set.fallback >= 0) {
      set.current = set.fallback;
      set.fallback = -1;
    } else {
      set.current = set.firstModelSlot();
    }
  } else if (s == set.fallback) {
    set.fallback = set.firstModelSlot(set.current);
  }
  if ((set.pending[s].load(std::memory_order_acquire) & CChrLodModelSet::kPendingFlag) != 0)
    modelLoadPendingBits = static_cast<uint8_t>(modelLoadPendingBits & ~slotBit(s));
}

void CChrBase::clearModels() {
  for (int32_t s = 0; s < CChrLodModelSet::kLevels; ++s)
    clearModelSlot(s);
  if (modelSet != nullptr)
    for (int32_t s = 0; s < CChrLodModelSet::kLevels; ++s)
      releaseChrModel(CChrLodModelSet::pendingModel(modelSet->takePending(s)));
  modelRefreshDeferred = 0;
  modelLoadRequestedBits = 0;
}

void CChrBase::cancelModelLoads() {
  if (modelReinstallBits == 0 && modelLoadPendingBits == 0)
    return;
  cancelChrModelRequests(chrKey);
  modelReinstallBits = 0;
  modelLoadPendingBits = 0;
  for (int8_t& r : modelSourceIndex)
    r = -1;
  modelShowDelay = 10;
  modelRefreshDeferred = 0;
  if (modelSet != nullptr)
    modelSet->busy = 0;
}

void CChrBase::setDisplayModeBits(uint8_t bits) {
  if (bits != 0) {
    if (graphicRecord == nullptr || graphicRecord->modelId() < 0)
      bits = 0;
    else if (isRemote() && !chrModelView().coopDisplay)
      bits = static_cast<uint8_t>(bits & ~1u);
  }
  if (((bits ^ displayModeBits) & 1u) != 0)
    modelLoadRequestedBits = 0;
  displayModeBits = bits;
  if (bits != 3)
    clearModels();
}

void CChrBase::updateModelVisibility() {
  if (modelShowDelay > 0 || modelLoadPendingBits != 0) {
    modelRefreshDeferred = 1;
    return;
  }
  if (!chrModelView().modelReload) {
    if (modelSet != nullptr && modelSet->modelCount() > 0) {
      for (int32_t s = 0; s < CChrLodModelSet::kLevels; ++s) {
        if (modelSet->models[s] == nullptr)
          continue;
        modelReinstallBits = static_cast<uint8_t>(modelReinstallBits | slotBit(s));
        modelSourceIndex[s] = static_cast<int8_t>(s);
      }
      modelSet->busy = 1;
    }
    return;
  }
  if (modelLoadRequestedBits != 0) {
    modelShowDelay = 10;
    return;
  }
  clearModels();
}

void CChrBase::releaseBodyEffects() {
  for (int32_t i = 0; i < bodyEffectCount && i < kBodyEffects; ++i) {
    if (bodyEffects[i] >= 0) {
      releaseBodyEffect(bodyEffects[i]);
      bodyEffects[i] = -1;
    }
  }
  bodyEffectCount = 0;
}

void CChrBase::linkChildModel(CChrBase* child, int32_t attachIndex) {
  if (child == nullptr || attachIndex < 0)
    return;
  CChrModel* parent = getModel();
  CChrModel* own = child->getModel();
  if (parent == nullptr || own == nullptr)
    return;
  own->parentModel = parent;
  own->parentAttachIndex = attachIndex;
}

void CChrBase::resetModelSet() {
  if (modelSet == nullptr)
    return;
  if (CChrModel* m = getModel())
    m->reset();
  if (modelSet->blend > 0.0f && modelSet->fallback >= 0)
    if (CChrModel* prev = modelSet->models[modelSet->fallback]; prev != nullptr && prev != getModel())
      prev->reset();
}

bool CChrBase::isModelFadeRunning() const {
  const CChrModel* m = getModel();
  return m != nullptr && m->isFading();
}

void CChrBase::updateModelShowStagger() {
  if ((modelLoadRequestedBits & 0x7u) == 0 || modelShowDelay == 0)
    return;
  if (--modelShowDelay >= 1 || modelSet == nullptr)
    return;
  modelShowDelay = 0;
  if ((modelLoadPendingBits & 0x7u) != 0) {
    modelShowDelay = 10;
    return;
  }
  for (int32_t s = 0; s < CChrLodModelSet::kLevels; ++s) {
    if (modelSet->models[s] == nullptr || (modelLoadRequestedBits & slotBit(s)) == 0)
      continue;
    modelReinstallBits = static_cast<uint8_t>(modelReinstallBits | slotBit(s));
    modelSourceIndex[s] = static_cast<int8_t>(s);
    modelSet->busy = 1;
    // One slot per frame: the next waiting slot is shown on the next frame.
    modelLoadRequestedBits = static_cast<uint8_t>(modelLoadRequestedBits & ~slotBit(s));
    if ((modelLoadRequestedBits & 0x7u) != 0)
      modelShowDelay = 1;
    return;
  }
  modelLoadRequestedBits = 0;
  updateModelVisibility();
}

void CChrBase::updateModels(float motionScale, float secondaryScale) {
  if (modelSet == nullptr)
    return;
  forEachModel(modelSet, [&](CChrModel& m) {
    m.motionSpeed = motionScale;
    m.secondarySpeed[0] = m.secondarySpeed[1] = secondaryScale;
  });
  const float step = battleFrameStep();
  modelSet->update(step);
  CChrModel* current = getModel();
  if (current != nullptr)
    current->update(step);
  if (CChrModel* m = modelSet->blendModel(); m != nullptr && m != current)
    m->update(step);
}

// ---- Forwarders -----------------------------------------------------------------

#define CHR_FORWARD_RESET(Name, Op)                                                                            \
  void CChrBase::Name(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames, bool timed) { \
    if (!hasModel())                                                                                            \
      return;                                                                                                   \
    forEachModel(modelSet, [&](CChrModel& m) { m.Op(target, name, variant, frames, timed); });                 \
  }
CHR_FORWARD_RESET(resetModelPartColour, resetPartColour)
CHR_FORWARD_RESET(resetModelPartValue, resetPartValue)
CHR_FORWARD_RESET(resetModelPartVisibility, resetPartVisibility)
CHR_FORWARD_RESET(resetModelPartValue3, resetPartValue3)
CHR_FORWARD_RESET(resetModelPartVectorA, resetPartVectorA)
CHR_FORWARD_RESET(resetModelPartVectorB, resetPartVectorB)
#undef CHR_FORWARD_RESET

void CChrBase::setModelPartVectorA(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                                   int32_t variant, bool timed) {
  if (hasModel())
    forEachModel(modelSet, [&](CChrModel& m) { m.setPartVectorA(target, name, v, frames, variant, timed); });
}

void CChrBase::setModelPartVectorB(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                                   int32_t variant, bool timed) {
  if (hasModel())
    forEachModel(modelSet, [&](CChrModel& m) { m.setPartVectorB(target, name, v, frames, variant, timed); });
}

// ---- Parameter sets ---------------------------------------------------------------

void CChrBase::applyModelParamSet(int32_t setId, int32_t variant, bool apply, bool timed) {
  if (setId < 0)
    return;
  const CChrModelParamTables& tables = chrModelParamTables();
  const CHR_MODEL_PARAM_ENTRY* first = nullptr;
  const CHR_MODEL_PARAM_ENTRY* last = nullptr;
  findModelParamSet(static_cast<uint32_t>(setId), &first, &last);
  for (const CHR_MODEL_PARAM_ENTRY* e = first; e != last; ++e) {
    if (e->kind < 1 || e->kind > 4)
      continue;
    const int32_t frames = timed ? e->frames : 0;
    const CChrModelPartName name = resolvePartName(*e, tables);
    const int32_t target = e->target;
    if (!apply) {
      switch (e->kind) {
      case 1: resetModelPartColour(target, name, variant, frames, timed); break;
      case 2: resetModelPartValue(target, name, variant, frames, timed); break;
      case 3: resetModelPartValue3(target, name, variant, frames, timed); break;
      default:
        resetModelPartVectorA(target, name, variant, frames, timed);
        resetModelPartVectorB(target, name, variant, frames, timed);
        break;
      }
      continue;
    }
    switch (e->kind) {
    case 1:
      if (const CHR_MODEL_PARAM_COLOUR* c = findByKey(tables.colours, tables.colourCount, e->key))
        forEachModel(modelSet, [&](CChrModel& m) { m.setPartColour(target, name, c->values, frames, variant, timed); });
      break;
    case 2:
      if (const CHR_MODEL_PARAM_VALUE* v = findByKey(tables.values, tables.valueCount, e->key))
        forEachModel(modelSet, [&](CChrModel& m) { m.setPartValue(target, name, v->value, frames, variant, timed); });
      break;
    case 3: {
      const int64_t index = e - tables.entries;
      if (tables.values3 != nullptr && index >= 0 && index < tables.value3Count) {
        const CHR_MODEL_PARAM_VALUE3& v3 = tables.values3[index];
        forEachModel(modelSet,
                     [&](CChrModel& m) { m.setPartValue3(target, name, v3.values, frames, variant, timed); });
      }
      break;
    }
    default:
      if (const CHR_MODEL_PARAM_VECTORS* v = findByKey(tables.vectors, tables.vectorCount, e->key)) {
        const float4 a{v->a[0], v->a[1], v->a[2], 0.0f};
        const float4 b{v->b[0], v->b[1], v->b[2], 1.0f};
        forEachModel(modelSet, [&](CChrModel& m) {
          m.setPartVectorA(target, name, a, frames, variant, timed);
          m.setPartVectorB(target, name, b, frames, variant, timed);
        });
      }
      break;
    }
  }
  if (!timed)
    return;
  CChrTimedParamSet* found = nullptr;
  for (CChrTimedParamSet& e : timedParamSets)
    if (e.active != 0 && e.id == static_cast<uint32_t>(setId) && e.variant == static_cast<uint8_t>(variant)) {
      found = &e;
      break;
    }
  if (found != nullptr) {
    if (!apply)
      found->active = 0;
  } else if (apply) {
    for (CChrTimedParamSet& e : timedParamSets)
      if (e.active == 0) {
        e = CChrTimedParamSet{static_cast<uint32_t>(setId), static_cast<uint8_t>(variant), 1, 1};
        break;
      }
  }
  std::stable_partition(std::begin(timedParamSets), std::end(timedParamSets),
                        [](const CChrTimedParamSet& e) { return e.active != 0; });
}

void CChrBase::resetModelParamSets() {
  const CChrModelPartName all;
  forEachModel(modelSet, [&](CChrModel& m) {
    m.resetPartColour(-1, all, 3, 0, false);
    m.resetPartValue(-1, all, 3, 0, false);
    m.resetPartValue3(-1, all, 3, 0, false);
    m.resetPartVectorA(-1, all, 3, 0, false);
    m.resetPartVisibility(-1, all, 3, 0, false);
  });
  for (CChrTimedParamSet& e : timedParamSets)
    if (e.active != 0 && e.variant == 3)
      e.active = 0;
  std::stable_partition(std::begin(timedParamSets), std::end(timedParamSets),
                        [](const CChrTimedParamSet& e) { return e.active != 0; });
}

// ---- Fades ----------------------------------------------------------------------

float CChrBase::fadePresetValue(int32_t preset, int32_t column) {
  if (preset < 0 || preset >= kFadePresets || column < 0 || column > 1)
    return 0.0f;
  return kFadeTable[preset][column];
}

float CChrBase::setFadePreset(int32_t preset) {
  // Presets 18 and above hold until their owner clears them.
  if (fadePreset >= 18)
    return 1.0f;
  const float opacity = fadePresetValue(preset, 0);
  if (preset != fadePreset && hasModel()) {
    fadePreset = preset;
    startModelFade(opacity, static_cast<int32_t>(fadePresetValue(preset, 1)));
  }
  return opacity;
}

void CChrBase::startModelFade(float opacity, int32_t frames) {
  if (CChrModel* m = getModel())
    m->startFade(opacity, frames);
}

void CChrBase::stopModelFade() {
  if (CChrModel* m = getModel())
    m->stopFade();
}

void CChrBase::setBattleLookActive(bool on) {
  if (!hasModel() || (fadePreset != 0 && fadePreset != 6 && fadePreset != 13))
    return;
  const uint8_t want = on ? 1 : 0;
  if (want == battleLook)
    return;
  if (isEventScriptRunning()) {
    setFadePreset(on ? 6 : 0);
  } else {
    setFadePreset(4 + want);
    if (!on && leaveEffectId > 0) {
      createLeaveEffect(leaveEffectId);
      leaveEffectId = 0;
    }
  }
  battleLook = want;
}

// ---- Joint and look limits ----------------------------------------------------------

namespace {
void storeLimit(CChrLodModelSet* set, CChrModel* model, int32_t group, int32_t axis, float a, float b) {
  if (group < 0 || group >= CChrModel::kJointGroups)
    return;
  const float lo = std::min(a, b) * kDegToRad;
  const float hi = std::max(a, b) * kDegToRad;
  auto store = [&](CChrModel& m) {
    m.jointLimits[group][axis][0] = lo;
    m.jointLimits[group][axis][1] = hi;
  };
  if (model != nullptr)
    store(*model);
  else
    forEachModel(set, store);
}

void storeLook(CChrLodModelSet* set, CChrModel* model, int32_t which, float a, float b) {
  const float lo = std::min(a, b) * kDegToRad;
  const float hi = std::max(a, b) * kDegToRad;
  auto store = [&](CChrModel& m) {
    m.lookLimits[which][0] = lo;
    m.lookLimits[which][1] = hi;
  };
  if (model != nullptr)
    store(*model);
  else
    forEachModel(set, store);
}
} // namespace

void CChrBase::setJointLimitX(int32_t group, float a, float b, CChrModel* model) { storeLimit(modelSet, model, group, 0, a, b); }
void CChrBase::setJointLimitY(int32_t group, float a, float b, CChrModel* model) { storeLimit(modelSet, model, group, 1, a, b); }
void CChrBase::setJointLimitZ(int32_t group, float a, float b, CChrModel* model) { storeLimit(modelSet, model, group, 2, a, b); }

void CChrBase::getJointLimit(int32_t axis, int32_t group, float out[2]) const {
  out[0] = out[1] = 0.0f;
  const CChrModel* m = getModel();
  if (m == nullptr || axis < 0 || axis > 2 || group < 0 || group >= CChrModel::kJointGroups)
    return;
  out[0] = m->jointLimits[group][axis][0] * m->jointAxisScale[group];
  out[1] = m->jointLimits[group][axis][1] * m->jointAxisScale[group];
}

void CChrBase::getJointLimitX(int32_t group, float out[2]) const { getJointLimit(0, group, out); }
void CChrBase::getJointLimitY(int32_t group, float out[2]) const { getJointLimit(1, group, out); }
void CChrBase::getJointLimitZ(int32_t group, float out[2]) const { getJointLimit(2, group, out); }

void CChrBase::setLookLimitA(float a, float b, CChrModel* model) { storeLook(modelSet, model, 0, a, b); }
void CChrBase::setLookLimitB(float a, float b, CChrModel* model) { storeLook(modelSet, model, 1, a, b); }
void CChrBase::setLookLimitC(float a, float b, CChrModel* model) { storeLook(modelSet, model, 2, a, b); }
