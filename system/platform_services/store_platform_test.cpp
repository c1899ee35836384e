#include "system/platform_services/store_platform.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/store/store.h"

namespace {

class StorePlatformTest : public ::testing::Test {
protected:
  void SetUp() override {
    platformTextInputRequest = PlatformTextInputRequest{};
    platformTextInputState = PlatformTextInputState{};
    platformTextInputOpen.store(0);
  }
  void TearDown() override { stopStorePlatform(); }

  void request(int32_t maxLength, const char* description, const char* existing) {
    platformTextInputRequest.maxLength = maxLength;
    std::strcpy(platformTextInputRequest.text + kTextInputDescriptionOffset, description);
    std::strcpy(platformTextInputRequest.text + kTextInputExistingOffset, existing);
  }

  Platform::Store::HeadlessStore store;
  Platform::Store::ScopedStore guard{&store};
};

TEST_F(StorePlatformTest, StartFailsWhenTheClientCannotStart) {
  store.setStartFails(true);
  EXPECT_FALSE(startStorePlatform());
  store.setStartFails(false);
  EXPECT_TRUE(startStorePlatform());
  EXPECT_FALSE(platformOverlayShown());
  store.setOverlayShown(true);
  EXPECT_TRUE(platformOverlayShown());
}

TEST_F(StorePlatformTest, SubmittedTextArrivesThroughTheCallbackPump) {
  ASSERT_TRUE(startStorePlatform());
  int target = 0;
  request(8, "Name", "Old");
  platformTextInputRequest.inputMode = 1;
  platformTextInputRequest.completionTarget = &target;
  ASSERT_TRUE(platformShowGamepadTextInput(platformTextInputRequest));
  EXPECT_EQ(platformTextInputState.open, 1);
  EXPECT_EQ(platformTextInputOpen.load(), 1);
  EXPECT_EQ(platformTextInputState.completionTarget, &target);
  EXPECT_TRUE(store.textInputPassword());
  EXPECT_STREQ(store.textInputDescription(), "Name");
  EXPECT_STREQ(store.textInputExisting(), "Old");

  ASSERT_TRUE(store.completeTextInput("Rowan"));
  EXPECT_EQ(platformTextInputState.open, 1); // nothing happens before the pump
  storeRunCallbacks();
  EXPECT_EQ(platformTextInputState.open, 0);
  EXPECT_EQ(platformTextInputOpen.load(), 0);
  EXPECT_STREQ(platformTextInputState.result, "Rowan");
  EXPECT_EQ(platformTextInputState.resultLength, 5u);
  EXPECT_EQ(platformTextInputState.submitted, 1u);
}

TEST_F(StorePlatformTest, DismissalClearsTheOpenFlagWithoutText) {
  ASSERT_TRUE(startStorePlatform());
  request(8, "Name", "");
  ASSERT_TRUE(platformShowGamepadTextInput(platformTextInputRequest));
  ASSERT_TRUE(store.dismissTextInput());
  storeRunCallbacks();
  EXPECT_EQ(platformTextInputState.open, 0);
  EXPECT_EQ(platformTextInputOpen.load(), 0);
  EXPECT_EQ(platformTextInputState.resultLength, 0u);
  EXPECT_EQ(platformTextInputState.submitted, 0u);
}

TEST_F(StorePlatformTest, NoRequestOrUnterminatedTextsAreHandledSafely) {
  ASSERT_TRUE(startStorePlatform());
  EXPECT_FALSE(platformShowGamepadTextInput(platformTextInputRequest)); // maximum length 0
  // Texts that fill their windows without a terminator are cut, never overrun.
  platformTextInputRequest.maxLength = 600;
  std::memset(platformTextInputRequest.text, 'x', sizeof platformTextInputRequest.text);
  ASSERT_TRUE(platformShowGamepadTextInput(platformTextInputRequest));
  EXPECT_EQ(std::strlen(store.textInputDescription()), 255u);
  EXPECT_EQ(std::strlen(store.textInputExisting()), 255u);
}

} // namespace
