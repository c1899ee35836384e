// cluster_inspect <file.radad>: prints each cluster's header, the classes and
// members of its packed namespace, its instance lists and its fix-up counts,
// after the format checks; then loads the cluster through the started engine,
// printing what the load reported (the class matching among it) and the
// objects per class it made. The next cluster starts where the loaded one
// ends, its texture section included. Exit code 0 when every cluster loads,
// else the result code of the first one that does not; 10 for a file that
// cannot be read, 6 for one that holds no cluster.
//
// cluster_inspect <imports.radad> --exports <exports.radad>: loads the second
// file, registers the assets it exports, loads the first and resolves its
// imports against them, printing each import's outcome and the resolution's
// messages (a missing asset gets its class's fallback object).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_format.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/container/array.h"
#include "engine/core/tty.h"
#include "engine/framework/engine_startup.h"
#include "engine/reflection/class_descriptor.h"
#include "platform/os/whole_file.h"

namespace {

using namespace Radad;

// The largest file read (every cluster of it is held and loaded at once).
constexpr uint64_t kFileLimit = 1ull << 30;

// "6 (invalid data)": a result with its meaning.
std::string describe(PResult result) {
  const char* text = resultText(result);
  return std::to_string(result) + (text != nullptr ? std::string(" (") + text + ")" : std::string());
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

// Engine messages go to the standard output, in order with the tool's own
// lines; while the engine starts they are only kept, and shown when the
// start fails.
class StdoutSink : public PTTYCallback {
public:
  int32_t print(uint32_t level, const char* text) override {
    if (m_keep) {
      m_kept += text;
    } else {
      std::printf("  [%u] %s", level, text);
    }
    return 0;
  }
  bool m_keep = false;
  std::string m_kept;
};

// The engine started for the life of the object, its messages on the standard output.
class EngineSession {
public:
  EngineSession() {
    ttySetCallback(&m_sink);
    m_sink.m_keep = true;
    m_result = initializeEngine();
    m_sink.m_keep = false;
    if (m_result != kResultOk) {
      std::printf("engine start-up: result %s\n%s", describe(m_result).c_str(), m_sink.m_kept.c_str());
    }
  }
  ~EngineSession() {
    // Clusters are gone by now: termination unregisters the classes their objects used.
    terminateEngine();
    ttySetCallback(nullptr);
    std::fflush(stdout);
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  PResult result() const { return m_result; }

private:
  StdoutSink m_sink;
  PResult m_result = kResultOk;
};

// The name of an asset class for printing ("?" when there is none).
const char* assetTypeName(const PClassDescriptor* cls) {
  return cls != nullptr && cls->m_name != nullptr ? cls->m_name : "?";
}

// The objects per class of a loaded cluster, in list order.
void printObjectCounts(const PCluster& cluster) {
  struct Count {
    const PClassDescriptor* cls;
    uint64_t objects;
  };
  std::vector<Count> counts;
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    bool found = false;
    for (Count& c : counts) {
      if (c.cls == list->m_class) {
        c.objects += list->m_liveCount;
        found = true;
      }
    }
    if (!found) {
      counts.push_back({list->m_class, list->m_liveCount});
    }
  }
  std::printf("  loaded: %zu classes\n", counts.size());
  for (const Count& c : counts) {
    std::printf("    %-32s %" PRIu64 " objects\n", assetTypeName(c.cls), c.objects);
  }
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

// Reads a cluster file whole: false, with the reason printed and *failure
// set, for a file that cannot be read (10) or holds no byte (6).
bool readClusterFile(const char* path, std::vector<uint8_t>& bytes, PResult& failure) {
  std::string message;
  if (Platform::Os::readWholeFile(path, kFileLimit, &bytes, &message) != Platform::Os::ReadFileResult::Ok) {
    std::printf("cluster_inspect: %s\n", message.c_str());
    failure = kResultCannotOpen;
    return false;
  }
  if (bytes.empty()) {
    std::printf("cluster_inspect: '%s' holds no cluster\n", path);
    failure = kResultInvalidData;
    return false;
  }
  return true;
}

// Loads every cluster of a file's bytes through the engine: the first into
// first, each further one into a new cluster appended to its chain, each
// starting where the loader says the one before ended. With details, each
// cluster's format report comes before its load and its objects per class
// after it. 0 or the first failure (printed).
PResult loadClusters(const std::vector<uint8_t>& bytes, PCluster& first, bool details, uint32_t& count) {
  count = 0;
  uint64_t offset = 0;
  while (offset < bytes.size()) {
    if (details) {
      PClusterImage image;
      const PResult read = readClusterImage(bytes.data(), bytes.size(), offset, image);
      if (read != kResultOk) {
        std::printf("cluster %u at %" PRIu64 ": result %s\n", count, offset, describe(read).c_str());
        return read;
      }
      printCluster(image, count);
    }
    PCluster* cluster = &first;
    if (count > 0) {
      cluster = new PCluster();
      first.appendToChain(cluster);
    }
    uint64_t next = offset;
    const PResult loaded = PSerialization::PBinary::loadClusterFromImage(bytes.data(), bytes.size(), offset, *cluster,
                                                                         &next);
    if (loaded != kResultOk) {
      std::printf("cluster %u at %" PRIu64 ": load result %s\n", count, offset, describe(loaded).c_str());
      return loaded;
    }
    if (details) {
      printObjectCounts(*cluster);
    }
    ++count;
    offset = next;
  }
  return kResultOk;
}

int inspectFile(const char* path) {
  std::vector<uint8_t> bytes;
  PResult result = kResultOk;
  if (!readClusterFile(path, bytes, result)) {
    return static_cast<int>(result);
  }
  EngineSession engine;
  if (engine.result() != kResultOk) {
    return static_cast<int>(engine.result());
  }
  uint32_t count = 0;
  {
    PCluster first;
    result = loadClusters(bytes, first, true, count);
  }
  if (result == kResultOk) {
    std::printf("%u clusters, %zu bytes\n", count, bytes.size());
  }
  return static_cast<int>(result);
}

// Loads a file for the --exports mode: 0 or the failure, printed.
PResult loadFile(const char* path, PCluster& first) {
  std::vector<uint8_t> bytes;
  PResult result = kResultOk;
  uint32_t count = 0;
  if (readClusterFile(path, bytes, result)) {
    result = loadClusters(bytes, first, false, count);
  }
  return result == kResultOk ? registerReferences(first) : result;
}

int resolveImports(const char* importsPath, const char* exportsPath) {
  EngineSession engine;
  if (engine.result() != kResultOk) {
    return static_cast<int>(engine.result());
  }
  int status = 0;
  {
    PCluster exports;
    const PResult result = loadFile(exportsPath, exports);
    std::printf("exports '%s': result %s\n", exportsPath, describe(result).c_str());
    PArray<PAssetReference*> all;
    PAssetReference::findAssetReferences(all, nullptr, nullptr, nullptr);
    for (PAssetReference* r : all) {
      std::printf("  export '%s' (%s)\n", r->m_id.c_str(), assetTypeName(r->m_assetType));
    }
    PCluster imports;
    const PResult loaded = result == kResultOk ? loadFile(importsPath, imports) : result;
    std::printf("imports '%s': result %s\n", importsPath, describe(loaded).c_str());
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
      std::printf("resolved: result %s\n", describe(bound).c_str());
      status = static_cast<int>(bound);
    }
  }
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
  return inspectFile(argv[1]);
}
