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
pid_t startProgram(const char* argument, const std::string& output, const std::string& folder) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
      dup2(file, STDOUT_FILENO);
      dup2(file, STDERR_FILENO);
      close(file);
    }
    execl(ZEPHAL_EXECUTABLE, "zephal", argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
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
  ASSERT_EQ(waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);

  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status)) << readFile(firstOutput);
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(firstOutput);
}

} // namespace
