// Test fixture: a bullet manager with one owner at the origin and one target
// straight ahead on +z, the bullet skills installed and the bullet services
// replaced by a recorder for the test.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "game/battle/testsupport/bullet_builder.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

class BulletTestWorld : public ::testing::Test {
protected:
  // targetZ: the target's distance; firstCounter: the owner's bullet counter.
  BulletTestWorld(float targetZ, uint32_t firstCounter) : counter(firstCounter), m_targetZ(targetZ) {}
  void SetUp() override {
    table = std::make_unique<CChrStatic>();
    owner = std::make_unique<CTestChr>(&ownerCell, CChrKey::make(0, 0, 101).value);
    target = std::make_unique<CTestChr>(&targetCell, CChrKey::make(0, 0, 202).value);
    owner->position = float4{0.0f, 0.0f, 0.0f, 1.0f};
    target->position = float4{0.0f, 0.0f, m_targetZ, 1.0f};
    previous = installBltServices(&recorder);
  }
  void TearDown() override {
    manager.reset();
    installBltServices(previous);
  }
  BULLET_DESC desc(uint16_t skill = BulletSkills::kPlain) {
    return makeBulletDesc(owner.get(), owner->handle(), target.get(), target->handle(), &counter, skill);
  }

  BulletSkills skills;
  CBltRecorder recorder;
  IBltServices* previous = nullptr;
  std::unique_ptr<CChrStatic> table;
  CChrBase* ownerCell = nullptr;
  CChrBase* targetCell = nullptr;
  std::unique_ptr<CTestChr> owner;
  std::unique_ptr<CTestChr> target;
  uint32_t counter;
  std::unique_ptr<CBltManager> manager = std::make_unique<CBltManager>();

private:
  float m_targetZ;
};
