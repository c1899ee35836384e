#include "engine/cluster/cluster_file.h"

#include <memory>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_read_all.h"

namespace Radad {

PResult loadClusterChain(PSerialization::PStreamReader& stream, PCluster& cluster) {
  if (!stream.isOpen())
    return kResultNotOpen;
  int64_t lengthWithNul = 0;
  const std::unique_ptr<uint8_t[]> image = PSerialization::readAll(stream, &lengthWithNul);
  if (image == nullptr)
    return kResultOutOfMemory;
  const auto size = static_cast<uint64_t>(lengthWithNul - 1);
  uint64_t next = 0;
  PResult result = PSerialization::PBinary::loadClusterFromImage(image.get(), size, 0, cluster, &next);
  // Further clusters wait in their own chain until every one has loaded.
  PCluster* further = nullptr;
  while (result == kResultOk && next < size) {
    auto* another = new PCluster();
    if (further == nullptr)
      further = another;
    else
      further->appendToChain(another);
    const uint64_t start = next;
    result = PSerialization::PBinary::loadClusterFromImage(image.get(), size, start, *another, &next);
    if (result == kResultOk && next <= start)
      result = kResultInvalidData;  // a cluster that takes no bytes would repeat forever
  }
  if (result != kResultOk) {
    delete further;  // destroys the whole further chain
    return result;
  }
  if (further != nullptr)
    cluster.appendToChain(further);
  return kResultOk;
}

PResult PCluster::loadFromFile(const char* path) {
  if (path == nullptr)
    return kResultNullArgument;
  PSerialization::PStreamReaderFile stream(path);
  if (!stream.isOpen())
    return kResultCannotOpen;
  const PResult result = loadClusterChain(stream, *this);
  stream.close();
  return result;
}

} // namespace Radad
