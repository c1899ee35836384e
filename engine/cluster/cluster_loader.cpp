#include "engine/cluster/cluster_loader.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_format.h"
#include "engine/cluster/cluster_loader_stages.h"
#include "engine/cluster/gpu_sections.h"
#include "engine/cluster/type_conversion.h"
#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_reader_memory.h"

namespace Radad::PSerialization {

namespace {
std::atomic<bool> g_serializationReady{false};
}

void PUtilitySerialization::initialise() {
  // The application object prepares the module before engine start-up runs it again.
  if (g_serializationReady.load(std::memory_order_acquire)) {
    return;
  }
  registerClusterHeaderClasses();
  registerBuiltinTypeConversions();
  g_serializationReady.store(true, std::memory_order_release);
}

PResult PUtilitySerialization::terminate() {
  g_serializationReady.store(false, std::memory_order_release);
  clearTypeConversions();
  unregisterClusterHeaderClasses();
  return kResultOk;
}

PResult PUtilitySerialization::initialize() {
  initialise();
  return kResultOk;
}

PUtilitySerialization& PUtilitySerialization::getUtility() {
  static PUtilitySerialization utility;
  return utility;
}

bool PUtilitySerialization::isReady() { return g_serializationReady.load(std::memory_order_acquire); }

namespace PBinary {
namespace Loader {

PResult ClusterLoad::buildTables() {
  const uint64_t memberBytes = (sizeof(MemberRecord) * uint64_t{m_ns.m_memberCount} + 15) & ~uint64_t{15};
  const uint64_t classBytes = (sizeof(ClassRecord) * uint64_t{m_ns.m_classCount} + 15) & ~uint64_t{15};
  const uint64_t typeBytes = sizeof(TypeRecord) * uint64_t{m_ns.m_typeCount};
  const uint64_t total = memberBytes + classBytes + typeBytes;
  m_tables = static_cast<uint8_t*>(engineAllocate(static_cast<size_t>(total == 0 ? 16 : total), 16, -1));
  if (m_tables == nullptr) {
    return kResultOutOfMemory;
  }
  m_members = reinterpret_cast<MemberRecord*>(m_tables);
  m_classes = reinterpret_cast<ClassRecord*>(m_tables + memberBytes);
  m_types = reinterpret_cast<TypeRecord*>(m_tables + memberBytes + classBytes);
  for (uint32_t i = 0; i < m_ns.m_memberCount; ++i) {
    ::new (&m_members[i]) MemberRecord();
  }
  for (uint32_t i = 0; i < m_ns.m_classCount; ++i) {
    ::new (&m_classes[i]) ClassRecord();
  }
  for (uint32_t i = 0; i < m_ns.m_typeCount; ++i) {
    ::new (&m_types[i]) TypeRecord();
  }
  return kResultOk;
}

PResult ClusterLoad::prepare() {
  const PResult result = buildTables();
  if (result != kResultOk) {
    return result;
  }
  resolveNames();
  return readHeaderThroughClass();
}

PResult ClusterLoad::readHeaderThroughClass() {
  const PClassDescriptor* headerClass = &PClusterHeader::staticClassDescriptor();
  const ClassRecord* record = nullptr;
  for (uint32_t i = 0; i < m_ns.m_classCount && record == nullptr; ++i) {
    record = m_classes[i].m_runtime == headerClass ? &m_classes[i] : nullptr;
  }
  if (record == nullptr) {
    ttyPrintf(1, "The file does not describe 'PClusterHeader'\n");
    return kResultNotFound;
  }
  // The stored header: the 84 bytes read first (a shorter header lends its
  // tail to the namespace), or all of a longer one.
  const uint64_t available = m_file.m_header.m_size > kClusterHeaderSize ? m_file.m_header.m_size : kClusterHeaderSize;
  const uint32_t fileSize = record->m_entry->fileSize();
  if (fileSize > available) {
    return kResultInvalidData;
  }
  auto* stored = static_cast<uint8_t*>(engineAllocate(fileSize == 0 ? 16 : fileSize, 16, -1));
  if (stored == nullptr) {
    return kResultOutOfMemory;
  }
  std::memcpy(stored, m_image + m_file.m_start, fileSize);
  if (m_file.m_swapped) {
    swapFileObjects(*record, stored, 1, 0);
  }
  PClusterHeader converted{};
  convertObjects(*record, stored, fileSize, reinterpret_cast<uint8_t*>(&converted), sizeof converted, 1, 0);
  engineFree(stored);
  if (converted.m_platformID != kClusterPlatformD3D11) {
    return kResultInvalidData;
  }
  m_file.m_header = converted;
  return kResultOk;
}

} // namespace Loader

using Loader::ClusterLoad;

PResult loadClusterFromImage(const uint8_t* image, uint64_t imageSize, uint64_t offset, PCluster& cluster,
                             uint64_t* next) {
  if (!PUtilitySerialization::isReady()) {
    return kResultMissing;
  }
  PClusterImage file;
  PResult result = readClusterHead(image, imageSize, offset, file);
  if (result != kResultOk) {
    return result;
  }
  ClusterLoad load(image, imageSize, file, cluster);
  if ((result = load.prepare()) != kResultOk ||
      (result = readClusterSections(image, imageSize, file)) != kResultOk) {
    return result;
  }
  result = load.run();
  if (result != kResultOk) {
    return result;
  }
  // The GPU sections follow the fix-up tables; the texture section's length
  // follows from the texture objects, so the next cluster starts where it ends.
  PStreamReaderMemory gpuStream(image, imageSize);
  gpuStream.setPosition(static_cast<int64_t>(file.m_indexBufferStart));
  const PBinary::PGpuSectionSizes sizes{file.m_header.m_indexBufferSize, file.m_header.m_vertexBufferSize,
                                        file.m_header.m_maxTextureBufferSize};
  result = loadGpuSections(gpuStream, cluster, sizes);
  if (result != kResultOk) {
    return result;
  }
  // Device objects are made before the finishing steps run.
  result = load.finish();
  if (result == kResultOk && next != nullptr) {
    *next = static_cast<uint64_t>(gpuStream.position());
  }
  return result;
}

PResult loadClustersFromImage(const uint8_t* image, uint64_t imageSize, PCluster& cluster) {
  uint64_t offset = 0;
  PResult result = loadClusterFromImage(image, imageSize, offset, cluster, &offset);
  while (result == kResultOk && offset < imageSize) {
    auto* further = new PCluster();
    if (further == nullptr) {
      return kResultOutOfMemory;
    }
    cluster.appendToChain(further);
    result = loadClusterFromImage(image, imageSize, offset, *further, &offset);
  }
  return result;
}

PResult loadCluster(PStreamReader& stream, PCluster& cluster) {
  if (!PUtilitySerialization::isReady()) {
    return kResultMissing;
  }
  if (!stream.isOpen()) {
    return kResultNotOpen;
  }
  uint64_t capacity = 1 << 16;
  uint64_t size = 0;
  auto* buffer = static_cast<uint8_t*>(engineAllocate(capacity, 16, -1));
  for (;;) {
    if (buffer == nullptr) {
      return kResultOutOfMemory;
    }
    const int64_t got = stream.read(buffer + size, static_cast<int64_t>(capacity - size));
    if (got <= 0) {
      break;
    }
    size += static_cast<uint64_t>(got);
    stream.setPosition(stream.position() + got);
    if (size == capacity) {
      auto* larger = static_cast<uint8_t*>(engineAllocate(capacity * 2, 16, -1));
      if (larger != nullptr) {
        std::memcpy(larger, buffer, size);
      }
      engineFree(buffer);
      buffer = larger;
      capacity *= 2;
    }
  }
  const PResult result = loadClustersFromImage(buffer, size, cluster);
  engineFree(buffer);
  return result;
}

} // namespace PBinary
} // namespace Radad::PSerialization
