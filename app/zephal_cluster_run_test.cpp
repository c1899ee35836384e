// Runs the executable headless over a small data folder whose text-shader
// cluster exports a world matrix and imports it back, plus one asset nobody
// exports, and checks what the run logs: the classes numbered at start-up,
// the cluster loaded, the missing import reported and given its fallback, and
// a clean exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/reflection/data_member.h"
#include "engine/testsupport/cluster_writer.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/run_command.h"

namespace {

using namespace Radad::TestSupport;

ClusterClassSpec namedClass(const char* name, uint32_t size) {
  ClusterClassSpec c;
  c.m_name = name;
  c.m_size = size;
  return c;
}

// Lists: 0 one PWorldMatrix, 1 its export "fixture#Matrix0", 2 two imports
// ("fixture#Matrix0" and the missing "fixture#Missing"), 3 two cameras whose
// world matrices point at the imports.
std::vector<uint8_t> textShaderCluster() {
  ClusterPlan plan;
  ClusterClassSpec text = namedClass("PString", 8);
  text.m_members = {{"m_buffer", "PUInt64", 0, 8, 0, 0}};
  plan.m_classes = {namedClass("PBase", 1), namedClass("PClassDescriptor", 8), text,
                    namedClass("PWorldMatrix", 48)};
  ClusterClassSpec ref = namedClass("PAssetReference", 80);
  ref.m_members = {{"m_id", "PString", 48, 8, 0x10, 0},
                   {"m_asset", "PBase", 56, 8, 0x16, 0},
                   {"m_assetType", "PClassDescriptor", 64, 8, 0x12, 0}};
  plan.m_classes.push_back(ref);
  ClusterClassSpec import = namedClass("PAssetReferenceImport", 24);
  import.m_members = {{"m_targetAssetType", "PClassDescriptor", 0, 8, 0x12, 0}, {"m_id", "PString", 8, 8, 0x10, 0}};
  plan.m_classes.push_back(import);
  ClusterClassSpec camera = namedClass("PCamera", 8);
  camera.m_members = {{"m_localToWorldMatrix", "PWorldMatrix", 0, 8, Radad::kMemberPointer, 0}};
  plan.m_classes.push_back(camera);

  ClusterListSpec matrices;
  matrices.m_class = "PWorldMatrix";
  matrices.m_count = 1;
  matrices.m_objects.assign(48, 0);
  plan.m_lists.push_back(matrices);

  ClusterListSpec refs;
  refs.m_class = "PAssetReference";
  refs.m_count = 1;
  refs.m_objects.assign(80, 0xCD);
  const uint32_t exportName = refs.appendString("fixture#Matrix0");
  refs.m_pointerFixups = 3;
  plan.m_lists.push_back(refs);

  ClusterListSpec imports;
  imports.m_class = "PAssetReferenceImport";
  imports.m_count = 2;
  imports.m_objects.assign(48, 0xCD);
  const uint32_t importNames[2] = {imports.appendString("fixture#Matrix0"), imports.appendString("fixture#Missing")};
  imports.m_pointerFixups = 4;
  plan.m_lists.push_back(imports);

  ClusterListSpec cameras;
  cameras.m_class = "PCamera";
  cameras.m_count = 2;
  cameras.m_objects.assign(16, 0xCD);
  cameras.m_pointerFixups = 2;
  plan.m_lists.push_back(cameras);

  // User fix-ups: 1 the class PWorldMatrix, 2 and 3 the two import slots.
  ClusterUserFixupSpec matrixClass;
  matrixClass.m_type = "PClassDescriptor";
  const char* className = "PWorldMatrix";
  matrixClass.m_bytes.assign(className, className + std::strlen(className) + 1);
  plan.m_userFixups = {matrixClass, {"PAssetReferenceImport", {0, 0}}, {"PAssetReferenceImport", {0, 1}}};

  appendPointerFixup(plan.m_pointerFixups, 1, 48, 0, 0, 0, 1, exportName);  // m_id -> its text
  appendPointerFixup(plan.m_pointerFixups, 1, 56, 0, 0, 0, 0, 0);           // m_asset -> the matrix
  appendPointerFixup(plan.m_pointerFixups, 1, 64, 0, 1);                    // m_assetType -> PWorldMatrix
  for (uint32_t i = 0; i < 2; ++i) {
    appendPointerFixup(plan.m_pointerFixups, 2, 0, i, 1);                       // m_targetAssetType
    appendPointerFixup(plan.m_pointerFixups, 2, 8, i, 0, 0, 2, importNames[i]);  // m_id
  }
  appendPointerFixup(plan.m_pointerFixups, 2, 0, 0, 2);  // camera 0 -> import "fixture#Matrix0"
  appendPointerFixup(plan.m_pointerFixups, 2, 0, 1, 3);  // camera 1 -> import "fixture#Missing"
  plan.m_pointerFixupCount = 9;

  std::vector<uint8_t> file;
  writeCluster(file, plan);
  return file;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the executable over a data folder holding the given text-shader file
// (none when null); its exit status, and its output in *output.
int32_t runWithTextShader(const std::vector<uint8_t>* textShader, std::string* output) {
  sysTestDataFolder folder;
  // Start-up files in the working folder: mount directories, and the data
  // folder bound by its absolute path.
  if (!folder.write("run/boot_param.txt", std::string("MOUNT_TYPE=dir\n")) ||
      !folder.write("run/configuration.x64path", "overlay1src=" + folder.file("data") + "\n") ||
      !folder.write("data/readme.txt", std::string("data folder\n")) ||
      (textShader != nullptr && !folder.write("data/Shaders/RadadText.fx.radad", *textShader))) {
    *output = "cannot write the data folder";
    return -1;
  }
  const std::string command = "cd " + sysTestShellQuote(folder.file("run")) + " && XDG_DATA_HOME=" +
                              sysTestShellQuote(folder.file("user")) + " " + sysTestShellQuote(ZEPHAL_EXECUTABLE) +
                              " -hidewindow -frames 10 -fixedstep 0.0166667";
  return sysTestRunCommand(command, output);
}

TEST(ZephalClusterRun, LoadsTheTextShaderClusterAndResolvesItsImports) {
  const std::vector<uint8_t> file = textShaderCluster();
  std::string output;
  const int32_t status = runWithTextShader(&file, &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_TRUE(contains(output, " classes numbered")) << output;
  EXPECT_TRUE(contains(output, "text shader: /Shaders/RadadText.fx.radad loaded")) << output;
  EXPECT_TRUE(contains(output, "Failed to find asset fixture#Missing of type PWorldMatrix, using fallback")) << output;
  // The import the cluster exports itself is found: no fallback for it.
  EXPECT_FALSE(contains(output, "Failed to find asset fixture#Matrix0")) << output;
}

// A text shader that is there but does not load is logged with its result,
// not as a missing file; either way the program runs on.
TEST(ZephalClusterRun, LogsACorruptTextShaderApartFromAMissingOne) {
  std::vector<uint8_t> corrupt = textShaderCluster();
  pokeWord(corrupt, 0, 0x12345678);  // not a cluster marker in either byte order
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    const char* line;
  };
  const Case cases[] = {
      {"corrupt", &corrupt, "text shader: /Shaders/RadadText.fx.radad failed to load: result 6 (invalid data)"},
      {"missing", nullptr, "text shader: /Shaders/RadadText.fx.radad not loaded: no such file"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(0, runWithTextShader(c.file, &output)) << c.name << "\n" << output;
    EXPECT_TRUE(contains(output, c.line)) << c.name << "\n" << output;
    EXPECT_FALSE(contains(output, "text shader: /Shaders/RadadText.fx.radad loaded")) << c.name << "\n" << output;
  }
}

} // namespace
