#include <gtest/gtest.h>

#include "platform/os/os.h"
#include "system/media/effect_manager.h"
#include "system/media/prim_job.h"
#include "system/media/sound.h"

namespace {

TEST(EffectManagerTest, OwnsTheNamedManagerMutex) {
  CEffectManager manager(nullptr);
  EXPECT_TRUE(manager.mutex().isValid());
  // The same name opens the same mutex: held by this thread, so another thread
  // would block; the recursive take here succeeds.
  sysMutex same;
  ASSERT_TRUE(same.create("bmManager"));
  manager.mutex().lock();
  EXPECT_TRUE(same.tryLock());
  same.unlock();
  manager.mutex().unlock();
  same.close();
  manager.closeMutex();
  EXPECT_FALSE(manager.mutex().isValid());
}

TEST(PrimJobTest, CountsFrameStepsAndSceneReleases) {
  CSysPrimJob job;
  EXPECT_TRUE(job.createResources());
  EXPECT_STREQ(job.resourceName(), "Prim Clear");
  job.frameStep();
  job.frameStep();
  job.releaseScene();
  EXPECT_EQ(job.frameSteps(), 2u);
  EXPECT_EQ(job.sceneReleases(), 1u);
}

TEST(SoundTest, PauseFlagsFollowTheirOwnConventionsAndTheSharedVolumeStartsAtOne) {
  CCriAdxPlaybackMng::pauseAll(0);
  EXPECT_TRUE(CCriAdxPlaybackMng::allPaused());
  CCriAdxPlaybackMng::pauseAll(1);
  EXPECT_FALSE(CCriAdxPlaybackMng::allPaused());
  pause3dSound(1);
  EXPECT_TRUE(sound3dPaused());
  pause3dSound(0);
  EXPECT_FALSE(sound3dPaused());
  sysSoundVolumeRecord* record = soundSharedVolume();
  EXPECT_TRUE(soundSharedVolumeExists());
  EXPECT_FLOAT_EQ(record->volume, 1.0f);
  EXPECT_EQ(soundSharedVolume(), record);
}

TEST(SoundEffectPlayer, PlaysStopsAndVoicesAreReadBack) {
  SeLog::reset();
  pause3dSound(0);
  const int32_t slot = playSe(14, 1.0f, 0, 0);
  EXPECT_EQ(slot, 0);
  const int32_t h1 = playSe3d(50, 0x10000u, float4{1.0f, 2.0f, 3.0f, 1.0f}, 0.5f);
  const int32_t h2 = playSe3d(51, 0x10000u, float4{}, 1.0f);
  const int32_t h3 = playSe3d(50, 0x20000u, float4{}, 1.0f);
  EXPECT_GT(h1, 0);
  EXPECT_EQ(h2, h1 + 1);
  EXPECT_EQ(h3, h2 + 1);
  EXPECT_EQ(playSe3d(-1, 0x10000u, float4{}, 1.0f), -1) << "no sound id";
  pause3dSound(1);
  EXPECT_EQ(playSe3d(52, 0x10000u, float4{}, 1.0f), -1) << "3D output paused";
  pause3dSound(0);
  EXPECT_EQ(SeLog::playCount(), 4);
  EXPECT_EQ(SeLog::countOf(50), 2);

  sysSePlay p;
  ASSERT_TRUE(SeLog::play(1, &p));
  EXPECT_EQ(p.id, 50);
  EXPECT_EQ(p.handle, h1);
  EXPECT_EQ(p.positioned, 1);
  EXPECT_FLOAT_EQ(p.position.y, 2.0f);
  EXPECT_FLOAT_EQ(p.volume, 0.5f);

  // Stops match the owner key and the id (-1: any id).
  stopSe(50, 0x10000u, 8);
  ASSERT_TRUE(SeLog::play(1, &p));
  EXPECT_EQ(p.stopped, 1);
  EXPECT_EQ(p.fadeFrames, 8);
  ASSERT_TRUE(SeLog::play(2, &p));
  EXPECT_EQ(p.stopped, 0) << "another id";
  ASSERT_TRUE(SeLog::play(3, &p));
  EXPECT_EQ(p.stopped, 0) << "another owner";
  stopSe(-1, 0x10000u, 0);
  ASSERT_TRUE(SeLog::play(2, &p));
  EXPECT_EQ(p.stopped, 1);
  EXPECT_EQ(SeLog::stopCalls(0x10000u), 2);
  EXPECT_EQ(SeLog::stopCalls(0x20000u), 0);

  EXPECT_EQ(getVoiceSe(8, 6, 0), -1);
  SeLog::setVoice(8, 6, 0, 1234);
  EXPECT_EQ(getVoiceSe(8, 6, 0), 1234);
  EXPECT_EQ(getVoiceSe(8, 6, 1), -1) << "another voice set";
}

TEST(SoundEffectPlayer, TheRingKeepsTheLastSixtyFourPlays) {
  SeLog::reset();
  for (int32_t i = 0; i < kSeSlots + 10; ++i)
    EXPECT_EQ(playSe(i, 1.0f, 0, 0), i % kSeSlots);
  sysSePlay p;
  EXPECT_FALSE(SeLog::play(9, &p)) << "overwritten";
  ASSERT_TRUE(SeLog::play(10, &p));
  EXPECT_EQ(p.id, 10);
  ASSERT_TRUE(SeLog::play(kSeSlots + 9, &p));
  EXPECT_EQ(p.id, kSeSlots + 9);
  EXPECT_FALSE(SeLog::play(kSeSlots + 10, &p));
  EXPECT_FALSE(SeLog::play(-1, &p));
  SeLog::reset();
  EXPECT_EQ(SeLog::playCount(), 0);
}

} // namespace
