#include "tools/coop_loopback/coop_loopback.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CoopLoopbackArgs, ParsesTheParentAndTheMemberForms) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool spawn;
    int32_t member;
    int32_t loss;
    int32_t seed;
  };
  const Case cases[] = {
      {{"--spawn"}, true, true, -1, 0, 1},
      {{"--spawn", "--loss", "10", "--seed", "7"}, true, true, -1, 10, 7},
      {{"--member", "1", "--fd", "5", "--peer-port", "4000", "--trace", "t"}, true, false, 1, 0, 1},
      {{"--member", "0", "--fd", "5", "--peer-port", "4000", "--trace", "t", "--loss", "0"}, true, false, 0, 0, 1},
      {{}, false, false, -1, 0, 1},
      {{"--member", "2", "--fd", "5", "--peer-port", "4000", "--trace", "t"}, false, false, -1, 0, 1},
      {{"--member", "1", "--fd", "5", "--trace", "t"}, false, false, 1, 0, 1},
      {{"--member", "1", "--fd", "5", "--peer-port", "0", "--trace", "t"}, false, false, 1, 0, 1},
      {{"--spawn", "--member", "0"}, false, true, 0, 0, 1},
      {{"--spawn", "--loss", "101"}, false, true, -1, 0, 1},
      {{"--spawn", "--loss"}, false, true, -1, 0, 1},
      {{"--spawn", "--seed", "-1"}, false, true, -1, 0, 1},
      {{"--spawn", "--frames"}, false, true, -1, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"coop_loopback"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string joined;
    for (const char* a : c.args)
      joined += std::string(a) + " ";
    SCOPED_TRACE(joined);
    CoopLoopbackOptions options;
    std::string error;
    EXPECT_EQ(c.ok, parseCoopLoopbackArgs(static_cast<int>(argv.size()), argv.data(), &options, &error));
    EXPECT_EQ(c.ok, error.empty()) << error;
    if (c.ok) {
      EXPECT_EQ(c.spawn, options.spawn);
      EXPECT_EQ(c.member, options.member);
      EXPECT_EQ(c.loss, options.lossPercent);
      EXPECT_EQ(c.seed, options.seed);
    }
  }
}

TEST(CoopLoopbackTraces, NumbersAgreeWithinHalfFloatTolerance) {
  struct Case {
    double a, b;
    bool near;
  };
  const Case cases[] = {
      {24.0, 24.0, true},
      {24.0, 24.0117, true},   // an 11-bit mantissa at 16-32 steps by 1/64
      {24.0, 24.03, false},
      {1000.0, 1000.45, true}, // steps of 1/2 at 512-1024
      {1000.0, 1000.6, false},
      {0.0, 0.001, true},      // what printing three decimals may add
      {0.0, 0.01, false},
      {-2.0, -2.001, true},
      {-2.0, 2.0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.near, nearAsHalf(c.a, c.b)) << c.a << " " << c.b;
}

TEST(CoopLoopbackTraces, CheckLinesAreComparedInOrder) {
  const std::vector<std::string> host = {"member 0 (host)", "check enemy walked to 24.000 1.000 -2.000",
                                         "check member 1 appearance byte 3", "packets sent: 40"};
  struct Case {
    const char* name;
    std::vector<std::string> guest;
    bool agree;
  };
  const Case cases[] = {
      {"same checks, other lines differ",
       {"member 1 (guest)", "check enemy walked to 24.008 1.000 -2.000", "check member 1 appearance byte 3", "x"},
       true},
      {"a number too far", {"check enemy walked to 24.100 1.000 -2.000", "check member 1 appearance byte 3"}, false},
      {"a word differs", {"check enemy walked to 24.000 1.000 -2.000", "check member 1 appearance word 3"}, false},
      {"a check missing", {"check enemy walked to 24.000 1.000 -2.000"}, false},
      {"a check too many",
       {"check enemy walked to 24.000 1.000 -2.000", "check member 1 appearance byte 3", "check bye"},
       false},
      {"checks swapped", {"check member 1 appearance byte 3", "check enemy walked to 24.000 1.000 -2.000"}, false},
      {"a word for a number", {"check enemy walked to 24.000 1.000 nan", "check member 1 appearance byte 3"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(c.agree, compareCoopTraces(host, c.guest, &error));
    EXPECT_EQ(c.agree, error.empty()) << error;
  }
}

} // namespace
