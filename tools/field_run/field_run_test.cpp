// The scripted field run's printed trace: order properties of its lines, not
// a copied list.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "system/testsupport/run_command.h"

namespace {

struct Trace {
  std::vector<std::string> lines;

  // The index of the first line at or after from that starts with prefix; -1 when none.
  int32_t find(const std::string& prefix, int32_t from = 0) const {
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }
  // The index of the first line at or after from that contains part; -1 when none.
  int32_t findPart(const std::string& part, int32_t from = 0) const {
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); ++i) {
      if (lines[i].find(part) != std::string::npos) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }
  int32_t count(const std::string& prefix) const {
    int32_t n = 0;
    for (const std::string& line : lines) {
      n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
  }
};

class FieldRunTrace : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string output;
    s_status = sysTestRunCommand(sysTestShellQuote(FIELD_RUN_EXECUTABLE), &output);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      s_trace.lines.push_back(line);
    }
  }
  static int32_t s_status;
  static Trace s_trace;
};
int32_t FieldRunTrace::s_status = -1;
Trace FieldRunTrace::s_trace;

TEST_F(FieldRunTrace, ThePhasesRunInOrderAndTheRunEnds) {
  ASSERT_EQ(s_status, 0);
  int32_t at = -1;
  for (const char* phase : {"phase load", "phase field", "phase map change", "phase defeat with retry",
                            "phase defeat without retry", "phase teardown", "run done"}) {
    const int32_t next = s_trace.find(phase, at + 1);
    ASSERT_GT(next, at) << phase;
    at = next;
  }
  EXPECT_EQ(s_trace.find("error"), -1);
  // The minimal data set is loaded before the world is set up.
  const int32_t tables = s_trace.find("sys tables: state 2 ");
  ASSERT_GE(tables, 0);
  EXPECT_LT(tables, s_trace.find("setup step 1: "));
  EXPECT_NE(s_trace.lines.back().find("end code 0"), std::string::npos) << s_trace.lines.back();
}

TEST_F(FieldRunTrace, EachSectionNumbersItsStepsFromOne) {
  ASSERT_EQ(s_status, 0);
  std::string section;
  int32_t last = 0;
  int32_t sections = 0;
  for (const std::string& line : s_trace.lines) {
    const size_t step = line.find(" step ");
    const size_t colon = line.find(": ");
    if (step == std::string::npos || colon == std::string::npos || colon < step) {
      continue;
    }
    const std::string name = line.substr(0, step);
    const int32_t number = std::stoi(line.substr(step + 6, colon - step - 6));
    if (name != section) {
      EXPECT_EQ(number, 1) << line;
      section = name;
      ++sections;
    } else {
      EXPECT_EQ(number, last + 1) << line;
    }
    last = number;
  }
  EXPECT_GT(sections, 6);
  // An entry and a leave open with their own step.
  for (const char* kind : {"enter ", "leave "}) {
    for (int32_t n = 1; n <= 3; ++n) {
      const std::string first = kind + std::to_string(n) + " step 1: ";
      const int32_t at = s_trace.find(first);
      ASSERT_GE(at, 0) << first;
      EXPECT_NE(s_trace.lines[static_cast<size_t>(at)].find(kind[0] == 'e' ? "enter map" : "leave map"),
                std::string::npos);
    }
  }
  EXPECT_EQ(s_trace.find("enter 4 step"), -1);
  EXPECT_EQ(s_trace.find("leave 4 step"), -1);
}

TEST_F(FieldRunTrace, TheMapsAreEnteredInTurnAndEachLeaveComesBetween) {
  ASSERT_EQ(s_status, 0);
  const int32_t enter1 = s_trace.find("enter 1 step 1: enter map 201009");
  const int32_t leave1 = s_trace.find("leave 1 step 1");
  const int32_t enter2 = s_trace.find("enter 2 step 1: enter map 301000");
  const int32_t leave2 = s_trace.find("leave 2 step 1");
  const int32_t enter3 = s_trace.find("enter 3 step 1: enter map 511000");
  const int32_t leave3 = s_trace.find("leave 3 step 1");
  ASSERT_GE(enter1, 0);
  EXPECT_LT(enter1, leave1);
  EXPECT_LT(leave1, enter2);
  EXPECT_LT(enter2, leave2);
  EXPECT_LT(leave2, enter3);
  EXPECT_LT(enter3, leave3);
  // Within each change's leave the loader is reset before the field data goes.
  for (const int32_t leave : {leave1, leave2}) {
    const int32_t reset = s_trace.findPart("loader reset", leave);
    const int32_t released = s_trace.findPart("field data released", leave);
    ASSERT_GE(reset, 0);
    EXPECT_LT(reset, released);
  }
  // The retry keeps the party on its map: nothing leaves between the two defeats.
  const int32_t retry = s_trace.find("phase defeat with retry");
  const int32_t noRetry = s_trace.find("phase defeat without retry");
  EXPECT_GT(leave2, noRetry);
  EXPECT_GT(s_trace.findPart("result window", retry), retry);
  EXPECT_LT(s_trace.findPart("result window", retry), noRetry);
  // The defeat without a retry shows its result window, then reloads the slot before the return point.
  EXPECT_LT(s_trace.findPart("result window", noRetry), leave2);
  const int32_t load = s_trace.findPart("start load", noRetry);
  ASSERT_GE(load, 0);
  EXPECT_LT(load, enter3);
}

TEST_F(FieldRunTrace, OnlyTheOrdinaryChangeStartsASave) {
  ASSERT_EQ(s_status, 0);
  ASSERT_EQ(s_trace.count("save started: "), 1);
  const int32_t save = s_trace.find("save started: ");
  EXPECT_EQ(s_trace.lines[static_cast<size_t>(save)], "save started: kind 2 reason 0 write map 1");
  EXPECT_GT(save, s_trace.find("leave 1 step 1"));
  EXPECT_LT(save, s_trace.find("enter 2 step 1"));
}

TEST_F(FieldRunTrace, EveryFrameHasItsModeAndTheModesFollowTheMachine) {
  ASSERT_EQ(s_status, 0);
  int32_t frame = 0;
  int32_t mode = -1;
  bool sawField = false;
  for (const std::string& line : s_trace.lines) {
    int32_t n = 0, m = 0;
    if (std::sscanf(line.c_str(), "frame %d mode %d", &n, &m) == 2) {
      EXPECT_EQ(n, frame + 1) << line;
      frame = n;
      mode = m;
      sawField = sawField || m == 3;
    }
  }
  EXPECT_GT(frame, 10);
  EXPECT_TRUE(sawField);
  EXPECT_EQ(mode, 0) << "the teardown ends with no mode";
  // Each printed transition leaves the mode the previous one entered.
  int32_t previous = 0;
  for (const std::string& line : s_trace.lines) {
    int32_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "mode %d -> %d", &from, &to) == 2) {
      EXPECT_EQ(from, previous) << line;
      previous = to;
    }
  }
  // The field is reached before anything leaves it.
  EXPECT_LT(s_trace.find("mode 2 -> 3"), s_trace.find("leave 1 step 1"));
  EXPECT_LT(s_trace.find("mode 4 -> 6"), s_trace.find("run done"));
}

TEST_F(FieldRunTrace, TheDrawModeAndBlurRiseInTheFieldAndTheLeaveEndsThem) {
  ASSERT_EQ(s_status, 0);
  const int32_t field = s_trace.find("phase field");
  const int32_t on = s_trace.find("draw mode 0 -> 1");
  const int32_t blurOn = s_trace.find("blur on");
  const int32_t leave = s_trace.find("leave 1 step 1");
  const int32_t off = s_trace.find("draw mode 1 -> 0");
  const int32_t blurOff = s_trace.find("blur off");
  ASSERT_GE(on, 0);
  ASSERT_GE(blurOn, 0);
  EXPECT_GT(on, field);
  EXPECT_GT(blurOn, field);
  EXPECT_LT(on, leave);
  EXPECT_LT(blurOn, leave);
  EXPECT_GT(off, leave);
  EXPECT_GT(blurOff, s_trace.findPart("blur reset", leave));
  EXPECT_EQ(s_trace.count("draw mode 0 -> 1"), 1);
  EXPECT_EQ(s_trace.count("blur on"), 1);
}

TEST(FieldRun, WithoutTablesOrWithLongWaitsTheRunStillEnds) {
  struct Case {
    const char* arguments;
    bool tables;
    bool waitsLogged;
  };
  for (const Case& c : {Case{"--no-data", false, false}, Case{"--busy 700", true, true}}) {
    std::string output;
    ASSERT_EQ(sysTestRunCommand(sysTestShellQuote(FIELD_RUN_EXECUTABLE) + " " + c.arguments, &output), 0) << output;
    EXPECT_NE(output.find("run done: "), std::string::npos) << c.arguments;
    EXPECT_EQ(output.find("sys tables: state 2 ") != std::string::npos, c.tables) << c.arguments;
    // A wait of 700 frames is named at 300 and 600 frames.
    EXPECT_EQ(output.find("(600 frames)") != std::string::npos, c.waitsLogged) << c.arguments;
    EXPECT_EQ(output.find("error"), std::string::npos) << c.arguments;
  }
}

TEST(FieldRun, RejectsABadArgument) {
  std::string output;
  EXPECT_EQ(sysTestRunCommand(sysTestShellQuote(FIELD_RUN_EXECUTABLE) + " --busy x", &output), 2) << output;
  EXPECT_EQ(sysTestRunCommand(sysTestShellQuote(FIELD_RUN_EXECUTABLE) + " --what", &output), 2) << output;
}

} // namespace
