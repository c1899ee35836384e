#include "platform/window/messages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"

namespace Platform::Window {
namespace {

std::vector<std::string> g_seen;

int64_t recordingProc(WindowHandle, uint32_t message, uint64_t wParam, int64_t) {
  g_seen.push_back(std::to_string(message) + ":" + std::to_string(wParam));
  return static_cast<int64_t>(message);
}

class MessagesTest : public ::testing::Test {
protected:
  MessagesTest() {
    resetMessages();
    g_seen.clear();
    registerClass("TestClass", recordingProc);
  }
  ~MessagesTest() override { resetMessages(); }
};

TEST_F(MessagesTest, WindowsGetCreateAndDestroyAndClassesRegisterOnce) {
  EXPECT_FALSE(registerClass("TestClass", recordingProc));
  EXPECT_EQ(createWindow("Unknown", "", 0, 10, 10, 0, nullptr), 0u);
  const WindowHandle window = createWindow("TestClass", "title", 0, 320, 200, 0, nullptr);
  ASSERT_NE(window, 0u);
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(clientRect(window, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_TRUE(destroyWindow(window));
  EXPECT_FALSE(windowExists(window));
  EXPECT_FALSE(destroyWindow(window));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"1:0", "2:0"}));
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderFromEveryThread) {
  const WindowHandle window = createWindow("TestClass", "", 0, 1, 1, 0, nullptr);
  g_seen.clear();
  std::vector<std::thread> posters;
  for (uint64_t t = 0; t < 4; ++t) {
    posters.emplace_back([window, t] {
      for (uint64_t i = 0; i < 100; ++i) {
        postMessage(window, WM_NULL, t * 1000 + i, 0);
      }
    });
  }
  for (std::thread& poster : posters) {
    poster.join();
  }
  Message message;
  uint64_t last[4] = {0, 0, 0, 0};
  bool first[4] = {true, true, true, true};
  int32_t count = 0;
  while (peekMessage(&message, true)) {
    const uint64_t thread = message.wParam / 1000;
    const uint64_t index = message.wParam % 1000;
    // Each thread's messages keep their order.
    EXPECT_TRUE(first[thread] || index > last[thread]);
    first[thread] = false;
    last[thread] = index;
    ++count;
  }
  EXPECT_EQ(count, 400);
}

TEST_F(MessagesTest, PeekWithoutRemovingAndDispatch) {
  const WindowHandle window = createWindow("TestClass", "", 0, 1, 1, 0, nullptr);
  g_seen.clear();
  postMessage(window, WM_CLOSE, 5, 0);
  postQuitMessage(3);
  Message message;
  ASSERT_TRUE(peekMessage(&message, false));
  ASSERT_TRUE(peekMessage(&message, true));
  EXPECT_EQ(message.message, WM_CLOSE);
  translateMessage(message);
  EXPECT_EQ(dispatchMessage(message), static_cast<int64_t>(WM_CLOSE));
  ASSERT_TRUE(peekMessage(&message, true));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_EQ(dispatchMessage(message), 0); // a thread message reaches no window
  EXPECT_FALSE(peekMessage(&message, true));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"16:5"}));
  EXPECT_EQ(translateCount(), 1u);
}

TEST_F(MessagesTest, RegisteredMessagesHaveFixedIds) {
  const uint32_t host = registerWindowMessage("RADADMSG_HOSTHWND");
  const uint32_t send = registerWindowMessage("RADADMSG_SENDHWND");
  EXPECT_GE(host, kFirstRegisteredMessage);
  EXPECT_NE(host, send);
  EXPECT_EQ(registerWindowMessage("RADADMSG_HOSTHWND"), host);
}

TEST_F(MessagesTest, TerminationSignalPostsCloseThenNull) {
  const WindowHandle window = createWindow("TestClass", "", 0, 1, 1, 0, nullptr);
  installCloseSignals();
  std::raise(SIGINT);
  Message message;
  ASSERT_TRUE(peekMessage(&message, true));
  EXPECT_EQ(message.window, window);
  EXPECT_EQ(message.message, WM_CLOSE);
  ASSERT_TRUE(peekMessage(&message, true));
  EXPECT_EQ(message.message, WM_NULL);
  EXPECT_FALSE(peekMessage(&message, true));
}

} // namespace
} // namespace Platform::Window
