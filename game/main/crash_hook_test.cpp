#include "game/main/crash_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/crash.h"
#include "platform/os/os.h"

namespace {

TEST(GameCrashHookTest, NameHashIsFnv1a64) {
  EXPECT_EQ(0xcbf29ce484222325ull, gameCrashNameHash(""));
  EXPECT_EQ(0xaf63dc4c8601ec8cull, gameCrashNameHash("a"));
  EXPECT_EQ(0xceed02c2c47ea49bull, gameCrashNameHash("C:/A/userdata/_u"));
}

std::string hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

TEST(GameCrashHookTest, BaseNameIsTheFolderTextAndTheHashOfItsKeyText) {
  const std::string longUser(kCrashUserSize, 'n'); // cannot be read into 260 characters
  struct Case {
    const char* folder;
    const char* user;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\A\\userdata\\", "u", "C:/A/userdata/ceed02c2c47ea49b"},
      {"C:/A/userdata", "u", "C:/A/userdata/ceed02c2c47ea49b"}, // the trailing '/' is added
      {"/data/", nullptr, "/data/" + hex(gameCrashNameHash("/data/"))},
      {"/data", "", "/data/" + hex(gameCrashNameHash("/data/"))},
      {"/data", longUser.c_str(), "/data/" + hex(gameCrashNameHash("/data/"))},
      {"/data", "u69100", "/data/" + hex(gameCrashNameHash("/data/_u69100"))},
  };
  for (const Case& c : cases) {
    char base[kCrashPathSize];
    ASSERT_TRUE(makeCrashReportBaseName(base, c.folder, c.user)) << c.folder;
    EXPECT_EQ(c.expected, base) << c.folder;
  }
  char withUser[kCrashPathSize];
  char without[kCrashPathSize];
  ASSERT_TRUE(makeCrashReportBaseName(withUser, "/data", "u"));
  ASSERT_TRUE(makeCrashReportBaseName(without, "/data", nullptr));
  EXPECT_STRNE(withUser, without);
  for (const char* none : {static_cast<const char*>(nullptr), ""})
    EXPECT_FALSE(makeCrashReportBaseName(withUser, none, "u"));
}

TEST(GameCrashHookTest, AFolderTooLongForThePathsRefusesRatherThanCuts) {
  int32_t fitted = 0;
  int32_t refused = 0;
  for (size_t length = 200; length <= 600; ++length) {
    const std::string folder = "/" + std::string(length - 1, 'f');
    char base[kCrashPathSize];
    std::memset(base, 'x', sizeof base);
    if (makeCrashReportBaseName(base, folder.c_str(), "user")) {
      ++fitted;
      EXPECT_LE(std::strlen(base) + std::strlen(".dmp"), kCrashPathSize - 1);
      EXPECT_EQ(0u, std::string(base).rfind(folder + "/", 0)) << "cut at " << length;
    } else {
      ++refused;
      EXPECT_STREQ("", base);
      const std::string hash = hex(gameCrashNameHash((folder + "/_user").c_str()));
      EXPECT_GT(length + 1 + hash.size() + std::strlen(".dmp"), kCrashPathSize - 1);
    }
  }
  EXPECT_GT(fitted, 0);
  EXPECT_GT(refused, 0);

  const std::string tooLong = "/" + std::string(300, 'f');
  EXPECT_FALSE(prepareCrashReport(tooLong.c_str(), "u"));
  EXPECT_STREQ("", crashReportBaseName());
  EXPECT_EQ(0, writeGameCrashReport(nullptr));
}

TEST(GameCrashHookTest, InstallingPreparesTheNameFromTheUserFolder) {
  const Radad::CrashHook previous = Radad::crashHook;
  char expected[kCrashPathSize];
  const bool fits = makeCrashReportBaseName(expected, Platform::Os::userDataFolder(), Platform::Os::userName());
  EXPECT_EQ(fits, installGameCrashHook());
  EXPECT_EQ(&writeCrashReportOnce, Radad::crashHook);
  EXPECT_STREQ(fits ? expected : "", crashReportBaseName());
  Radad::crashHook = previous;
}

// A private folder for the reports of one child process.
std::string makeFolder() {
  char folder[] = "/tmp/radad_crash_hook_XXXXXX";
  return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.')
        names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void removeFolder(const std::string& folder) {
  for (const std::string& name : filesIn(folder))
    std::remove((folder + "/" + name).c_str());
  rmdir(folder.c_str());
}

// Read at run time so the compiler cannot see where the store goes.
volatile uintptr_t g_badAddress = 16;
std::atomic<int32_t> g_ready{0};

[[gnu::noinline]] void faultWithTheOthers(int32_t threads) {
  g_ready.fetch_add(1);
  while (g_ready.load() < threads) {
  }
  // An atomic store faults the same way; the thread sanitizer does not take
  // the two threads' faulting stores for a race.
  __atomic_store_n(reinterpret_cast<int*>(g_badAddress), 1, __ATOMIC_RELAXED);
}

class GameCrashHookDeathTest : public ::testing::Test {
protected:
  // The child process runs the test again from the start: it finds the
  // parent's folder in the environment.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* inherited = std::getenv(kFolderVariable)) {
      m_folder = inherited;
      return;
    }
    m_folder = makeFolder();
    ASSERT_FALSE(m_folder.empty());
    setenv(kFolderVariable, m_folder.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(kFolderVariable);
    removeFolder(m_folder);
  }
  static constexpr const char* kFolderVariable = "RADAD_CRASH_HOOK_TEST_FOLDER";
  std::string m_folder;
};

TEST_F(GameCrashHookDeathTest, TwoFaultsOnTwoThreadsGiveOneReport) {
  char base[kCrashPathSize];
  ASSERT_TRUE(makeCrashReportBaseName(base, m_folder.c_str(), "tester"));
  EXPECT_EXIT(
      {
        prepareCrashReport(m_folder.c_str(), "tester");
        Radad::installCrashGuard();
        Radad::crashHook = &writeCrashReportOnce;
        Radad::crashFilter = Radad::crashFilterCallingHook;
        std::thread first(faultWithTheOthers, 2);
        std::thread second(faultWithTheOthers, 2);
        first.join();
        second.join();
      },
      ::testing::ExitedWithCode(255), "Minidump file saved to .*radad_crash_hook_");
  const std::vector<std::string> files = filesIn(m_folder);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(std::string(base) + ".dmp", m_folder + "/" + files[0]);
  const std::string report = readFile(std::string(base) + ".dmp");
  EXPECT_NE(std::string::npos, report.find("Signal 11 (SIGSEGV)"));
  EXPECT_NE(std::string::npos, report.find("Stack:"));
}

TEST_F(GameCrashHookDeathTest, AnUnpreparedFilterWritesNothing) {
  const std::string tooLong = m_folder + "/" + std::string(300, 'f');
  EXPECT_EXIT(
      {
        prepareCrashReport(tooLong.c_str(), "tester");
        Radad::installCrashGuard();
        Radad::crashHook = &writeCrashReportOnce;
        Radad::crashFilter = Radad::crashFilterCallingHook;
        std::raise(SIGABRT);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(filesIn(m_folder).empty());
}

} // namespace
