#include "system/testsupport/run_command.h"

#include <cstdio>
#include <sys/wait.h>

int32_t sysTestRunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output->append(buffer, n);
  }
  const int status = pclose(pipe);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string sysTestShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

SysTestOutcome sysTestRun(const std::string& executable, const std::string& arguments) {
  SysTestOutcome outcome;
  outcome.status = sysTestRunCommand(sysTestShellQuote(executable) + " " + arguments, &outcome.output);
  return outcome;
}

bool sysTestContains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
