// cluster_inspect <file.radad>: prints each cluster's header, the classes and
// members of its packed namespace, its instance lists and its fix-up counts,
// after the format checks. Exit code 0 when every cluster reads, else the
// result code of the first one that does not.
//
// cluster_inspect <imports.radad> --exports <exports.radad>: loads the second
// file, registers the assets it exports, loads the first and resolves its
// imports against them, printing each import's outcome and the resolution's
// messages (a missing asset gets its class's fallback object).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_format.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/container/array.h"
#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/registry.h"

namespace {

using namespace Radad;

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

const char* typeName(const PPackedNamespace& ns, uint32_t typeIndex) {
  if (typeIndex < ns.m_typeCount) {
    return ns.string(ns.m_types[typeIndex].m_nameOffset);
  }
  if (const PPackedClassEntry* cls = ns.classOfTypeIndex(typeIndex)) {
    return ns.string(cls->m_nameOffset);
  }
  return "(none)";
}

void printCluster(const PClusterImage& image, uint32_t number) {
  const PClusterHeader& h = image.m_header;
  std::printf("cluster %u at %" PRIu64 " (%s byte order)\n", number, image.m_start,
              image.m_swapped ? "swapped" : "native");
  std::printf("  header: size %u, namespace %u bytes, platform 0x%08x, physics 0x%08x\n", h.m_size,
              h.m_packedNamespaceSize, h.m_platformID, h.m_physicsEngineID);
  std::printf("  index buffer %u, vertex buffer %u, largest texture %u, total data %u\n", h.m_indexBufferSize,
              h.m_vertexBufferSize, h.m_maxTextureBufferSize, h.m_totalDataSize);
  const PPackedNamespace& ns = image.m_namespace;
  std::printf("  namespace: %u types, %u classes, %u members, %u string bytes, %u default-value bytes\n",
              ns.m_typeCount, ns.m_classCount, ns.m_memberCount, ns.m_stringSize, ns.m_defaultValueSize);
  uint32_t member = 0;
  for (uint32_t k = 1; k <= ns.m_classCount; ++k) {
    const PPackedClassEntry& cls = *ns.classEntry(k);
    const PPackedClassEntry* super = ns.classEntry(cls.m_superClassIndex);
    std::printf("  class %u '%s' : %s, size %u, flags 0x%x%s\n", k, ns.string(cls.m_nameOffset),
                super != nullptr ? ns.string(super->m_nameOffset) : "-", cls.fileSize(), cls.m_flags,
                cls.m_defaultValuesOffset != 0 ? ", default values" : "");
    for (uint32_t i = 0; i < cls.m_dataMemberCount; ++i, ++member) {
      const PPackedDataMemberEntry& m = ns.m_members[member];
      std::printf("    %-24s %-20s offset %u, element %u x %u, flags 0x%08x\n", ns.string(m.m_nameOffset),
                  typeName(ns, m.m_typeIndex), m.m_offset, m.m_elementSize, m.layoutCount(), m.m_flags);
    }
  }
  std::printf("  %u instance lists\n", h.m_instanceListCount);
  for (uint32_t i = 0; i < h.m_instanceListCount; ++i) {
    const PInstanceListHeader& l = image.m_lists[i];
    std::printf("    list %u: '%s' x %u, objects %u, arrays %u, pointer slots %u, fix-ups %u array / %u pointer / %u "
                "pointer array\n",
                i, ns.string(ns.classEntry(l.m_classID)->m_nameOffset), l.m_count, l.m_objectsSize, l.m_arraysSize,
                l.m_pointersInArraysCount, l.m_arrayFixupCount, l.m_pointerFixupCount, l.m_pointerArrayFixupCount);
  }
  std::printf("  user fix-ups %u (%u bytes), header-class instances %u with %u children\n", h.m_userFixupCount,
              h.m_userFixupDataSize, h.m_headerClassInstanceCount, h.m_headerClassChildCount);
  for (uint32_t i = 0; i < h.m_userFixupCount; ++i) {
    std::printf("    user fix-up %u: '%s', %u bytes\n", i, typeName(ns, image.m_userFixups[i].m_typeIndex),
                image.m_userFixups[i].m_size);
  }
  std::printf("  packed fix-ups: %u pointer-array records in %u bytes, %u pointer records in %u bytes, %u array "
              "records in %u bytes\n",
              h.m_pointerArrayFixupCount, h.m_pointerArrayFixupSize, h.m_pointerFixupCount, h.m_pointerFixupSize,
              h.m_arrayFixupCount, h.m_arrayFixupSize);
}

// Engine messages go to the standard output, in order with the tool's own lines.
class StdoutSink : public PTTYCallback {
public:
  int32_t print(uint32_t level, const char* text) override {
    std::printf("  [%u] %s", level, text);
    return 0;
  }
};

// The name of an asset class for printing ("?" when there is none).
const char* assetTypeName(const PClassDescriptor* cls) {
  return cls != nullptr && cls->m_name != nullptr ? cls->m_name : "?";
}

// Registers the classes a cluster file of references and imports needs.
void startRegistry() {
  for (PClassDescriptor* cls : {&PClassDescriptor::staticClassDescriptor(), &stringClassDescriptor(),
                                &PClassDescriptorDynamic::staticClassDescriptor(),
                                &PClassDataMemberDynamic::staticClassDescriptor()}) {
    cls->registerClass();
  }
  registerAssetReferenceClasses();
  PSerialization::PUtilitySerialization::initialise();
  initializeClassRegistry();
  PAssetReference::createRegistryLocks();
}

// Registers the references of every cluster of the chain (what a load's
// finishing step does; running it again changes nothing).
PResult registerReferences(PCluster& first) {
  PClassDescriptor& refClass = PAssetReference::staticClassDescriptor();
  for (PCluster* cluster = &first; cluster != nullptr; cluster = cluster->m_nextInChain) {
    for (PInstanceList* list = cluster->firstList(); list != nullptr; list = cluster->nextList(list)) {
      if (list->m_class == &refClass) {
        const PResult result = refClass.fixupInstanceList(list);
        if (result != kResultOk) {
          return result;
        }
      }
    }
  }
  return kResultOk;
}

int resolveImports(const char* importsPath, const char* exportsPath) {
  StdoutSink sink;
  ttySetCallback(&sink);
  startRegistry();
  int status = 0;
  {
    PCluster exports;
    PResult result = exports.loadFromFile(exportsPath);
    if (result == kResultOk) {
      result = registerReferences(exports);
    }
    std::printf("exports '%s': result %u\n", exportsPath, result);
    PArray<PAssetReference*> all;
    PAssetReference::findAssetReferences(all, nullptr, nullptr, nullptr);
    for (PAssetReference* r : all) {
      std::printf("  export '%s' (%s)\n", r->m_id.c_str(), assetTypeName(r->m_assetType));
    }
    PCluster imports;
    PResult loaded = result == kResultOk ? imports.loadFromFile(importsPath) : result;
    if (loaded == kResultOk) {
      loaded = registerReferences(imports);
    }
    std::printf("imports '%s': result %u\n", importsPath, loaded);
    if (result != kResultOk || loaded != kResultOk) {
      status = static_cast<int>(result != kResultOk ? result : loaded);
    } else {
      // Outcomes are read before resolving: resolution empties the waiting chains.
      PClassDescriptor& importClass = PAssetReferenceImport::staticClassDescriptor();
      for (PCluster* cluster = &imports; cluster != nullptr; cluster = cluster->m_nextInChain) {
        for (PClusterObjectIterator it(*cluster, importClass); it.valid(); it.next()) {
          const auto* import = static_cast<const PAssetReferenceImport*>(it.object());
          const char* id = import->m_id.c_str() != nullptr ? import->m_id.c_str() : "";
          const PAssetReference* found = GetAssetReferenceByID(id);
          std::printf("  import '%s' (%s)%s: %s\n", id, assetTypeName(import->m_targetAssetType),
                      import->m_pending != nullptr ? "" : " unused", found != nullptr ? "found" : "missing");
        }
      }
      const PResult resolved = resolveAssetReferences(imports);
      const PResult bound = resolved == kResultOk ? resolveAssetReferenceImports(imports) : resolved;
      std::printf("resolved: result %u\n", bound);
      status = static_cast<int>(bound);
    }
  }
  ttySetCallback(nullptr);
  std::fflush(stdout);
  return status;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[2], "--exports") == 0) {
    return resolveImports(argv[1], argv[3]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: cluster_inspect <file.radad> | <imports.radad> --exports <exports.radad>\n");
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!readWholeFile(argv[1], bytes)) {
    std::fprintf(stderr, "cannot read '%s'\n", argv[1]);
    return static_cast<int>(kResultCannotOpen);
  }
  uint64_t offset = 0;
  uint32_t number = 0;
  while (offset < bytes.size()) {
    PClusterImage image;
    const PResult result = readClusterImage(bytes.data(), bytes.size(), offset, image);
    if (result != kResultOk) {
      std::printf("cluster %u at %" PRIu64 ": result %u\n", number, offset, result);
      return static_cast<int>(result);
    }
    printCluster(image, number++);
    offset = image.m_end;
  }
  std::printf("%u clusters, %zu bytes\n", number, bytes.size());
  return 0;
}
