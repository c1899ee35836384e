#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Os = Platform::Os;

namespace {

void collect(const char* text, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(text);
}

TEST(OsDebugOutput, SinkCapturesAndNestedSinksRestoreTheirPredecessor) {
  std::vector<std::string> outer;
  std::vector<std::string> inner;
  {
    Os::ScopedDebugSink outerSink(collect, &outer);
    Os::debugOutput("one\n");
    {
      Os::ScopedDebugSink innerSink(collect, &inner);
      Os::debugOutput("two\n");
    }
    Os::debugOutput("three\n");
    Os::debugOutput(nullptr);
  }
  Os::debugOutput("to stderr, not captured\n");
  EXPECT_EQ(outer, (std::vector<std::string>{"one\n", "three\n"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"two\n"}));
}

TEST(OsDebugOutput, CallsFromManyThreadsReachTheSinkOneAtATime) {
  std::vector<std::string> lines; // not thread-safe on purpose
  Os::ScopedDebugSink sink(collect, &lines);
  constexpr int32_t kThreads = 4;
  constexpr int32_t kLines = 200;
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kThreads; ++i)
    threads.emplace_back([] {
      for (int32_t line = 0; line < kLines; ++line)
        Os::debugOutput("line\n");
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(OsDebugOutput, SinkMayWriteDebugOutputItself) {
  struct Echo {
    std::vector<std::string> seen;
  } echo;
  Os::ScopedDebugSink sink(
      [](const char* text, void* user) {
        auto* state = static_cast<Echo*>(user);
        state->seen.push_back(text);
        if (state->seen.size() == 1)
          Os::debugOutput("echo\n");
      },
      &echo);
  Os::debugOutput("call\n");
  EXPECT_EQ(echo.seen, (std::vector<std::string>{"call\n", "echo\n"}));
}

} // namespace
