#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Os = Platform::Os;

namespace {

// Removes the folders the test made when the process ends: the folder is worked
// out once per process, so repeated runs of the test must find it still there.
struct FolderCleanup {
  std::string folder;
  std::string nested;
  std::string base;
  ~FolderCleanup() {
    ::rmdir(folder.c_str());
    ::rmdir(nested.c_str());
    ::rmdir(base.c_str());
  }
};

// The only test in this program that asks for the folder.
TEST(OsProcess, UserDataFolderIsMadeUnderXdgDataHome) {
  static FolderCleanup cleanup;
  cleanup.base = "/tmp/os_test_data_" + std::to_string(::getpid());
  cleanup.nested = cleanup.base + "/nested";
  cleanup.folder = cleanup.nested + "/zephal";
  ::setenv("XDG_DATA_HOME", cleanup.nested.c_str(), 1);
  const char* folder = Os::userDataFolder();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(std::string(folder), cleanup.folder);
  struct stat info{};
  EXPECT_EQ(::stat(folder, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(Os::userDataFolder(), folder);
}

} // namespace
