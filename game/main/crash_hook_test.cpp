#include "game/main/crash_hook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/tty.h"
#include "platform/os/os.h"

namespace {

TEST(GameCrashHookTest, NameHashIsFnv1a64) {
  EXPECT_EQ(0xcbf29ce484222325ull, gameCrashNameHash(""));
  EXPECT_EQ(0xaf63dc4c8601ec8cull, gameCrashNameHash("a"));
  EXPECT_EQ(0x4a6f79f660e913d2ull, gameCrashNameHash("/home/tester/.local/share/zephal_tester"));
}

TEST(GameCrashHookTest, BasePathJoinsFolderAndUserBeforeHashing) {
  struct Case {
    const char* folder;
    const char* user;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/tester/.local/share/zephal", "tester", "/home/tester/.local/share/zephal/4a6f79f660e913d2"},
      {"/data", nullptr, "/data/2e61291ce2d9239e"},   // no user name: the folder alone
      {"/data", "u69100", "/data/7ea3239953a66a"},    // no leading zeros
  };
  for (const Case& c : cases) {
    char path[256];
    ASSERT_TRUE(gameCrashBasePath(path, sizeof(path), c.folder, c.user));
    EXPECT_STREQ(c.expected, path);
  }
  char tiny[8];
  EXPECT_FALSE(gameCrashBasePath(tiny, sizeof(tiny), "/data", "u"));
}

class QuietSink : public Radad::PTTYCallback {
public:
  int32_t print(uint32_t, const char*) override { return 0; }
};

TEST(GameCrashHookTest, WritesTheReportOncePerProcessAndAlwaysReturnsOne) {
  // A private data folder for this process.
  char folder[] = "/tmp/radad_crash_hook_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  setenv("XDG_DATA_HOME", folder, 1);
  const std::string dataFolder = Platform::Os::userDataFolder();
  if (dataFolder.rfind(folder, 0) != 0)
    GTEST_SKIP() << "the data folder was fixed before this test";

  char base[4352];
  ASSERT_TRUE(gameCrashBasePath(base, sizeof(base), dataFolder.c_str(), Platform::Os::userName()));
  const std::string report = std::string(base) + ".dmp";

  QuietSink sink;
  Radad::ttySetCallback(&sink);
  EXPECT_EQ(1, gameCrashHook(nullptr));
  struct stat info{};
  ASSERT_EQ(0, stat(report.c_str(), &info));
  EXPECT_GT(info.st_size, 0);
  std::remove(report.c_str());

  EXPECT_EQ(1, gameCrashHook(nullptr));
  EXPECT_NE(0, stat(report.c_str(), &info)); // not written again
  Radad::ttySetCallback(nullptr);
  rmdir(dataFolder.c_str());
  rmdir(folder);
}

} // namespace
