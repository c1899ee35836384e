#include "engine/core/thread.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/os.h"

namespace Radad {
namespace {

struct Seen {
  std::string name;
  void* argument = nullptr;
};

uint32_t recordName(void* argument) {
  Seen* seen = static_cast<Seen*>(argument);
  seen->name = Platform::Os::threadName(Platform::Os::currentThreadId());
  seen->argument = argument;
  return 77;
}

class PThreadTest : public ::testing::Test {
protected:
  void TearDown() override { Platform::Os::clearFaults(); }
};

TEST_F(PThreadTest, RunsEntryWithArgumentAndNamesThread) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {{nullptr, "RadadEngineThread"}, {"FileLoadThread", "FileLoadThread"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Seen seen;
    PThread thread;
    PThreadCreateParams params;
    params.entry = &recordName;
    params.argument = &seen;
    params.priorityClass = 2;
    params.name = c.name;
    ASSERT_EQ(kResultOk, PThread::create(thread, params));
    EXPECT_EQ(&recordName, thread.m_entry);
    EXPECT_EQ(&seen, thread.m_argument);
    ASSERT_TRUE(thread.wait());
    EXPECT_EQ(77u, thread.exitCode());
    thread.join();
    EXPECT_EQ(nullptr, thread.m_handle);
    EXPECT_EQ(c.expected, seen.name);
    EXPECT_EQ(&seen, seen.argument);
  }
}

TEST_F(PThreadTest, CreationFailureGives9AndNoHandle) {
  Platform::Os::injectFault(Platform::Os::Fault::ThreadCreate, 1);
  Seen seen;
  PThread thread;
  PThreadCreateParams params;
  params.entry = &recordName;
  params.argument = &seen;
  EXPECT_EQ(kResultFailed, PThread::create(thread, params));
  EXPECT_EQ(nullptr, thread.m_handle);
  EXPECT_FALSE(thread.wait(0));
  thread.join(); // nothing to wait for
}

} // namespace
} // namespace Radad
