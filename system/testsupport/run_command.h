// Running a program of the build from a test, as a user would from a shell.
#pragma once

#include <cstdint>
#include <string>

// Runs the command through the shell with its standard error sent to its
// standard output, appends that output to *output and returns the exit
// status: -1 when the command could not be started or did not exit (a signal).
int32_t sysTestRunCommand(const std::string& command, std::string* output);

// text in single quotes for the shell (a single quote inside kept as '\'').
std::string sysTestShellQuote(const std::string& text);

// What a program of the build printed (standard error included) and its exit
// status (-1: not started or killed by a signal).
struct SysTestOutcome {
  int32_t status = 0;
  std::string output;
};
// Runs executable (quoted for the shell) with arguments as they stand.
SysTestOutcome sysTestRun(const std::string& executable, const std::string& arguments);
// Whether text holds part.
bool sysTestContains(const std::string& text, const std::string& part);
