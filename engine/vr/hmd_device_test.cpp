#include "engine/vr/hmd_device.h"

#include <gtest/gtest.h>

#include "engine/vr/vr_tracker.h"
#include "engine/world_rendering/world_rendering_state.h"
#include "engine/particle/particle_app_objects.h"
#include "platform/vr/vr.h"

namespace Radad::PVr {
namespace {

TEST(HmdDeviceTest, InitialiseAnswersFalseWithoutARuntime) {
  PHmdDevice device;
  EXPECT_FALSE(device.initialize(1280, 720));
  EXPECT_FALSE(device.isInitialized());
  EXPECT_FALSE(device.update());
}

TEST(HmdDeviceTest, FakeHeadsetGivesItsRefreshKindAndEyeSize) {
  Platform::Vr::FakeHeadset fake({1, 1512, 1680});
  Platform::Vr::ScopedRuntime guard(&fake);
  {
    PHmdDevice device;
    ASSERT_TRUE(device.initialize(1920, 1080));
    EXPECT_EQ(fake.lastWindowWidth(), 1920u);
    EXPECT_EQ(device.m_refreshKind, 1u);
    EXPECT_EQ(device.m_vrWidth, 1512u);
    EXPECT_EQ(device.m_vrHeight, 1680u);
    EXPECT_EQ(device.m_monitorWidth, 1920u);
    EXPECT_EQ(device.m_monitorHeight, 1080u);
    EXPECT_EQ(device.m_displayMode, PHmdDevice::kModeVr);

    // Tracking runs only while a tracker follows the headset.
    EXPECT_FALSE(device.update());
    PVrTracker tracker;
    tracker.m_framePeriodMicroseconds = framePeriodForRefreshKind(device.m_refreshKind);
    tracker.m_headset = &device;
    device.m_vrTracker = &tracker;
    EXPECT_TRUE(device.update());
    EXPECT_EQ(fake.updateCalls(), 1u);
    EXPECT_EQ(tracker.m_framePeriodMicroseconds, 11111u);
    getVrOutput().m_activeDevice = &device;
  }
  // The destroyed device stops the runtime and leaves the output record.
  EXPECT_FALSE(fake.running());
  EXPECT_EQ(getVrOutput().m_activeDevice, nullptr);

  fake.setInitializeFails(true);
  PHmdDevice failing;
  EXPECT_FALSE(failing.initialize(1280, 720));
}

TEST(HmdDeviceTest, FramePeriodPerRefreshKind) {
  EXPECT_EQ(framePeriodForRefreshKind(0), 16666u);
  EXPECT_EQ(framePeriodForRefreshKind(1), 11111u);
  EXPECT_EQ(framePeriodForRefreshKind(2), 8333u);
  EXPECT_EQ(framePeriodForRefreshKind(7), 16666u);
  PVrTracker tracker;
  EXPECT_EQ(tracker.getTrackedDeviceCount(), 0u);
  EXPECT_FALSE(tracker.needsRecalibration());
  EXPECT_FALSE(tracker.shouldShowBrightnessWarning());
  EXPECT_EQ(tracker.m_headset, nullptr);
}

TEST(WorldRenderingStateTest, StereoscopicDefaultsAndRelease) {
  PWorldRendering::PWorldRenderingState state;
  EXPECT_EQ(state.m_stereoscopic.m_screenWidth, 0.0f);
  EXPECT_EQ(state.m_stereoscopic.m_worldScale, 1.0f);
  EXPECT_EQ(state.m_stereoscopic.m_eyeSeparation, 6.4f);
  EXPECT_EQ(state.m_stereoscopic.m_televisionDiagonal, 50.0f);
  EXPECT_EQ(state.m_stereoscopic.m_convergence, 4.0f);
  EXPECT_FALSE(state.m_stereoscopic.m_screenWidthComputed);
  PWorldRendering::PStereoscopicSupport changed;
  changed.m_eyeSeparation = 7.0f;
  state.setStereoscopic(changed);
  state.release();
  state.release();
  EXPECT_EQ(state.bufferCount(), 0u);
  EXPECT_EQ(state.m_stereoscopic.m_eyeSeparation, 7.0f);  // release keeps the parameters
  PParticle::PParticleAppObject objects[PParticle::kParticleAppObjectCount];
  EXPECT_EQ(sizeof(objects), 576u);
}

} // namespace
} // namespace Radad::PVr
