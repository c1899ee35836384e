// Runs the executable twice for one user: the second start exits with status
// 255 at once, and the first ends cleanly (status 0) on SIGTERM after the full
// shutdown.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts the program with one argument, its output in the file; the child's pid.
// The file is emptied before the fork, so the caller never reads what an
// earlier run left there while the child has not started yet.
pid_t startProgram(const char* argument, const std::string& output, const std::string& folder) {
  const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
    execl(ZEPHAL_EXECUTABLE, "zephal", argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(file);
  return child;
}

// Waits for the child to end; false (the child killed) when it is still
// running after the limit, so a wrong start fails instead of hanging.
bool waitForExit(pid_t child, int* status, int32_t limitSeconds) {
  for (int32_t i = 0; i < limitSeconds * 20; ++i) {
    if (waitpid(child, status, WNOHANG) == child) {
      return true;
    }
    usleep(50000);
  }
  kill(child, SIGKILL);
  waitpid(child, status, 0);
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ZephalInstance, SecondStartExits255AndTheFirstEndsCleanlyOnSigterm) {
  const std::string folder = std::string(ZEPHAL_USER_DATA) + "/instance";
  mkdir(ZEPHAL_USER_DATA, 0700);
  mkdir(folder.c_str(), 0700);
  const std::string firstOutput = folder + "/first.txt";
  const pid_t first = startProgram("-hidden", firstOutput, folder);
  ASSERT_GT(first, 0);
  // Frames run once the engine has started.
  bool running = false;
  for (int32_t i = 0; i < 600 && !running; ++i) {
    running = readFile(firstOutput).find("engine started: ") != std::string::npos;
    usleep(50000);
  }
  ASSERT_TRUE(running) << readFile(firstOutput);

  const pid_t second = startProgram("-hidden", folder + "/second.txt", folder);
  ASSERT_GT(second, 0);
  int status = 0;
  const bool secondEnded = waitForExit(second, &status, 120);
  if (!secondEnded) {
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
  }
  ASSERT_TRUE(secondEnded) << readFile(folder + "/second.txt");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_TRUE(waitForExit(first, &status, 120)) << readFile(firstOutput);
  ASSERT_TRUE(WIFEXITED(status)) << readFile(firstOutput);
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(firstOutput);
}

} // namespace
