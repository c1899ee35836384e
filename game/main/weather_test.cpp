// The weather: nine instances around the camera, switched from the time
// state's weather and ambient kind, all off under any shelter.
#include <gtest/gtest.h>

#include "game/main/game_periphery_fake.h"
#include "game/main/game_spine.h"
#include "game/main/pre_update.h"
#include "game/map/game_camera.h"

namespace {

class WeatherTest : public ::testing::Test {
protected:
  void SetUp() override {
    periphery.player = 1;
    game.camera->makeCurrent(true, true);
    game.createWeatherInstances();
  }
  WeatherInstance& instance(int32_t system) { return periphery.instances.at(game.ambientEffectIds[system]); }
  std::vector<float> levels() {
    std::vector<float> out;
    for (int32_t i = 0; i < kParticleSystemCount; ++i) {
      out.push_back(instance(i).level);
    }
    return out;
  }

  CFakePeriphery periphery;
  CGameMain game;
};

TEST_F(WeatherTest, EntryMakesOneInstancePerSystemAndLeaveReleasesThem) {
  for (int32_t i = 0; i < kParticleSystemCount; ++i) {
    EXPECT_GE(game.ambientEffectIds[i], 0);
  }
  // Emission boxes by system: space resource 20, petal and leaf 80, snow 60.
  EXPECT_TRUE(periphery.has("createInstance 0 100 20"));
  EXPECT_TRUE(periphery.has("createInstance 3 103 80"));
  EXPECT_TRUE(periphery.has("createInstance 5 105 60"));
  game.releaseWeatherInstances();
  for (int32_t id : game.ambientEffectIds) {
    EXPECT_EQ(id, -1);
  }
  EXPECT_TRUE(periphery.instances.empty());
}

TEST_F(WeatherTest, InstancesFollowTheCameraHalfwayToItsTarget) {
  game.camera->eye[0] = 10.0f;
  game.camera->eye[1] = 4.0f;
  game.camera->eye[2] = -2.0f;
  game.camera->target[0] = 0.0f;
  game.camera->target[1] = 0.0f;
  game.camera->target[2] = 2.0f;
  game.updateWeatherEffects();
  for (int32_t i = 0; i < kParticleSystemCount; ++i) {
    const WeatherInstance& w = instance(i);
    EXPECT_FLOAT_EQ(w.translation[0], 5.0f);
    EXPECT_FLOAT_EQ(w.translation[1], 2.0f);
    EXPECT_FLOAT_EQ(w.translation[2], 0.0f);
    EXPECT_FLOAT_EQ(w.translation[3], 1.0f);
  }
  EXPECT_FLOAT_EQ(instance(kParticleFluff).spread, 0.3f);
  EXPECT_FLOAT_EQ(instance(kParticleSpark).spread, 1.0f);
  EXPECT_FLOAT_EQ(instance(kParticleSpaceResource).intensity, 0.5f);
  EXPECT_EQ(instance(kParticleRain).enabled, 1);
  EXPECT_EQ(instance(kParticleSnow).enabled, 1);
}

TEST_F(WeatherTest, LevelsFollowTheWeatherAndTheAmbientKind) {
  struct Case {
    const char* what;
    uint8_t kind, current, pending, startMap, suppressed;
    std::vector<float> levels; // space, fluff, spark, petal, rain, snow, photon, leaf, snow dust
  };
  const Case cases[] = {
      {"fluff", 1, 0, 0, 0, 0, {0, 1.0f, 0, 0, 0, 0, 0, 0, 0}},
      {"spark", 3, 0, 0, 0, 0, {0, 0, 0.5f, 0, 0, 0, 0, 0, 0}},
      {"petal", 4, 0, 0, 0, 0, {0, 0, 0, 0.5f, 0, 0, 0, 0, 0}},
      {"photon", 5, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 1.0f, 0, 0}},
      {"leaf", 6, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1.0f, 0}},
      {"snow dust", 7, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1.0f}},
      {"kind 2 is nothing", 2, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"rain follows the pending weather", 0, 0, 2, 0, 0, {0, 0, 0, 0, 1.0f, 0, 0, 0, 0}},
      {"storm rains too", 0, 0, 7, 0, 0, {0, 0, 0, 0, 1.0f, 0, 0, 0, 0}},
      {"not the current one", 0, 2, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"except from the game start", 0, 2, 0, 1, 0, {0, 0, 0, 0, 1.0f, 0, 0, 0, 0}},
      {"snow", 0, 0, 3, 0, 0, {0, 0, 0, 0, 0, 1.0f, 0, 0, 0}},
      {"suppressed ambient", 1, 0, 3, 0, 1, {0, 0, 0, 0, 0, 1.0f, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    periphery.time = GameTimeState{c.current, c.pending, c.kind};
    game.startMapFlag = c.startMap;
    game.weatherSuppressed = c.suppressed;
    game.updateWeatherEffects();
    EXPECT_EQ(levels(), c.levels) << c.what;
  }
}

TEST_F(WeatherTest, AnyShelterTurnsEverythingOffButTheSpaceResource) {
  periphery.time = GameTimeState{0, 2, 1};
  periphery.shelter[1] = 0.25f;
  instance(kParticleSpaceResource).level = 0.7f; // not switched by the weather
  game.updateWeatherEffects();
  EXPECT_EQ(levels(), (std::vector<float>{0.7f, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(instance(kParticleSpaceResource).second, 0.25f);
  // The overlay mode counts as full shelter.
  periphery.shelter.clear();
  periphery.overlay = true;
  game.updateWeatherEffects();
  EXPECT_FLOAT_EQ(instance(kParticleSpaceResource).second, 1.0f);
  EXPECT_FLOAT_EQ(instance(kParticleRain).level, 0.0f);
  // Without a time state nothing is on either.
  periphery.overlay = false;
  periphery.hasTimeState = false;
  game.updateWeatherEffects();
  EXPECT_FLOAT_EQ(instance(kParticleFluff).level, 0.0f);
  EXPECT_FLOAT_EQ(instance(kParticleSpaceResource).second, 0.0f);
}

TEST_F(WeatherTest, InstancesThatAreGoneAreLeftAlone) {
  periphery.instances.erase(game.ambientEffectIds[kParticleRain]);
  periphery.time = GameTimeState{0, 2, 0};
  game.updateWeatherEffects();
  EXPECT_EQ(periphery.instances.count(game.ambientEffectIds[kParticleRain]), 0u);
}

} // namespace
