#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
using namespace Platform::Input;

TEST(VirtualInput, FeedsAndSnapshotsEachDevice) {
  VirtualInput input;
  EXPECT_TRUE(input.keyboard().connected);
  input.setKey(Scan::kA, true);
  EXPECT_NE(input.keyboard().keys[Scan::kA], 0);
  input.releaseAllKeys();
  EXPECT_EQ(input.keyboard().keys[Scan::kA], 0);

  input.setMouseButton(3, true);
  input.setMouseButton(8, true); // no such button
  input.setMousePosition(10, 20);
  input.moveCursor(-5, 7);
  input.setMouseWheel(-1.0f);
  MouseSnapshot mouse = input.mouse();
  EXPECT_EQ(mouse.buttons, 0x08);
  EXPECT_EQ(mouse.x, 5);
  EXPECT_EQ(mouse.y, 27);
  EXPECT_FLOAT_EQ(mouse.wheel, -1.0f);

  PadSnapshot pad;
  EXPECT_EQ(pad.leftX, 128); // sticks rest at the centre
  pad.connected = true;
  pad.buttons = kPadTouchPad;
  input.setPad(3, pad);
  input.setPad(4, pad); // ignored
  EXPECT_EQ(input.pad(3).buttons, kPadTouchPad);
  EXPECT_FALSE(input.pad(0).connected);
  EXPECT_FALSE(input.pad(-1).connected);
  EXPECT_FALSE(input.pad(4).connected);
}

TEST(VirtualInput, ScopedInputReplacesTheCurrentBackend) {
  InputSystem* before = current();
  EXPECT_EQ(before, defaultVirtual());
  {
    VirtualInput mine;
    ScopedInput scope(&mine);
    EXPECT_EQ(current(), &mine);
  }
  EXPECT_EQ(current(), before);
}

TEST(RecordedInput, PlaysFramesInOrderAndHoldsTheLast) {
  RecordedInput input;
  EXPECT_FALSE(input.pad(0).connected);
  EXPECT_TRUE(input.keyboard().connected);
  EXPECT_FALSE(input.advance());
  for (uint8_t i = 0; i < 3; ++i) {
    FrameRecord frame;
    frame.keyboard.keys[Scan::kA] = i == 1 ? 0x80 : 0;
    frame.mouse.x = 10 * i;
    frame.pads[1].connected = true;
    frame.pads[1].leftTrigger = i;
    input.append(frame);
  }
  EXPECT_EQ(input.frameIndex(), 0);
  EXPECT_EQ(input.keyboard().keys[Scan::kA], 0);
  ASSERT_TRUE(input.advance());
  EXPECT_EQ(input.keyboard().keys[Scan::kA], 0x80);
  EXPECT_EQ(input.pad(1).leftTrigger, 1);
  input.moveCursor(5, 0); // a program move shifts every later frame too
  EXPECT_EQ(input.mouse().x, 15);
  ASSERT_TRUE(input.advance());
  EXPECT_FALSE(input.advance());
  EXPECT_EQ(input.frameIndex(), 2);
  EXPECT_EQ(input.mouse().x, 25);
  EXPECT_EQ(input.pad(1).leftTrigger, 2);
}

// A reader thread takes snapshots while the feeding thread writes; every
// snapshot shows the pad state whole, never half written.
TEST(VirtualInput, SnapshotsAreWholeUnderConcurrentFeeding) {
  VirtualInput input;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      PadSnapshot pad = input.pad(0);
      if (pad.leftX != pad.rightX)
        torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    PadSnapshot pad;
    pad.leftX = pad.rightX = static_cast<uint8_t>(i);
    input.setPad(0, pad);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}
} // namespace
