#include <gtest/gtest.h>

#include <string>

#include "system/testsupport/run_command.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BulletSim, EveryKindFliesHitsTheTargetEndsAtTheWallAndIsReclaimed) {
  std::string output;
  ASSERT_EQ(sysTestRunCommand(sysTestShellQuote(BULLET_SIM_EXECUTABLE) + " --frames 60", &output), 0) << output;
  for (const char* kind : {"plain", "effect", "model", "laser"}) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(contains(output, std::string(kind) + " pos")) << output;
    EXPECT_TRUE(contains(output, std::string(kind) + " reclaimed")) << output;
  }
  EXPECT_TRUE(contains(output, "hit window 0")) << output;
  EXPECT_TRUE(contains(output, "end 0x4")) << output;
  EXPECT_TRUE(contains(output, "nodes claimed 0")) << output;
}

}  // namespace
