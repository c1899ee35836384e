#include "game/character/chr_model_set.h"

#include <atomic>
#include <map>
#include <mutex>

#include "game/character/chr_motion_request.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_manager.h"

static_assert(alignof(CChrModel) >= 4, "the pending word keeps two flags in the pointer's low bits");

int32_t CChrLodModelSet::modelCount() const {
  int32_t n = 0;
  for (CChrModel* m : models)
    n += m != nullptr ? 1 : 0;
  return n;
}

int8_t CChrLodModelSet::firstModelSlot(int32_t except) const {
  for (int32_t i = 0; i < kLevels; ++i)
    if (i != except && models[i] != nullptr)
      return static_cast<int8_t>(i);
  return -1;
}

uintptr_t CChrLodModelSet::offerPending(int32_t slot, CChrModel* model, bool hideWhenEmpty) {
  if (slot < 0 || slot >= kLevels)
    return 0;
  const uintptr_t word = reinterpret_cast<uintptr_t>(model) | kPendingFlag | (hideWhenEmpty ? kPendingHideWhenEmpty : 0u);
  return pending[slot].exchange(word, std::memory_order_acq_rel);
}

uintptr_t CChrLodModelSet::takePending(int32_t slot) {
  if (slot < 0 || slot >= kLevels)
    return 0;
  // Most frames nothing is pending: a plain load sees that without the locked
  // exchange. A word offered after the load is taken on the next frame.
  if (pending[slot].load(std::memory_order_relaxed) == 0)
    return 0;
  return pending[slot].exchange(0, std::memory_order_acq_rel);
}

void CChrLodModelSet::update(float step) {
  if (blend > 0.0f) {
    blend -= step;
    if (blend > 0.0f)
      return;
    blend = 0.0f;
  }
  if (desired < 0 || desired >= kLevels || desired == current || models[desired] == nullptr)
    return;
  fallback = current;
  current = desired;
  blend = fallback >= 0 ? kBlendFrames : 0.0f;
  switchPending = 0;
  busy = 0;
}

void CChrLodModelSet::playRequest(int32_t motionId, int32_t layer, float blendFrames, float frame, bool loop) {
  playMotionId = motionId;
  playLayer = layer;
  if (CChrModel* m = currentModel())
    m->playMotion(motionId, layer, blendFrames, frame, loop);
  if (CChrModel* m = blendModel())
    m->playMotion(motionId, layer, blendFrames, frame, loop);
}

bool CChrLodModelSet::playMotionRequest(const CChrMotionRequest& r, float blendFrames, int32_t channel) {
  CChrModel* m = currentModel();
  if (m == nullptr)
    return false;
  const bool accepted = m->playMotionRequest(r.motionSet, r.motionId, r.startFrame, blendFrames, r.flag, channel,
                                             r.speed, r.weightFrom, r.weightTo);
  if (CChrModel* b = blendModel())
    b->playMotionRequest(r.motionSet, r.motionId, r.startFrame, blendFrames, r.flag, channel, r.speed, r.weightFrom,
                         r.weightTo);
  return accepted;
}

void CChrLodModelSet::setPosition(const float4& position, const float4& rotation) {
  for (CChrModel* m : models)
    if (m != nullptr)
      m->setPlacement(position, rotation);
}

void CChrLodModelSet::movePosition(const float4& position) {
  for (CChrModel* m : models)
    if (m != nullptr)
      m->setPlacement(position, m->placeRotation);
}

void CChrLodModelSet::setGroundNormal(const float4& normal) {
  for (CChrModel* m : models)
    if (m != nullptr)
      m->setGroundNormal(normal);
}

void CChrLodModelSet::setScaleAndReferenceHeight(float scale, float referenceHeight) {
  for (CChrModel* m : models) {
    if (m == nullptr)
      continue;
    m->setScale4(float4{scale, scale, scale, 0.0f});
    m->setReferenceHeight(referenceHeight);
  }
}

void CChrLodModelSet::updateTransforms(bool secondPass) {
  if (CChrModel* m = currentModel())
    m->updateTransforms(secondPass);
  if (CChrModel* m = blendModel())
    m->updateTransforms(secondPass);
}

void CChrLodModelSet::postTransformUpdate() {
  for (CChrModel* m : models)
    if (m != nullptr)
      m->postTransformUpdate();
}

void CChrLodModelSet::markSettling() {
  if (CChrModel* m = currentModel())
    m->markSettling();
}

namespace {
std::mutex g_mutex;
std::map<uint32_t, int32_t> g_cancels;
std::atomic<int32_t> g_releases{0};
} // namespace

void cancelChrModelRequests(uint32_t chrKey) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_cancels[chrKey & CChrModelManager::kKeyMask];
  }
  if (CChrModelManager* manager = CChrModelManager::instance())
    manager->cancelRequests(chrKey);
}

void releaseChrModel(CChrModel* model) {
  if (model == nullptr)
    return;
  g_releases.fetch_add(1, std::memory_order_relaxed);
  if (CChrModelManager* manager = CChrModelManager::instance())
    manager->requestDelete(model);
  else
    delete model;
}

int32_t chrModelCancelCount(uint32_t chrKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto it = g_cancels.find(chrKey & CChrModelManager::kKeyMask);
  return it != g_cancels.end() ? it->second : 0;
}

int32_t chrModelReleaseCount() { return g_releases.load(std::memory_order_relaxed); }
