#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

namespace {

// A private runtime folder, so the lock never meets a running program's.
std::string lockFolder() {
  char pattern[] = "/tmp/radad_lock_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "";
}

} // namespace

TEST(OsSingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  const std::string folder = lockFolder();
  ASSERT_FALSE(folder.empty());
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first instance: takes the lock, says so, holds it until told.
    const int32_t lock = Os::acquireSingleInstanceLock("RADAD_TEST_APP");
    const char state = lock >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &state, 1);
    char go = 0;
    (void)!read(release[0], &go, 1);
    _exit(lock >= 0 ? 0 : 1);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');
  EXPECT_EQ(Os::acquireSingleInstanceLock("RADAD_TEST_APP"), Os::kLockHeldElsewhere);
  // Another name is another program.
  const int32_t other = Os::acquireSingleInstanceLock("RADAD_TEST_OTHER");
  EXPECT_GE(other, 0);
  Os::releaseSingleInstanceLock(other);
  (void)!write(release[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The holder ended: the lock is free again.
  const int32_t again = Os::acquireSingleInstanceLock("RADAD_TEST_APP");
  EXPECT_GE(again, 0);
  Os::releaseSingleInstanceLock(again);

  for (int fd : {ready[0], ready[1], release[0], release[1]}) {
    close(fd);
  }
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  const std::string uid = std::to_string(getuid());
  std::remove((folder + "/RADAD_TEST_APP." + uid + ".lock").c_str());
  std::remove((folder + "/RADAD_TEST_OTHER." + uid + ".lock").c_str());
  rmdir(folder.c_str());
}
