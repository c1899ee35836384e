// The level-of-detail model set of a character: three model slots (slot index
// = detail level, 0 the most detailed), three pending slots the model manager
// fills when a load finishes, the current and previous (fallback) index, the
// desired level, the level-blend time and the busy byte; and the character
// model loader as far as a character going away uses it: its pending
// requests are cancelled and its models released.
//
// Threads: the model manager offers pending models from the main thread
// while the character's phase-1 job may be taking them: each pending slot is
// one atomic word (the model pointer with the pending flag and the
// hide-when-empty flag in its low bits), passed with an exchange, so a model
// is taken exactly once. Everything else belongs to the character's own jobs
// and the frame thread between phases.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

class CChrModel;
struct CChrMotionRequest;

class CChrLodModelSet {
public:
  static constexpr int32_t kLevels = 3;
  // Pending-word flags (model pointers are at least 4-byte aligned).
  static constexpr uintptr_t kPendingFlag = 1u, kPendingHideWhenEmpty = 2u, kPendingFlags = 3u;

  CChrModel* models[kLevels] = {};
  std::atomic<uintptr_t> pending[kLevels] = {};
  int8_t current = -1;
  // The previous index: the fallback of the current-model queries.
  int8_t fallback = -1;
  int8_t desired = -1;
  // Level-blend time: while above 0 the previous level still blends out and
  // the detail level does not change.
  float blend = 0.0f;
  // Set while a level switch or a re-install is requested.
  uint8_t busy = 0;
  // A level switch was asked for and has not been taken yet.
  uint8_t switchPending = 0;
  // The motion request last played on the set (id, layer; -1 none).
  int32_t playMotionId = -1;
  int32_t playLayer = 0;
  // The speed the models' heads and eyes turn at when they re-aim (radians
  // per frame), and the head override: while set, something else drives the
  // heads and the look upkeep leaves running looks alone.
  float lookSpeed = 0.06981317f;
  uint8_t headOverride = 0;

  // The model at the current index, else at the previous index, else null.
  CChrModel* currentModel() const {
    if (current >= 0 && current < kLevels && models[current] != nullptr)
      return models[current];
    if (fallback >= 0 && fallback < kLevels && models[fallback] != nullptr)
      return models[fallback];
    return nullptr;
  }
  // Calls f on each model of the set; nothing when the set has neither a
  // current nor a fallback model.
  template <class F>
  void forEachModel(F&& f) const {
    if (currentModel() == nullptr)
      return;
    for (CChrModel* model : models)
      if (model != nullptr)
        f(*model);
  }
  // The model at the previous index while the blend runs (null otherwise).
  CChrModel* blendModel() const {
    if (blend > 0.0f && fallback >= 0 && fallback < kLevels && fallback != current)
      return models[fallback];
    return nullptr;
  }
  // Number of slots that hold a model.
  int32_t modelCount() const;
  // The lowest non-empty slot other than `except`, or -1.
  int8_t firstModelSlot(int32_t except = -1) const;

  // Offers a pending model for a slot (main thread): stores it with the
  // pending flag; answers the word it replaced (0 when none was pending).
  uintptr_t offerPending(int32_t slot, CChrModel* model, bool hideWhenEmpty);
  // Takes a slot's pending word and leaves the slot empty (0 when nothing was pending).
  uintptr_t takePending(int32_t slot);
  static CChrModel* pendingModel(uintptr_t word) { return reinterpret_cast<CChrModel*>(word & ~kPendingFlags); }

  // Frames the previous level blends out after a level switch.
  static constexpr float kBlendFrames = 10.0f;
  // Per frame: counts the blend down; once it ran out, switches to the
  // desired level when its model is loaded (the current one becomes previous).
  void update(float step);

  // Plays a motion request on the current model and, while blending, on the
  // previous one; remembered as the set's play request.
  void playRequest(int32_t motionId, int32_t layer, float blend, float frame, bool loop);
  // Plays a character's motion request of a channel with the given blend on
  // the current model and, while blending, on the previous one; true when
  // the current model took it.
  bool playMotionRequest(const CChrMotionRequest& request, float blend, int32_t channel);

  // Placement of every model of the set: position, rotation (pitch, yaw,
  // roll, 0), ground normal, and the two per-model values.
  void setPosition(const float4& position, const float4& rotation);
  // Moves every model to position, keeping its rotation.
  void movePosition(const float4& position);
  void setGroundNormal(const float4& normal);
  void setScaleAndReferenceHeight(float scale, float referenceHeight);
  // The current model (or the fallback) and, while the blend runs, the
  // blend's second model update their transforms.
  void updateTransforms(bool secondPass);
  // Every model's post-transform update.
  void postTransformUpdate();
  // The current model starts settling into its placement.
  void markSettling();
  // Resets layer 0 or 1 of the set (counted per layer).
  void resetLayer(int32_t layer) {
    if (layer == 0 || layer == 1)
      ++layerResets[layer];
  }
  int32_t layerResets[2] = {0, 0};
};

// A vertical motion curve (jumps and falls): heights in units, times in
// frames of 1/60 s, accelerations in units per second squared.
struct CChrVerticalCurve {
  float apexOffset = 0.0f;
  int16_t apexFrame = 0;
  float slowFactor = 0.0f;
  float riseAccel = 0.0f;
  float fallAccel = 0.0f;
  float slowStart = 0.0f;  // slow window start (frames)
  float slowLength = 0.0f; // slow window length (frames)
  float base = 0.0f;
  float height = 0.0f;
  float initialSpeed = 0.0f; // units per frame
  float elapsed = 0.0f;
  int32_t mode = 0; // 0 off, 1 rising, 2 falling
};
// The step after the curve's slow window: the part of step inside the window
// [start, start + length) is scaled by the slow factor.
float scaleCurveStep(const CChrVerticalCurve& curve, float step);
// Advances the curve by step (scaled by scaleCurveStep); stores and answers the height.
float advanceCurve(CChrVerticalCurve& curve, float step);

// A timed turn toward a character or a fixed point.
struct CChrTimedTurn {
  ChrHandle target;
  float startValue = 0.0f;
  float endValue = 0.0f;
  float elapsed = 0.0f;
  int16_t duration = 0;
  uint8_t options[2] = {};
  float positionA[4] = {};
  uint8_t useA = 0;
  float positionB[4] = {};
  uint8_t useB = 0;
};

// One of a character's three attach slots.
struct CChrAttachSlot {
  float values[3] = {1.0f, 1.0f, 1.0f};
  CChrModel* model = nullptr;
  int32_t id = 0;
  const void* point = nullptr;     // the attach record's point
  const uint8_t* boneEntry = nullptr;
  uint16_t modelAttachIndex = 0xFFFF;
  uint8_t value = 255;
  uint8_t kind = 0; // 0 free, 1 the default kind, 2 and 3 kinds 0 and 1
};

// An entry of the timed model parameter-set list.
struct CChrTimedParamSet {
  uint32_t id = 0;
  uint8_t variant = 0;
  uint8_t apply = 0;
  uint8_t active = 0;
};

// Cancels the pending model requests of the character with this key (chara
// id, owner peer and key bit 14 are compared) at the model manager.
void cancelChrModelRequests(uint32_t chrKey);
// Takes a released model back: the model manager's deferred delete, or freed
// at once when no manager exists (nothing can draw it then). Null is ignored.
void releaseChrModel(CChrModel* model);
// Cancellations for a key and models taken back since the start.
int32_t chrModelCancelCount(uint32_t chrKey);
int32_t chrModelReleaseCount();
