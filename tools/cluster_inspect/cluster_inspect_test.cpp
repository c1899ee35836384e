// Runs cluster_inspect as a user would: a file of two clusters with texture
// sections, an import file against an export file, and files that are no
// cluster file at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cluster/cluster_format.h"
#include "engine/testsupport/cluster_writer.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/run_command.h"

namespace {

using namespace Radad::TestSupport;

SysTestOutcome inspect(const std::string& arguments) { return sysTestRun(CLUSTER_INSPECT_EXECUTABLE, arguments); }

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<uint8_t> fileOf(const ClusterPlan& plan) {
  std::vector<uint8_t> file;
  writeCluster(file, plan);
  return file;
}

// The second cluster starts after the first one's texture section, not where
// the format reader's sections end: each loads and reports its objects.
TEST(ClusterInspect, LoadsEveryClusterOfAFileWithTextures) {
  sysTestDataFolder folder;
  std::vector<uint8_t> file;
  writeCluster(file, gpuBlocksAndTexturePlan(0x80));
  const size_t second = file.size();
  writeCluster(file, gpuBlocksAndTexturePlan(0xA0));
  ASSERT_TRUE(folder.write("two.radad", file));

  const SysTestOutcome outcome = inspect(sysTestShellQuote(folder.file("two.radad")));
  EXPECT_EQ(0, outcome.status) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "cluster 1 at " + std::to_string(second) + " ")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "2 clusters, " + std::to_string(file.size()) + " bytes")) << outcome.output;
  EXPECT_EQ(2u, occurrences(outcome.output, "largest texture 40")) << outcome.output;
  // Per cluster: the classes the load made and their objects.
  EXPECT_EQ(2u, occurrences(outcome.output, "PDataBlockD3D11                  2 objects")) << outcome.output;
  EXPECT_EQ(2u, occurrences(outcome.output, "PTexture2D                       1 objects")) << outcome.output;
  // The class matching of each load: the running texture class derives from its device class.
  EXPECT_EQ(2u, occurrences(outcome.output, "Class 'PTexture2D' has changed super class from 'PTexture' (in file)"))
      << outcome.output;
}

// What the load prints about the class matching is shown with the cluster.
TEST(ClusterInspect, ShowsTheLoadsClassMatchingMessages) {
  sysTestDataFolder folder;
  ClusterPlan plan = gpuBlocksAndTexturePlan();
  // A member the running PDataBlockD3D11 does not have.
  plan.m_classes[0].m_size = 12;
  plan.m_classes[0].m_members.push_back({"m_unknownWord", "PUInt32", 8, 4, 0, 0});
  plan.m_lists[0].m_objects.resize(24);
  ASSERT_TRUE(folder.write("extra.radad", fileOf(plan)));

  const SysTestOutcome outcome = inspect(sysTestShellQuote(folder.file("extra.radad")));
  EXPECT_EQ(0, outcome.status) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output,
                       "[1] Data member PDataBlockD3D11::m_unknownWord exists in file but does not exist in runtime"))
      << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "1 clusters")) << outcome.output;
}

TEST(ClusterInspect, ResolvesImportsAgainstAnotherFilesExports) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("exports.radad", fileOf(worldMatrixAssetPlan(true, false))));
  ASSERT_TRUE(folder.write("imports.radad", fileOf(worldMatrixAssetPlan(false, true))));

  const SysTestOutcome outcome = inspect(sysTestShellQuote(folder.file("imports.radad")) + " --exports " +
                                  sysTestShellQuote(folder.file("exports.radad")));
  EXPECT_EQ(0, outcome.status) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "export 'fixture#Matrix0' (PWorldMatrix)")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "import 'fixture#Matrix0' (PWorldMatrix): found")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "import 'fixture#Missing' (PWorldMatrix): missing")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "Failed to find asset fixture#Missing of type PWorldMatrix, using fallback"))
      << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "resolved: result 0 (ok)")) << outcome.output;
}

// Files that hold no loadable cluster end with the failure named and its code.
TEST(ClusterInspect, RefusesWhatIsNoClusterFile) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("empty.radad", std::vector<uint8_t>{}));
  std::vector<uint8_t> truncated = fileOf(gpuBlocksAndTexturePlan());
  truncated.resize(truncated.size() - 8);  // the texture data runs past the end
  ASSERT_TRUE(folder.write("truncated.radad", truncated));
  std::vector<uint8_t> marker = fileOf(gpuBlocksAndTexturePlan());
  pokeWord(marker, 0, 0x12345678);
  ASSERT_TRUE(folder.write("marker.radad", marker));
  struct Case {
    std::string arguments;
    int32_t status;
    std::string part;
  };
  const Case cases[] = {
      {sysTestShellQuote(folder.file("empty.radad")), 6, "holds no cluster"},
      {sysTestShellQuote(folder.file("truncated.radad")), 9, "cluster 0 at 0: load result 9 (failed)"},
      {sysTestShellQuote(folder.file("marker.radad")), 6, "cluster 0 at 0: result 6 (invalid data)"},
      {sysTestShellQuote(folder.path()), 10, "is not a regular file"},
      {"/dev/zero", 10, "'/dev/zero' is not a regular file"},
      {sysTestShellQuote(folder.file("none.radad")), 10, "cannot be opened"},
      {sysTestShellQuote(folder.file("none.radad")) + " --exports " + sysTestShellQuote(folder.file("empty.radad")),
       6, "exports '" + folder.file("empty.radad") + "': result 6 (invalid data)"},
  };
  for (const Case& c : cases) {
    const SysTestOutcome outcome = inspect(c.arguments);
    EXPECT_EQ(c.status, outcome.status) << c.arguments << "\n" << outcome.output;
    EXPECT_TRUE(sysTestContains(outcome.output, c.part)) << c.arguments << "\n" << outcome.output;
  }
}

} // namespace
