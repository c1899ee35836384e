// Test fixture that collects the range reports ("LimitValueOver(...") the
// clamping stores hand to the report sink.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/limited_value.h"

class LimitReportCapture : public ::testing::Test {
protected:
  void SetUp() override {
    lines().clear();
    setLimitReportSink([](const char* line) { lines().emplace_back(line); });
  }
  void TearDown() override { setLimitReportSink(nullptr); }

  // The reports since SetUp, oldest first.
  static std::vector<std::string>& lines() {
    static std::vector<std::string> collected;
    return collected;
  }
  // A report without "LimitValueOver(0x<16 digits>) ", up to its terminator.
  static std::string body(const std::string& line) {
    const size_t close = line.find(") ");
    return close == std::string::npos ? line : line.substr(close + 2);
  }
};
