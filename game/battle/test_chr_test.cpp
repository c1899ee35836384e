#include "game/character/testsupport/test_chr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/character/chr_static.h"
#include "game/data/testsupport/recording_pool.h"
#include "system/testsupport/offs3_builder.h"

namespace {

TEST(TestChr, HandlesMissOnceTheCharacterIsGoneOrTheCellReused) {
  auto table = std::make_unique<CChrStatic>();
  CChrBase* cell = nullptr;
  auto chr = std::make_unique<CTestChr>(&cell, CChrKey::make(1, 0x40, 12).value);
  const ChrHandle h = chr->handle();
  ASSERT_FALSE(h.isEmpty());
  EXPECT_EQ(h.get(), chr.get());
  EXPECT_EQ(h.copyWithKey().key.value, CChrKey::make(1, 0x40, 12).value);
  chr.reset();
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(h.get(), nullptr);
  // A new character in the same cell has another serial.
  auto next = std::make_unique<CTestChr>(&cell, 13u << 16);
  EXPECT_EQ(cell, next.get());
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_EQ(next->handle().get(), next.get());
}

TEST(TestChr, WithoutATableTheHandleIsEmptyAndTheCellStillClears) {
  CChrBase* cell = nullptr;
  {
    CTestChr chr(&cell, 5u << 16);
    EXPECT_TRUE(chr.handle().isEmpty());
    EXPECT_EQ(cell, &chr);
  }
  EXPECT_EQ(cell, nullptr);
}

std::vector<uint8_t> onePartPack() {
  std::vector<uint8_t> part(32, 0);
  const uint32_t key = 3u << 16;
  const float radius = 0.5f, height = 1.0f;
  std::memcpy(&part[0], &key, 4);
  std::memcpy(&part[16], &radius, 4);
  std::memcpy(&part[20], &height, 4);
  const std::vector<uint8_t> bones = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("1")).build();
  return Offs3Builder(kOffs3Plain, false).addNoData(0).addNoData(0).add(bones).add(part).build();
}

TEST(TestChr, PhasesMoveItAndAdvanceItsPostureThroughEitherJob) {
  const std::vector<uint8_t> pack = onePartPack();
  CAttachTable table;
  ASSERT_TRUE(bindAttachTable(&table, pack.data(), static_cast<int64_t>(pack.size())));
  CChrBase* cell = nullptr;
  CTestChr chr(&cell, 1u << 16);
  chr.skeleton.addJoint(float4{});
  chr.skeleton.addJoint(float4{0, 1, 0, 0});
  chr.velocity = float4{0, 0, 1, 0};
  ASSERT_TRUE(chr.bindPosture(table, 3));
  EXPECT_EQ(chr.posture.states()[0].joint, 1);

  RecordingPool pool;
  // The attack-object jobs.
  chr.submitPhase2(&pool);
  chr.joinPhase2(&pool);
  chr.submitPhase3(&pool);
  chr.joinPhase3(&pool);
  // The character manager's job runs the same bodies.
  CChrManagerCm manager;
  manager.insertChr(&chr);
  manager.startPhase2(&pool);
  manager.waitPhase2(&pool);
  manager.startPhase3(&pool);
  manager.waitPhase3(&pool);
  manager.removeChr(&chr);

  EXPECT_EQ(chr.bodyRuns[1], 2);
  EXPECT_EQ(chr.bodyRuns[2], 2);
  EXPECT_EQ(chr.position.z, 2.0f);
  EXPECT_EQ(chr.getPrevPosition().z, 1.0f);
  CColCylinder c;
  ASSERT_TRUE(chr.posture.getCylinder(&c, 0));
  EXPECT_EQ(c.base.z, 2.0f);
  EXPECT_EQ(c.base.y, 1.0f);
  ASSERT_TRUE(chr.posture.getPreviousCylinder(&c, 0));
  EXPECT_EQ(c.base.z, 1.0f);
  EXPECT_EQ(chr.posture.states()[0].stage, 2);
  EXPECT_TRUE(chr.isCharacter());
  EXPECT_EQ(chr.getRotation().y, 0.0f);
}

TEST(TestChr, ThePreviewSearchSkipsTheOwnerAndTheOtherFlagGroup) {
  CChrBase* cells[3] = {};
  CTestChr owner(&cells[0], 1u << 16);
  CTestChr near(&cells[1], 2u << 16);
  CTestChr late(&cells[2], 3u << 16);
  near.position = float4{0, 0, 3, 1};
  late.position = float4{0, 0, 2, 1};
  late.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  CChrManagerCm manager;
  manager.insertChr(&owner);
  manager.insertChr(&near);
  manager.insertChr(&late);
  const std::vector<CPreviewTarget> targets = filterChrList(manager, &owner, false);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].position.z, 3.0f);
  EXPECT_EQ(targets[0].posture, nullptr);
  EXPECT_EQ(filterChrList(manager, &owner, true).size(), 1u);

  MOVE_TARGET_DATA flat;
  flat.startPosition = float4{0, 1, 0, 1};
  flat.direction = float4{0, 0, 0.2f, 0};
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, flat, 0.3f, true, false);
  updateTrajectoryPreview(&p, 0.3f, flat, false, 60.0f,
                          CPreviewWorld{[](MOVE_TARGET_DATA& m, float dt) { m.startPosition.z += m.direction.z * dt; },
                                        nullptr, nullptr, targets.data(), static_cast<int32_t>(targets.size())});
  EXPECT_EQ(p.hitKind, 2);
  EXPECT_NEAR(p.landing.z, 2.5f, 0.2f);
  manager.removeChr(&owner);
  manager.removeChr(&near);
  manager.removeChr(&late);
}

} // namespace
