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

} // namespace
