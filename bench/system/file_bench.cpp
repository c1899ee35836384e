// The file-load thread against direct reads: 1,000 files of 64 KB, all queued
// at once (as many as the 128 job slots take, topped up as slots free) until
// every file is read (never more in flight than slots, so no result is dropped), beside the same files read one after another with
// open/read/close into the same buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/os/os.h"
#include "system/file/cri_fs.h"
#include "system/file/sys_file.h"
#include "system/testsupport/data_folder.h"

namespace {

constexpr int32_t kFiles = 1000;
constexpr int32_t kFileSize = 64 * 1024;

struct BatchData {
  sysTestDataFolder folder;
  std::vector<std::string> names;        // as the file thread is asked for them
  std::vector<std::string> paths;        // full paths for the direct reads
  std::vector<std::vector<uint8_t>> buffers;

  BatchData() {
    const std::vector<uint8_t> bytes = sysTestPattern(kFileSize, 5);
    for (int32_t i = 0; i < kFiles; ++i) {
      names.push_back("batch/f" + std::to_string(i) + ".bin");
      paths.push_back(folder.file("data/" + names.back()));
      folder.write("data/" + names.back(), bytes);
      buffers.emplace_back(kFileSize);
    }
  }
};

BatchData& data() {
  static BatchData d;
  return d;
}

void BM_FileThreadBatch(benchmark::State& state) {
  BatchData& d = data();
  CSysFile::createInstance();
  CSysFile* file = CSysFile::instance();
  CCriFs::instance()->bindDirectoryNormalised(d.folder.file("data").c_str(), 0);
  std::vector<int32_t> ids(kFiles, -1);
  for (auto _ : state) {
    int32_t next = 0;
    int32_t done = 0;
    std::fill(ids.begin(), ids.end(), -1);
    while (done < kFiles) {
      // Never more requests than slots: a full table reuses done slots and drops their results.
      while (next < kFiles && next - done < kSysFileJobCount) {
        const int32_t id = file->requestReadInto(d.names[next].c_str(), d.buffers[next].data(), kFileSize);
        if (id < 0)
          break;
        ids[next++] = id;
      }
      // The thread works through the slots in order: collect from the oldest request.
      int32_t size = 0;
      int32_t result = 0;
      if (file->pollRequest(ids[done], false, &size, &result)) {
        Platform::Os::yieldThread();
        continue;
      }
      if (size != kFileSize)
        state.SkipWithError("a read failed");
      ++done;
    }
  }
  CSysFile::shutdown();
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * kFileSize);
}
BENCHMARK(BM_FileThreadBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileThreadBatchReference(benchmark::State& state) {
  BatchData& d = data();
  for (auto _ : state) {
    for (int32_t i = 0; i < kFiles; ++i) {
      const int fd = ::open(d.paths[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::read(fd, d.buffers[i].data(), kFileSize) != kFileSize)
        state.SkipWithError("a read failed");
      if (fd >= 0)
        ::close(fd);
    }
    benchmark::DoNotOptimize(d.buffers[kFiles - 1].data());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * kFileSize);
}
BENCHMARK(BM_FileThreadBatchReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
