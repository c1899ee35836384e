// Runs the executable headless for one frame and checks the memory it takes at
// its peak: the heap areas are reserved at start-up but take memory only where
// they are used, so an empty run stays far below the areas' 3.2 GB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Peak resident memory allowed for an empty run, also with the sanitizers'
// shadow memory of the ci build (about 35 MB there, 11 MB in a release build).
constexpr int64_t kPeakLimitBytes = int64_t{200} << 20;

TEST(ZephalMemory, EmptyRunPeakStaysSmall) {
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer keeps several shadow bytes per byte touched, so its
  // peak says nothing about the run's own memory.
  GTEST_SKIP() << "peak memory is measured without the thread sanitizer";
#endif
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The run keeps its user files in the build tree, not the user's folder.
    setenv("XDG_DATA_HOME", ZEPHAL_USER_DATA, 1);
    // Its single-instance lock too, so a program the developer runs does not refuse it.
    setenv("XDG_RUNTIME_DIR", ZEPHAL_USER_DATA, 1);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      close(quiet);
    }
    execl(ZEPHAL_EXECUTABLE, "zephal", "-hidden", "-frames", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  const int64_t peakBytes = int64_t{usage.ru_maxrss} * 1024; // reported in KB
  EXPECT_LT(peakBytes, kPeakLimitBytes) << "peak resident memory " << (peakBytes >> 20) << " MB";
}

} // namespace
