// Feeds arbitrary bytes to the cluster loader through a memory stream. The
// first byte chooses how the rest is used:
//   even: the bytes are the file itself;
//   odd:  a valid two-cluster file (the test writer's sample, once native and
//         once byte-swapped, with dynamic classes) is patched with the rest,
//         taken as (offset, value) triples, so the mutations reach the deep
//         parts of the format (class matching, copy plans, fix-ups).
// The file lies in a heap block of exactly its size, so any read past it is an
// address-sanitizer report; the cluster (and every dynamic class a load
// created) is destroyed after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_format.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/core/tty.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/registry.h"
#include "engine/stream/stream_reader_memory.h"
#include "engine/testsupport/cluster_writer.h"

namespace {

using namespace Radad;

// Drops the loader's matching reports instead of printing thousands of lines.
class QuietSink : public PTTYCallback {
public:
  int32_t print(uint32_t, const char*) override { return 0; }
  bool isLevelEnabled(uint32_t) override { return false; }
};

// The sample's root class exists in the program; its derived class does not
// and is created from the file as a dynamic class.
struct TestRoot : PBase {
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<TestRoot> d("TestRoot", [](PClassDescriptor&) {});
    return d;
  }
};

std::vector<uint8_t> sampleFile() {
  TestSupport::ClusterPlan plan = TestSupport::sampleClusterPlan();
  for (TestSupport::ClusterClassSpec& cls : plan.m_classes) {
    if (cls.m_name == "TestNode")
      cls.m_flags |= kPackedClassDynamic;
  }
  // A user fix-up of a class the program has (it resolves to null).
  for (TestSupport::ClusterUserFixupSpec& user : plan.m_userFixups)
    user.m_type = "TestRoot";
  std::vector<uint8_t> file;
  TestSupport::writeCluster(file, plan);
  TestSupport::ClusterWriteOptions swapped;
  swapped.m_byteSwapped = true;
  TestSupport::writeCluster(file, plan, swapped);
  return file;
}

const std::vector<uint8_t>& sample() {
  static const std::vector<uint8_t> file = sampleFile();
  return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // CLUSTER_FUZZ_VERBOSE=1 shows the loader's reports.
  static QuietSink quiet;
  if (std::getenv("CLUSTER_FUZZ_VERBOSE") == nullptr)
    ttySetCallback(&quiet);
  initializeClassRegistry();
  TestRoot::staticClassDescriptor().registerClass();
  TestRoot::staticClassDescriptor().makeReady();
  PSerialization::PUtilitySerialization::initialise();
  // The patched mode is only worth running when the unpatched sample loads.
  PSerialization::PStreamReaderMemory stream(sample().data(), sample().size());
  PCluster cluster;
  const PResult result = PSerialization::PBinary::loadCluster(stream, cluster);
  if (result != kResultOk) {
    std::fprintf(stderr, "the sample cluster file does not load: %u\n", result);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  std::vector<uint8_t> bytes;
  if ((mode & 1) == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = sample();
    for (size_t i = 0; i + 3 <= size; i += 3) {
      const size_t offset = (static_cast<size_t>(data[i]) | (static_cast<size_t>(data[i + 1]) << 8)) % bytes.size();
      bytes[offset] = data[i + 2];
    }
  }
  // An exactly sized block: the vector may have spare capacity.
  auto image = std::make_unique<uint8_t[]>(bytes.empty() ? 1 : bytes.size());
  if (!bytes.empty())
    std::memcpy(image.get(), bytes.data(), bytes.size());
  PSerialization::PStreamReaderMemory stream(image.get(), bytes.size());
  auto cluster = std::make_unique<PCluster>();
  PSerialization::PBinary::loadCluster(stream, *cluster);
  cluster.reset();
  return 0;
}
