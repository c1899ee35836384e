// The level-of-detail model set of a character (three model slots, a current
// and a fallback index) and the character model loader as far as a character
// going away uses it: its pending requests are cancelled and its models
// released. The loader does not load models yet: both calls are counted.
#pragma once

#include <cstdint>

class CChrModel;

class CChrLodModelSet {
public:
  static constexpr int32_t kLevels = 3;
  CChrModel* models[kLevels] = {};
  int8_t current = -1;
  int8_t fallback = -1;
  int8_t desired = -1;
  float blend = 0.0f;
};

// Cancels the pending model requests of the character with this key (chara
// id, owner peer and key bit 14 are compared).
void cancelChrModelRequests(uint32_t chrKey);
// Takes a released model back (null is ignored).
void releaseChrModel(CChrModel* model);
// Cancellations for a key and models taken back since the start.
int32_t chrModelCancelCount(uint32_t chrKey);
int32_t chrModelReleaseCount();
