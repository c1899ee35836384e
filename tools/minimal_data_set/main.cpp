// Writes the minimal data set of a headless run into a folder:
//   minimal_data_set <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/minimal_data_set/minimal_data_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::string> written;
  const bool ok = writeMinimalRunDataSet(argv[1], &written);
  for (const std::string& path : written)
    std::printf("%s\n", path.c_str());
  if (!ok) {
    std::fprintf(stderr, "could not write the data set under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
