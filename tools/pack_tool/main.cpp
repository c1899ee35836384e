// Builds a pack from a folder: every regular file under the folder becomes an
// entry named by its path relative to the folder ("/" separators).
//
//   pack_tool <folder> <output.cpk> [--scramble <pattern>]...
//
// A file whose relative path contains one of the --scramble patterns is stored
// scrambled (the first 32 bytes inverted when it has at least 32, the last 32
// as well when it has at least 64) and tagged "CRI_CFATTR:ENC", so that the
// reader's decode callback restores it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/pack_format.h"
#include "platform/os/whole_file.h"

namespace fs = std::filesystem;

namespace {

// The largest file taken into a pack (every input is held in memory until the pack is written).
constexpr uint64_t kPackInputLimit = 1ull << 30;

void scramble(std::vector<uint8_t>* data) {
  const size_t n = data->size();
  if (n >= 32)
    for (size_t i = 0; i < 32; ++i)
      (*data)[i] = static_cast<uint8_t>(~(*data)[i]);
  if (n >= 64)
    for (size_t i = n - 32; i < n; ++i)
      (*data)[i] = static_cast<uint8_t>(~(*data)[i]);
}

int usage() {
  std::fprintf(stderr, "usage: pack_tool <folder> <output.cpk> [--scramble <pattern>]...\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return usage();
  const fs::path root = argv[1];
  const char* output = argv[2];
  std::vector<std::string> patterns;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scramble") != 0 || i + 1 >= argc)
      return usage();
    patterns.push_back(argv[++i]);
  }

  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "pack_tool: %s is not a folder\n", root.c_str());
    return 1;
  }
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc))
      files.push_back(it->path().lexically_relative(root).generic_string());
  }
  if (ec) {
    std::fprintf(stderr, "pack_tool: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end()); // the same folder always gives the same pack

  std::vector<Platform::Media::PackInput> inputs;
  for (const std::string& relative : files) {
    Platform::Media::PackInput in;
    in.path = relative;
    std::string message;
    if (Platform::Os::readWholeFile((root / relative).c_str(), kPackInputLimit, &in.data, &message) !=
        Platform::Os::ReadFileResult::Ok) {
      std::fprintf(stderr, "pack_tool: %s\n", message.c_str());
      return 1;
    }
    for (const std::string& p : patterns) {
      if (relative.find(p) != std::string::npos) {
        in.attribute = "CRI_CFATTR:ENC";
        scramble(&in.data);
        break;
      }
    }
    std::printf("%10zu %s%s\n", in.data.size(), relative.c_str(), in.attribute.empty() ? "" : " (scrambled)");
    inputs.push_back(std::move(in));
  }
  std::string error;
  if (!Platform::Media::writePack(output, inputs, &error)) {
    std::fprintf(stderr, "pack_tool: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu files -> %s\n", inputs.size(), output);
  return 0;
}
