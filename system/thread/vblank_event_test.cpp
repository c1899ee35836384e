#include "system/thread/vblank_event.h"

#include <gtest/gtest.h>

namespace {

uint64_t g_flipSum = 0;

void onFlip(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  g_flipSum += a + b + c + d;
}

class CVblankEventTest : public ::testing::Test {
protected:
  ~CVblankEventTest() override {
    for (int i = 0; i < CVblankEvent::kCallbackCount; ++i) {
      CVblankEvent::removeFlipCallback(i);
      CVblankEvent::removeVblankCallback(i);
    }
    CVblankEvent::setVblankForwarders(nullptr, nullptr);
  }
};

TEST_F(CVblankEventTest, FlipTableHoldsEightEntries) {
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(i, CVblankEvent::addFlipCallback());
  EXPECT_EQ(-1, CVblankEvent::addFlipCallback());
  EXPECT_STREQ("main flip cb", CVblankEvent::flipCallback(5).name);
  EXPECT_EQ(0u, CVblankEvent::flipCallback(5).user);

  EXPECT_EQ(-1, CVblankEvent::removeFlipCallback(8));
  EXPECT_EQ(-1, CVblankEvent::removeFlipCallback(-1));
  EXPECT_EQ(0, CVblankEvent::removeFlipCallback(3));
  EXPECT_EQ(nullptr, CVblankEvent::flipCallback(3).function);
  EXPECT_STREQ("", CVblankEvent::flipCallback(3).name);
  EXPECT_EQ(0, CVblankEvent::removeFlipCallback(3)); // free entry: still 0
  EXPECT_EQ(3, CVblankEvent::addFlipCallback());     // the first free entry is reused
}

TEST_F(CVblankEventTest, VblankTableAndForwarders) {
  EXPECT_EQ(0, CVblankEvent::addVblankCallback());
  const CVblankEvent::VblankCallback& entry = CVblankEvent::vblankCallback(0);
  EXPECT_STREQ("main vblank cb", entry.name);
  EXPECT_EQ(0, entry.parameter);
  ASSERT_NE(nullptr, entry.function);
  entry.function(1, 2, 3, 4); // no hook installed: nothing happens

  EXPECT_EQ(0, CVblankEvent::addFlipCallback());
  g_flipSum = 0;
  CVblankEvent::setVblankForwarders(&onFlip, nullptr);
  CVblankEvent::flipCallback(0).function(1, 2, 3, 4);
  EXPECT_EQ(10u, g_flipSum);
  EXPECT_EQ(0, CVblankEvent::removeVblankCallback(0));
  EXPECT_EQ(-1, CVblankEvent::removeVblankCallback(8));
}

TEST_F(CVblankEventTest, ThreadStartsAndStops) {
  CVblankEvent vblank;
  ASSERT_TRUE(vblank.start());
  EXPECT_STREQ("VblankThread", vblank.name());
  vblank.stop();
  EXPECT_TRUE(vblank.isFinished());
  EXPECT_FALSE(vblank.isStarted());
}

} // namespace
