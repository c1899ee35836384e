#include "platform/store/store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Platform::Store {
namespace {

struct Seen {
  HeadlessStore* store = nullptr;
  std::vector<int32_t> ids;
  std::vector<TextInputDismissed> dismissals;
  bool postAgain = false;
};

void record(void* context, int32_t callbackId, const void* data) {
  auto* seen = static_cast<Seen*>(context);
  seen->ids.push_back(callbackId);
  if (data != nullptr) {
    seen->dismissals.push_back(*static_cast<const TextInputDismissed*>(data));
  }
  if (seen->postAgain) {
    seen->postAgain = false;
    seen->store->postEvent(callbackId);
  }
}

TEST(HeadlessStoreTest, StartsUnlessToldToFail) {
  HeadlessStore store;
  store.setStartFails(true);
  EXPECT_FALSE(store.start());
  EXPECT_FALSE(store.started());
  store.setStartFails(false);
  EXPECT_TRUE(store.start());
  EXPECT_FALSE(store.overlayShown());
}

TEST(HeadlessStoreTest, CallbacksRunInQueueOrderOnlyWhenPumped) {
  HeadlessStore store;
  Seen seen;
  seen.store = &store;
  ASSERT_TRUE(store.registerCallback(kCallbackOverlayActivated, record, &seen));
  ASSERT_TRUE(store.registerCallback(kCallbackServersConnected, record, &seen));
  store.postEvent(kCallbackServersConnected);
  store.postEvent(kCallbackOverlayActivated);
  store.postEvent(kCallbackLobbyJoinRequested); // nobody listens
  EXPECT_TRUE(seen.ids.empty());

  // An event a handler posts waits for the next pump.
  seen.postAgain = true;
  store.runCallbacks();
  EXPECT_EQ(seen.ids, (std::vector<int32_t>{kCallbackServersConnected, kCallbackOverlayActivated}));
  EXPECT_EQ(store.queuedEvents(), 1u);
  store.runCallbacks();
  EXPECT_EQ(seen.ids.size(), 3u);
  EXPECT_EQ(store.queuedEvents(), 0u);

  store.unregisterCallback(kCallbackServersConnected, record, &seen);
  store.postEvent(kCallbackServersConnected);
  store.runCallbacks();
  EXPECT_EQ(seen.ids.size(), 3u);
}

TEST(HeadlessStoreTest, QueueIsBounded) {
  HeadlessStore store;
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(store.postEvent(kCallbackServersConnected));
  }
  EXPECT_FALSE(store.postEvent(kCallbackServersConnected));
}

TEST(HeadlessStoreTest, TextInputOpensOnceAndEndsByCompleteOrDismiss) {
  HeadlessStore store;
  Seen seen;
  store.registerCallback(kCallbackTextInputDismissed, record, &seen);
  EXPECT_FALSE(store.showGamepadTextInput(false, false, "name", 8, "")); // not started
  ASSERT_TRUE(store.start());
  EXPECT_FALSE(store.completeTextInput("x")); // nothing open
  ASSERT_TRUE(store.showGamepadTextInput(true, false, "Your name", 5, "ab"));
  EXPECT_FALSE(store.showGamepadTextInput(false, false, "again", 5, ""));
  EXPECT_TRUE(store.textInputPassword());
  EXPECT_STREQ(store.textInputDescription(), "Your name");
  EXPECT_STREQ(store.textInputExisting(), "ab");

  // The entry is cut to the maximum length.
  ASSERT_TRUE(store.completeTextInput("abcdefgh"));
  EXPECT_FALSE(store.textInputShowing());
  store.runCallbacks();
  ASSERT_EQ(seen.dismissals.size(), 1u);
  EXPECT_TRUE(seen.dismissals[0].submitted);
  EXPECT_EQ(seen.dismissals[0].submittedLength, 5u);
  char text[16];
  ASSERT_TRUE(store.enteredText(text, sizeof text));
  EXPECT_STREQ(text, "abcde");
  char small[3];
  ASSERT_TRUE(store.enteredText(small, sizeof small));
  EXPECT_STREQ(small, "ab");

  ASSERT_TRUE(store.showGamepadTextInput(false, true, "note", 100, nullptr));
  ASSERT_TRUE(store.dismissTextInput());
  store.runCallbacks();
  ASSERT_EQ(seen.dismissals.size(), 2u);
  EXPECT_FALSE(seen.dismissals[1].submitted);
}

} // namespace
} // namespace Platform::Store
