#include "engine/core/tty.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace Radad {
namespace {

class RecordingSink : public PTTYCallback {
public:
  int32_t print(uint32_t level, const char* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_levels.push_back(level);
    m_texts.emplace_back(text);
    return 42;
  }
  bool isLevelEnabled(uint32_t level) override { return level != m_rejected; }

  uint32_t m_rejected = 99;
  std::mutex m_lock;
  std::vector<uint32_t> m_levels;
  std::vector<std::string> m_texts;
};

TEST(TtyPrintfTest, InstalledSinkReceivesFormattedTextAndItsDestructionRestoresTheDefault) {
  {
    RecordingSink sink;
    ttySetCallback(&sink);
    EXPECT_EQ(&sink, ttyGetCallback());
    EXPECT_EQ(42, ttyPrintf(1, "Class '%s' #%d\n", "PNode", 7));
    ASSERT_EQ(1u, sink.m_texts.size());
    EXPECT_EQ(1u, sink.m_levels[0]);
    EXPECT_EQ("Class 'PNode' #7\n", sink.m_texts[0]);
  }
  EXPECT_EQ(ttyDefaultCallback(), ttyGetCallback());
  ttySetCallback(nullptr);
  EXPECT_EQ(ttyDefaultCallback(), ttyGetCallback());
}

TEST(TtyPrintfTest, RejectedLevelIsNotPrinted) {
  RecordingSink sink;
  sink.m_rejected = 0;
  ttySetCallback(&sink);
  EXPECT_EQ(0, ttyPrintf(0, "progress %d\n", 1));
  EXPECT_EQ(42, ttyPrintf(3, "failure\n"));
  ASSERT_EQ(1u, sink.m_texts.size());
  EXPECT_EQ(3u, sink.m_levels[0]);
}

TEST(TtyPrintfTest, LongMessageIsCutTo16383Characters) {
  RecordingSink sink;
  ttySetCallback(&sink);
  const std::string longText(20000, 'x');
  ttyPrintf(1, "%s", longText.c_str());
  ttyPrintf(1, "%s", std::string(16383, 'y').c_str());
  ASSERT_EQ(2u, sink.m_texts.size());
  EXPECT_EQ(std::string(16383, 'x'), sink.m_texts[0]);
  EXPECT_EQ(std::string(16383, 'y'), sink.m_texts[1]);
}

// Every thread formats into its own buffer: concurrent messages never mix.
TEST(TtyPrintfTest, ConcurrentMessagesStayIntact) {
  RecordingSink sink;
  ttySetCallback(&sink);
  const std::string a(3000, 'a');
  const std::string b(3000, 'b');
  constexpr int kMessages = 300;
  std::thread first([&] {
    for (int i = 0; i < kMessages; ++i)
      ttyPrintf(1, "%s", a.c_str());
  });
  std::thread second([&] {
    for (int i = 0; i < kMessages; ++i)
      ttyPrintf(1, "%s", b.c_str());
  });
  first.join();
  second.join();
  ASSERT_EQ(2u * kMessages, sink.m_texts.size());
  for (const std::string& text : sink.m_texts)
    ASSERT_TRUE(text == a || text == b);
}

TEST(TtyPrintfTest, DefaultSinkWritesEveryLevelToTheDebugOutput) {
  std::string captured;
  Platform::Os::ScopedDebugSink capture(
      [](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &captured);
  PTTYCallback* sink = ttyDefaultCallback();
  ASSERT_EQ(sink, ttyGetCallback());
  for (uint32_t level = 0; level <= 4; ++level)
    EXPECT_TRUE(sink->isLevelEnabled(level));
  ttyPrintf(0, "Precomputing textures.\n");
  ttyPrintf(3, "App failed during initApplication with error: \"%s\" (%d)\n", "boom", 3);
  // Level 4 breaks only into an attached debugger; none is attached here.
  if (!Platform::Os::debuggerAttached())
    ttyPrintf(4, "fatal\n");
  EXPECT_EQ(std::string("Precomputing textures.\nApp failed during initApplication with error: \"boom\" (3)\n") +
                (Platform::Os::debuggerAttached() ? "" : "fatal\n"),
            captured);
}

} // namespace
} // namespace Radad
