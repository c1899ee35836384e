#include "system/file/texture_cluster.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/core/result.h"

namespace {

int32_t g_loads = 0;

uint32_t loadOk(Radad::sysPCluster*, const void*, int64_t, const char*) {
  ++g_loads;
  return Radad::kResultOk;
}

uint32_t loadBad(Radad::sysPCluster*, const void*, int64_t, const char*) {
  ++g_loads;
  return Radad::kResultInvalidData;
}

class TextureClusterTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_loads = 0;
    CTextureCluster::setMemoryLoader(loadOk);
  }
  void TearDown() override { CTextureCluster::setMemoryLoader(nullptr); }
  const char m_image[4] = {1, 2, 3, 4};
};

TEST_F(TextureClusterTest, SharedByTheLast127Characters) {
  const std::string tail(127, 't');
  const std::string a = "first/" + tail;
  const std::string b = "other/folder/" + tail;
  CTextureCluster* x = nullptr;
  CTextureCluster* y = nullptr;
  ASSERT_EQ(CTextureCluster::acquire(&x, m_image, sizeof m_image, a.c_str()), Radad::kResultOk);
  ASSERT_EQ(CTextureCluster::acquire(&y, m_image, sizeof m_image, b.c_str()), Radad::kResultOk);
  EXPECT_EQ(x, y);
  EXPECT_EQ(x->referenceCount(), 2);
  EXPECT_EQ(g_loads, 1);
  EXPECT_EQ(std::string(x->name()), tail);
  EXPECT_EQ(CTextureCluster::find(("z" + tail).c_str()), x);
  EXPECT_EQ(CTextureCluster::listedCount(), 1);

  EXPECT_TRUE(CTextureCluster::release(x));
  EXPECT_EQ(CTextureCluster::find(a.c_str()), x);
  EXPECT_TRUE(CTextureCluster::release(y));
  EXPECT_EQ(CTextureCluster::find(a.c_str()), nullptr);
  EXPECT_EQ(CTextureCluster::listedCount(), 0);
  EXPECT_FALSE(CTextureCluster::release(x)); // gone
}

TEST_F(TextureClusterTest, ListKeepsOrderAcrossReleases) {
  CTextureCluster* c[3] = {};
  const char* names[3] = {"tex/a.radad", "tex/b.radad", "tex/c.radad"};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(CTextureCluster::acquire(&c[i], m_image, 4, names[i]), Radad::kResultOk);
  EXPECT_EQ(CTextureCluster::listedCount(), 3);
  EXPECT_TRUE(CTextureCluster::releaseByName(c[1])); // the middle one
  EXPECT_EQ(CTextureCluster::find(names[1]), nullptr);
  EXPECT_EQ(CTextureCluster::find(names[0]), c[0]);
  EXPECT_EQ(CTextureCluster::find(names[2]), c[2]);
  EXPECT_TRUE(CTextureCluster::release(c[2])); // the tail
  EXPECT_TRUE(CTextureCluster::release(c[0])); // the head
  EXPECT_EQ(CTextureCluster::listedCount(), 0);
  CTextureCluster* again = nullptr;
  ASSERT_EQ(CTextureCluster::acquire(&again, m_image, 4, names[2]), Radad::kResultOk);
  EXPECT_EQ(again->referenceCount(), 1);
  EXPECT_TRUE(CTextureCluster::release(again));
}

TEST_F(TextureClusterTest, AFailedLoadListsNothing) {
  CTextureCluster::setMemoryLoader(loadBad);
  CTextureCluster* c = reinterpret_cast<CTextureCluster*>(1);
  EXPECT_EQ(CTextureCluster::acquire(&c, m_image, 4, "tex/bad.radad"), Radad::kResultInvalidData);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(CTextureCluster::listedCount(), 0);
  // The wrapper's own loader refuses an image that is no cluster file.
  CTextureCluster::setMemoryLoader(nullptr);
  EXPECT_NE(CTextureCluster::acquire(&c, m_image, 4, "tex/bad.radad"), Radad::kResultOk);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(CTextureCluster::listedCount(), 0);
  EXPECT_EQ(CTextureCluster::acquire(nullptr, m_image, 4, "x"), Radad::kResultNullArgument);
}

} // namespace
