// Runs the executable headless over a small data folder whose text-shader
// cluster exports a world matrix and imports it back, plus one asset nobody
// exports, and checks what the run logs: the classes numbered at start-up,
// the cluster loaded, the missing import reported and given its fallback, and
// a clean exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/testsupport/cluster_writer.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/run_command.h"

namespace {

using namespace Radad::TestSupport;

// The text-shader cluster: it exports a world matrix and imports it back,
// plus one asset nobody exports.
std::vector<uint8_t> textShaderCluster() {
  std::vector<uint8_t> file;
  writeCluster(file, worldMatrixAssetPlan(true, true));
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
                              sysTestShellQuote(folder.file("user")) + " XDG_RUNTIME_DIR=" +
                              sysTestShellQuote(folder.file("user")) + " " + sysTestShellQuote(ZEPHAL_EXECUTABLE) +
                              " -hidden -frames 10 -timestep=0.0166667";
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
