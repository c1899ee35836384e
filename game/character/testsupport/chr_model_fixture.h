// Model fixtures for character tests: a headless character model built with
// a motion table and the joints of a test skeleton.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "game/character/model/chr_model.h"
#include "game/character/testsupport/test_chr.h"

// A model whose base object takes the skeleton's joints (none: a model
// without joint data) and whose motion table holds the given entries.
inline CChrModel* makeTestChrModel(const CTestSkeleton& skeleton, std::initializer_list<CChrMotionEntry> motions = {},
                                   bool human = true) {
  CChrModel* m = new CChrModel();
  m->human = human;
  m->base = std::make_unique<CModelBase>();
  m->base->setJoints(skeleton.joints);
  m->motions.assign(motions.begin(), motions.end());
  return m;
}

// A test skeleton with one joint at the origin.
inline CTestSkeleton oneJointSkeleton() {
  CTestSkeleton s;
  s.addJoint(float4{0.0f, 0.0f, 0.0f, 1.0f});
  return s;
}

// The four-footed test footprint in model space: 0 front left, 1 front right
// (z 0.5), 2 back left, 3 back right (z -0.5), x -0.3 and 0.3, on the ground.
inline constexpr float4 kTestContactPoints[4] = {
    {-0.3f, 0.0f, 0.5f, 1.0f}, {0.3f, 0.0f, 0.5f, 1.0f}, {-0.3f, 0.0f, -0.5f, 1.0f}, {0.3f, 0.0f, -0.5f, 1.0f}};

// model supplies the footprint's contact points of the given slots (none: no
// contact points at all) and is returned.
inline CChrModel* withContactPoints(CChrModel* model, const std::vector<int32_t>& slots) {
  model->clearContactPoints();
  for (int32_t j : slots)
    if (j >= 0 && j < 4)
      model->setContactPoint(j, kTestContactPoints[j]);
  return model;
}
