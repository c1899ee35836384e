#include "engine/core/crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/thread.h"
#include "engine/core/tty.h"
#include "platform/crash/crash_guard.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A report path unique to this test process. A death-test child runs the test
// body again in a new process: it inherits the parent's path via the environment.
std::string tempPath(const char* stem) {
  const std::string variable = std::string("RADAD_TEST_") + stem;
  if (const char* inherited = std::getenv(variable.c_str()))
    return inherited;
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "_" + std::to_string(getpid()) + ".dmp";
  std::remove(path.c_str());
  setenv(variable.c_str(), path.c_str(), 1);
  return path;
}

class RecordingSink : public Radad::PTTYCallback {
public:
  int32_t print(uint32_t level, const char* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(std::to_string(level) + ":" + text);
    return 0;
  }
  std::string all() {
    std::string joined;
    for (const std::string& line : m_lines)
      joined += line;
    return joined;
  }
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

} // namespace

// Named without mangling so the trace can be checked by name.
extern "C" [[gnu::noinline]] int32_t radadCrashTestReportFromHere(const char* path) {
  const int32_t result = Radad::writeCrashReport(nullptr, path);
  asm volatile("" ::: "memory"); // keeps this frame: no tail call
  return result;
}

extern "C" [[gnu::noinline]] int32_t radadCrashTestCapture(uint64_t* frames) {
  const int32_t count = Radad::captureStackTrace(frames, nullptr);
  asm volatile("" ::: "memory");
  return count;
}

namespace Radad {
namespace {

TEST(CrashTest, InitialHookAndFilterPassTheCrashOn) {
  ASSERT_NE(nullptr, crashHook);
  EXPECT_EQ(0, crashHook(nullptr));
  ASSERT_NE(nullptr, crashFilter);
  EXPECT_EQ(0, crashFilter(nullptr));
}

TEST(CrashTest, CaptureWithoutContextTracesTheCallingThreadAndZeroesTheRest) {
  uint64_t frames[64];
  std::fill(std::begin(frames), std::end(frames), ~0ull);
  const int32_t count = radadCrashTestCapture(frames);
  ASSERT_GT(count, 1);
  ASSERT_LE(count, 64);
  bool found = false;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = Platform::Crash::symbolName(frames[i]);
    if (name && std::string(name) == "radadCrashTestCapture")
      found = true;
  }
  EXPECT_TRUE(found);
  for (int32_t i = count; i < 64; ++i)
    EXPECT_EQ(0u, frames[i]);
}

TEST(CrashTest, ReportWithoutExceptionInformationTracesTheCallingThread) {
  RecordingSink sink;
  ttySetCallback(&sink);
  const std::string path = tempPath("radad_crash_report");
  EXPECT_EQ(1, radadCrashTestReportFromHere(path.c_str()));
  ttySetCallback(nullptr);

  const std::string printed = sink.all();
  for (const std::string& line : sink.m_lines)
    EXPECT_EQ('2', line[0]) << line;
  EXPECT_NE(std::string::npos, printed.find("radadCrashTestReportFromHere - Unknown location\n"));
  EXPECT_NE(std::string::npos, printed.find("Minidump file saved to " + path + "\n"));

  const std::string report = readFile(path);
  EXPECT_NE(std::string::npos, report.find("No exception information"));
  EXPECT_NE(std::string::npos, report.find("radadCrashTestReportFromHere"));
  EXPECT_NE(std::string::npos, report.find("Memory map:"));
  std::remove(path.c_str());
}

TEST(CrashTest, UncreatableReportFileGivesNoMinidumpMessage) {
  RecordingSink sink;
  ttySetCallback(&sink);
  EXPECT_EQ(1, writeCrashReport(nullptr, "/nonexistent-folder/radad/crash.dmp"));
  ttySetCallback(nullptr);
  EXPECT_FALSE(sink.m_lines.empty()); // the trace is printed all the same
  EXPECT_EQ(std::string::npos, sink.all().find("Minidump file saved to"));
}

// ---------------------------------------------------------------- the guard, in child processes

std::string g_deathReportPath;

int32_t writeReportAndHandle(const CrashInfo* info) {
  writeCrashReport(info, g_deathReportPath.c_str());
  return 1;
}

int32_t passOn(const CrashInfo*) {
  return 0;
}

// An address in the unmapped first page, read at run time so the compiler
// cannot see where the store goes (not null itself: UBSan would stop first).
volatile uintptr_t g_badAddress = 16;

[[gnu::noinline]] void storeToBadAddress() {
  *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

uint32_t crashingThread(void*) {
  storeToBadAddress();
  return 0;
}

class CrashGuardDeathTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashGuardDeathTest, HandledAbortWritesTheReportAndEndsTheProcess) {
  g_deathReportPath = tempPath("radad_crash_abort");
  EXPECT_EXIT(
      {
        installCrashGuard();
        crashFilter = &crashFilterCallingHook;
        crashHook = &writeReportAndHandle;
        std::raise(SIGABRT);
      },
      ::testing::ExitedWithCode(255), "Minidump file saved to .*radad_crash_abort");
  const std::string report = readFile(g_deathReportPath);
  EXPECT_NE(std::string::npos, report.find("Signal 6 (SIGABRT)"));
  EXPECT_NE(std::string::npos, report.find("Stack:\n  #0 0x"));
  std::remove(g_deathReportPath.c_str());
}

TEST_F(CrashGuardDeathTest, BadStoreOnAnEngineThreadIsReported) {
  g_deathReportPath = tempPath("radad_crash_segv");
  EXPECT_EXIT(
      {
        installCrashGuard();
        crashFilter = &crashFilterCallingHook;
        crashHook = &writeReportAndHandle;
        PThread thread;
        PThreadCreateParams params;
        params.entry = &crashingThread;
        PThread::create(thread, params);
        thread.wait();
      },
      ::testing::ExitedWithCode(255), "Minidump file saved to .*radad_crash_segv");
  const std::string report = readFile(g_deathReportPath);
  EXPECT_NE(std::string::npos, report.find("Signal 11 (SIGSEGV)"));
  EXPECT_NE(std::string::npos, report.find("address 0x0000000000000010"));
  std::remove(g_deathReportPath.c_str());
}

TEST_F(CrashGuardDeathTest, DefaultFilterLeavesTheCrashToTheSystemEvenWithAHookThatHandles) {
  EXPECT_EXIT(
      {
        installCrashGuard();
        crashHook = &writeReportAndHandle;
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(CrashGuardDeathTest, HookReturningZeroLetsTheSignalEndTheProcess) {
  EXPECT_EXIT(
      {
        installCrashGuard();
        crashFilter = &crashFilterCallingHook;
        crashHook = &passOn;
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

} // namespace
} // namespace Radad
