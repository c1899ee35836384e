// Weather and ambient particle effects: the nine instances the map entry
// makes around the camera, moved to the camera every frame and switched on or
// off from the time state's weather and ambient-effect kind. Any shelter (a
// roof over the player, or the controller's overlay mode) turns them all off.
#include "game/main/game_periphery.h"
#include "game/main/game_spine.h"
#include "game/main/pre_update.h"
#include "game/map/game_camera.h"

namespace {

// Ambient-effect kinds of the time state.
constexpr uint8_t kAmbientFluff = 1, kAmbientSpark = 3, kAmbientPetal = 4, kAmbientPhoton = 5, kAmbientLeaf = 6,
                  kAmbientSnowDust = 7;
// Weather bytes.
constexpr uint8_t kWeatherRain = 2, kWeatherStorm = 7, kWeatherSnow = 3;

// Each system's emission box around the camera's eye: offset, then size.
struct EmissionBox {
  float offset[3];
  float size[3];
};
constexpr EmissionBox kEmissionBoxes[kParticleSystemCount] = {
    {{-10.0f, -10.0f, -10.0f}, {20.0f, 20.0f, 20.0f}}, // space_resource
    {{-20.0f, -5.0f, -20.0f}, {40.0f, 10.0f, 40.0f}},  // fluff
    {{-20.0f, -0.5f, -20.0f}, {40.0f, 10.0f, 40.0f}},  // spark
    {{-40.0f, -5.0f, -40.0f}, {80.0f, 10.0f, 80.0f}},  // petal
    {{-20.0f, -5.0f, -20.0f}, {40.0f, 10.0f, 40.0f}},  // rain
    {{-30.0f, -5.0f, -30.0f}, {60.0f, 10.0f, 60.0f}},  // snow
    {{-20.0f, -5.0f, -20.0f}, {40.0f, 10.0f, 40.0f}},  // photon
    {{-40.0f, -5.0f, -40.0f}, {80.0f, 10.0f, 80.0f}},  // leaf
    {{-20.0f, -5.0f, -20.0f}, {40.0f, 10.0f, 40.0f}},  // snow_dust
};

// An ambient system's kind and its level when on.
struct AmbientRule {
  int32_t system;
  uint8_t kind;
  float level;
};
constexpr AmbientRule kAmbientRules[] = {
    {kParticleFluff, kAmbientFluff, 1.0f},       {kParticleSpark, kAmbientSpark, 0.5f},
    {kParticlePetal, kAmbientPetal, 0.5f},       {kParticlePhoton, kAmbientPhoton, 1.0f},
    {kParticleLeaf, kAmbientLeaf, 1.0f},         {kParticleSnowDust, kAmbientSnowDust, 1.0f},
};

} // namespace

void CGameMain::createWeatherInstances() {
  CGamePeriphery* p = gamePeriphery();
  const CGameCamera* cam = CGameCamera::current();
  const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float* eye = cam != nullptr ? cam->eye : origin;
  for (int32_t i = 0; i < kParticleSystemCount; ++i) {
    ambientEffectIds[i] = p->createParticleInstance(i, eye, kEmissionBoxes[i].offset, kEmissionBoxes[i].size);
  }
}

void CGameMain::releaseWeatherInstances() {
  CGamePeriphery* p = gamePeriphery();
  for (int32_t i = 0; i < kAmbientEffectCount; ++i) {
    if (ambientEffectIds[i] >= 0) {
      p->releaseParticleInstance(i, ambientEffectIds[i]);
    }
    ambientEffectIds[i] = -1;
  }
}

void CGameMain::updateWeatherEffects() {
  CGamePeriphery* p = gamePeriphery();
  // 1. Halfway between the camera's eye and its target.
  float anchor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (const CGameCamera* cam = CGameCamera::current()) {
    for (int32_t k = 0; k < 3; ++k) {
      anchor[k] = 0.5f * (cam->eye[k] - cam->target[k]) + cam->target[k];
    }
  }
  float shelter = 0.0f;
  if (p->overlayMode()) {
    shelter = 1.0f;
  } else if (const int32_t player = p->playerChara(); player != 0) {
    shelter = p->shelterValue(player);
  }
  const GameTimeState* time = p->timeState();
  const bool open = shelter == 0.0f && time != nullptr;
  // A field entered from the game start has no pending weather yet.
  const uint8_t weather = time == nullptr ? 0 : (startMapFlag != 0 ? time->currentWeather : time->pendingWeather);
  const uint8_t kind = time != nullptr ? time->ambientKind : 0;

  WeatherInstance* instances[kParticleSystemCount] = {};
  for (int32_t i = 0; i < kParticleSystemCount; ++i) {
    instances[i] = ambientEffectIds[i] >= 0 ? p->findParticleInstance(i, ambientEffectIds[i]) : nullptr;
    if (instances[i] != nullptr) {
      for (int32_t k = 0; k < 4; ++k) {
        instances[i]->translation[k] = anchor[k];
      }
    }
  }
  if (WeatherInstance* space = instances[kParticleSpaceResource]) {
    space->intensity = 0.5f;
    space->second = shelter;
  }
  if (instances[kParticleFluff] != nullptr) {
    instances[kParticleFluff]->spread = 0.3f;
  }
  if (instances[kParticleSpark] != nullptr) {
    instances[kParticleSpark]->spread = 1.0f;
  }
  for (const AmbientRule& rule : kAmbientRules) {
    if (WeatherInstance* instance = instances[rule.system]) {
      instance->level = open && kind == rule.kind && weatherSuppressed == 0 ? rule.level : 0.0f;
    }
  }
  // Rain and snow follow the weather whatever the scripts suppress.
  if (WeatherInstance* rain = instances[kParticleRain]) {
    rain->enabled = 1;
    rain->level = open && (weather == kWeatherRain || weather == kWeatherStorm) ? 1.0f : 0.0f;
  }
  if (WeatherInstance* snow = instances[kParticleSnow]) {
    snow->enabled = 1;
    snow->level = open && weather == kWeatherSnow ? 1.0f : 0.0f;
  }
}
