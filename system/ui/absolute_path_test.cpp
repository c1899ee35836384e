#include "system/ui/absolute_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AbsolutePath, BaseFolderPlusRelativeRefusedWhenItDoesNotFit) {
  char out[kAbsolutePathSize];
  setAbsolutePathBase("/base/");
  EXPECT_TRUE(makeAbsolutePath(out, "data"));
  EXPECT_STREQ(out, "/base/data");
  const std::string fits(kAbsolutePathSize - 1 - 6, 'a');
  EXPECT_TRUE(makeAbsolutePath(out, fits.c_str()));
  const std::string tooLong(kAbsolutePathSize - 6, 'a');
  EXPECT_FALSE(makeAbsolutePath(out, tooLong.c_str()));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(makeAbsolutePath(out, nullptr));
  setAbsolutePathBase(nullptr);
  // The executable's folder ends with a slash.
  ASSERT_TRUE(makeAbsolutePath(out, "x"));
  const std::string path(out);
  EXPECT_EQ(path.substr(path.size() - 2), "/x");
}

} // namespace
