#include "engine/render/event.h"

#include <gtest/gtest.h>

#include "engine/render/data_block.h"
#include "platform/os/os.h"

namespace Radad {
namespace {

TEST(PEventTest, FlagsChooseResetModeAndInitialState) {
  // Manual reset, starts set: stays set across waits until reset.
  PEvent manual;
  ASSERT_EQ(kResultOk, PEvent::create(manual, PEvent::kInitiallySet));
  EXPECT_TRUE(manual.m_created);
  EXPECT_EQ(Platform::Os::WaitResult::Signaled, Platform::Os::waitEvent(manual.m_handle, 0));
  EXPECT_EQ(Platform::Os::WaitResult::Signaled, Platform::Os::waitEvent(manual.m_handle, 0));
  EXPECT_TRUE(manual.reset());
  EXPECT_EQ(Platform::Os::WaitResult::Timeout, Platform::Os::waitEvent(manual.m_handle, 0));
  manual.close();
  EXPECT_FALSE(manual.m_created);

  // Auto-reset, starts clear: one set lets exactly one wait through.
  PEvent automatic;
  ASSERT_EQ(kResultOk, PEvent::create(automatic, PEvent::kAutoReset));
  EXPECT_EQ(Platform::Os::WaitResult::Timeout, Platform::Os::waitEvent(automatic.m_handle, 0));
  EXPECT_TRUE(automatic.set());
  automatic.wait();
  EXPECT_EQ(Platform::Os::WaitResult::Timeout, Platform::Os::waitEvent(automatic.m_handle, 0));
  automatic.close();
}

TEST(PEventTest, FailedCreationGives9AndSetsCreated) {
  Platform::Os::injectFault(Platform::Os::Fault::EventCreate, 1);
  PEvent event;
  EXPECT_EQ(kResultFailed, PEvent::create(event, PEvent::kAutoReset));
  EXPECT_TRUE(event.m_created);
  EXPECT_EQ(nullptr, event.m_handle);
  EXPECT_FALSE(event.set());
  event.wait(); // no event: returns at once
  event.close();
  EXPECT_FALSE(event.m_created);
  Platform::Os::clearFaults();
}

TEST(PDataBlockTest, NoBufferIsInFlightWithoutARenderer) {
  PGeometry::PDataBlock block;
  ASSERT_NE(nullptr, block.getBufferInFlightCount(0));
  EXPECT_EQ(0, *block.getBufferInFlightCount(0));
  EXPECT_EQ(0, *block.getBufferInFlightCount(2));
}

} // namespace
} // namespace Radad
