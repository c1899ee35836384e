// The fixture of the motion tests: a registered test character (chara 5)
// with the motion test record, the character table, the test skeleton and
// the game view reset around each test.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/chr_motion_fixture.h"
#include "game/character/testsupport/test_chr.h"

class ChrMotionTestBase : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    chr = std::make_unique<CTestChr>(&cell, 0x00050000u);
    param = motionTestParam();
    chr->setMotionParams(&param, nullptr);
  }
  void TearDown() override {
    chr.reset();
    resetChrGameView();
  }
  // Gives the character the motion test model as its current model.
  CChrModel* withModel() { return useMotionModel(*chr, makeMotionTestModel(skeleton)); }

  CChrStatic table;
  CTestSkeleton skeleton = oneJointSkeleton();
  CChrBase* cell = nullptr;
  std::unique_ptr<CTestChr> chr;
  CHR_MOTION_PARAM param;
};
