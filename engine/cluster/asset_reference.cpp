#include "engine/cluster/asset_reference.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"

namespace Radad {

namespace {

constexpr uint32_t kBucketCount = 5;

// One dedicated object per class for imports that find nothing: handing out
// the class's default image would let writes through one importer change
// every object constructed later.
struct FallbackObject {
  FallbackObject* m_next;
  PClassDescriptor* m_class;
  uint8_t* m_block;
};

struct Bucket {
  PRedBlackTree m_tree;
  // Lookups share it; registration, removal and enumeration hold it alone.
  std::atomic<std::shared_mutex*> m_lock{nullptr};
};

struct Registry {
  Bucket m_buckets[kBucketCount];
  std::mutex m_fallbackLock;
  FallbackObject* m_fallbacks = nullptr;
  std::atomic<bool> m_locksCreated{false};
};

// Lives for the whole process: references destroyed during teardown still
// unlink themselves from it.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// A held bucket lock in either mode; nothing when the locks are closed.
class BucketGuard {
public:
  BucketGuard(Bucket& bucket, bool exclusive) : m_exclusive(exclusive) {
    m_lock = bucket.m_lock.load(std::memory_order_acquire);
    if (m_lock != nullptr) {
      exclusive ? m_lock->lock() : m_lock->lock_shared();
    }
  }
  ~BucketGuard() {
    if (m_lock != nullptr) {
      m_exclusive ? m_lock->unlock() : m_lock->unlock_shared();
    }
  }
  BucketGuard(const BucketGuard&) = delete;
  BucketGuard& operator=(const BucketGuard&) = delete;

private:
  std::shared_mutex* m_lock;
  bool m_exclusive;
};

PAssetReference* referenceOf(PRedBlackTreeNode* node) {
  return reinterpret_cast<PAssetReference*>(reinterpret_cast<uint8_t*>(node) - offsetof(PAssetReference, m_node));
}

int32_t sign(int32_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

uint8_t upperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

int32_t compareNoCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t x = upperAscii(static_cast<uint8_t>(a[i]));
    const uint8_t y = upperAscii(static_cast<uint8_t>(b[i]));
    if (x != y || x == 0) {
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
  return 0;
}

// One code point of UTF-8 text (following bytes are not validated; a NUL
// among them ends the text). Advances *text.
uint32_t nextCodePoint(const char*& text) {
  const auto lead = static_cast<uint8_t>(*text++);
  uint32_t following = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
  uint32_t c = following == 0 ? lead : lead & ((1u << (6 - following)) - 1);
  for (; following > 0 && *text != '\0'; --following) {
    c = (c << 6) | (static_cast<uint8_t>(*text++) & 0x3F);
  }
  return c;
}

// The code point upper-cased when it is a letter up to 255 in the C locale.
uint32_t foldPatternCodePoint(uint32_t c) { return c < 128 ? upperAscii(static_cast<uint8_t>(c)) : c; }

// Whether the pattern's code points follow at t within [t, end).
bool matchesAt(const char* t, const char* end, const char* pattern) {
  while (*pattern != '\0') {
    if (t >= end || foldPatternCodePoint(nextCodePoint(t)) != foldPatternCodePoint(nextCodePoint(pattern))) {
      return false;
    }
  }
  return true;
}

// Where the first match of the pattern begins in [text, end), or null; an
// empty pattern matches at the start.
const char* findPattern(const char* text, const char* end, const char* pattern) {
  if (*pattern == '\0') {
    return text;
  }
  for (const char* start = text; start < end; nextCodePoint(start)) {
    if (matchesAt(start, end, pattern)) {
      return start;
    }
  }
  return nullptr;
}

bool referenceMatches(const PAssetReference& reference, const char* namePattern, const char* ownerPattern,
                      const PClassDescriptor* cls) {
  if (cls != nullptr && (reference.m_assetType == nullptr || !reference.m_assetType->isTypeOf(*cls))) {
    return false;
  }
  const char* id = reference.m_id.c_str();
  if (id == nullptr) {
    id = "";
  }
  const char* end = id + std::strlen(id);
  const char* hash = std::strrchr(id, '#');
  const char* name = hash != nullptr ? hash + 1 : id;
  if (ownerPattern != nullptr) {
    const char* match = findPattern(id, end, ownerPattern);
    if (match == nullptr || (hash != nullptr && match >= name)) {
      return false;
    }
  }
  return namePattern == nullptr || findPattern(name, end, namePattern) != nullptr;
}

void* defaultPBaseObject() { return PBase::staticClassDescriptor().getDefaultObject(); }

// Frees the owned characters of a string and clears it.
void clearString(PString& text) {
  releaseTaggedPointer(&text.m_buffer);
  text.m_buffer = 0;
}

// An owned copy of the text; false when memory is short.
bool assignString(PString& text, const char* characters) {
  clearString(text);
  void* copy = duplicateMemory(characters, std::strlen(characters) + 1);
  if (copy == nullptr) {
    return false;
  }
  text.m_buffer = reinterpret_cast<uintptr_t>(copy);
  return true;
}

} // namespace

// ---- IDs ----

uint32_t assetIdHash(const char* id) {
  uint32_t h = 1973;
  if (id == nullptr) {
    return h;
  }
  while (*id != '\0') {
    h = h * 33 + (nextCodePoint(id) & 0x1F);
  }
  return h;
}

int32_t compareAssetIds(uint32_t hashA, const char* a, uint32_t hashB, const char* b) {
  if (hashA != hashB) {
    return hashA < hashB ? -1 : 1;
  }
  const char* hashInA = std::strrchr(a, '#');
  const char* hashInB = std::strrchr(b, '#');
  if (hashInA == nullptr || hashInB == nullptr) {
    const size_t length = std::strlen(a) + 1;
    return compareNoCase(a, b, length);
  }
  const int32_t names = sign(std::strcmp(hashInA + 1, hashInB + 1));
  if (names != 0) {
    return names;
  }
  const size_t ownerA = static_cast<size_t>(hashInA - a);
  const size_t ownerB = static_cast<size_t>(hashInB - b);
  if (ownerA != ownerB) {
    return ownerA < ownerB ? -1 : 1;
  }
  return compareNoCase(a, b, ownerA);
}

// ---- Registry ----

PResult PAssetReference::createRegistryLocks() {
  Registry& r = registry();
  if (r.m_locksCreated.load(std::memory_order_acquire)) {
    return kResultAlreadyCreated;
  }
  std::shared_mutex* made[kBucketCount] = {};
  for (uint32_t i = 0; i < kBucketCount; ++i) {
    made[i] = new (std::nothrow) std::shared_mutex();
    if (made[i] == nullptr) {
      for (uint32_t j = 0; j < i; ++j) {
        delete made[j];
      }
      return kResultFailed;
    }
  }
  for (uint32_t i = 0; i < kBucketCount; ++i) {
    r.m_buckets[i].m_lock.store(made[i], std::memory_order_release);
  }
  r.m_locksCreated.store(true, std::memory_order_release);
  return kResultOk;
}

void PAssetReference::closeRegistryLocks() {
  Registry& r = registry();
  if (!r.m_locksCreated.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  for (Bucket& bucket : r.m_buckets) {
    delete bucket.m_lock.exchange(nullptr, std::memory_order_acq_rel);
  }
  std::lock_guard guard(r.m_fallbackLock);
  while (FallbackObject* f = r.m_fallbacks) {
    r.m_fallbacks = f->m_next;
    f->m_class->destructInPlace(f->m_block + f->m_class->m_offsetToBaseInAllocatedBlock);
    engineFree(f->m_block);
    engineFree(f);
  }
}

bool PAssetReference::registryLocksCreated() { return registry().m_locksCreated.load(std::memory_order_acquire); }

PResult PAssetReference::registerReference(PAssetReference& reference) {
  const char* id = reference.m_id.c_str();
  if (id == nullptr || *id == '\0') {
    return kResultMissing;
  }
  Registry& r = registry();
  if (!registryLocksCreated()) {
    return kResultMissing;
  }
  reference.m_node.selfLink();
  reference.m_hash = assetIdHash(id);
  reference.m_key = id;
  Bucket& bucket = r.m_buckets[reference.m_hash % kBucketCount];
  BucketGuard guard(bucket, true);
  PRedBlackTreeNode* parent = nullptr;
  bool left = false;
  for (PRedBlackTreeNode* node = bucket.m_tree.root(); !bucket.m_tree.isSentinel(node);) {
    const PAssetReference* other = referenceOf(node);
    const int32_t order = compareAssetIds(reference.m_hash, id, other->m_hash, other->m_key);
    if (order == 0) {
      reference.m_key = nullptr;
      return kResultDuplicate;
    }
    parent = node;
    left = order < 0;
    node = left ? node->m_left : node->m_right;
  }
  bucket.m_tree.linkLeaf(parent, left, &reference.m_node);
  bucket.m_tree.rebalanceAfterInsert(&reference.m_node);
  return kResultOk;
}

void PAssetReference::unregisterReference(PAssetReference& reference) {
  if (reference.m_key != nullptr && reference.m_node.isLinked()) {
    Bucket& bucket = registry().m_buckets[reference.m_hash % kBucketCount];
    // With the locks closed only teardown runs: the node leaves without a lock.
    BucketGuard guard(bucket, true);
    bucket.m_tree.remove(&reference.m_node);
  }
  reference.m_key = nullptr;
  reference.m_node.selfLink();
  clearString(reference.m_id);
}

PAssetReference* GetAssetReferenceByID(const char* id) {
  if (id == nullptr || *id == '\0') {
    return nullptr;
  }
  const uint32_t hash = assetIdHash(id);
  Bucket& bucket = registry().m_buckets[hash % kBucketCount];
  BucketGuard guard(bucket, false);
  for (PRedBlackTreeNode* node = bucket.m_tree.root(); !bucket.m_tree.isSentinel(node);) {
    PAssetReference* reference = referenceOf(node);
    const int32_t order = compareAssetIds(hash, id, reference->m_hash, reference->m_key);
    if (order == 0) {
      return reference;
    }
    node = order < 0 ? node->m_left : node->m_right;
  }
  return nullptr;
}

PAssetReference* GetAssetReferenceByAsset(const void* asset) {
  for (Bucket& bucket : registry().m_buckets) {
    BucketGuard guard(bucket, false);
    for (PRedBlackTreeNode* node = bucket.m_tree.first(); node != bucket.m_tree.end(); node = bucket.m_tree.next(node)) {
      if (referenceOf(node)->m_asset == asset) {
        return referenceOf(node);
      }
    }
  }
  return nullptr;
}

PResult PAssetReference::findAssetReferences(PArray<PAssetReference*>& result, const char* namePattern,
                                             const char* ownerPattern, const PClassDescriptor* cls) {
  uint32_t stored = 0;
  for (Bucket& bucket : registry().m_buckets) {
    BucketGuard guard(bucket, true);
    for (PRedBlackTreeNode* node = bucket.m_tree.first(); node != bucket.m_tree.end(); node = bucket.m_tree.next(node)) {
      PAssetReference* reference = referenceOf(node);
      if (!referenceMatches(*reference, namePattern, ownerPattern, cls)) {
        continue;
      }
      if (stored >= result.count()) {
        const PResult grown = result.resize(result.count() == 0 ? 1 : result.count() * 2);
        if (grown != kResultOk) {
          return kResultOutOfMemory;
        }
      }
      result[stored++] = reference;
    }
  }
  return stored == result.count() ? kResultOk : result.resize(stored);
}

// ---- The reference ----

PAssetReference::PAssetReference() : m_asset(defaultPBaseObject()), m_assetType(&PBase::staticClassDescriptor()) {}

PAssetReference::~PAssetReference() { unregisterReference(*this); }

PAssetReference* PAssetReference::create(const char* id, void* asset, PClassDescriptor* assetType, PCluster* cluster) {
  if (id == nullptr || cluster == nullptr) {
    return nullptr;
  }
  PClassDescriptor& cls = staticClassDescriptor();
  auto* reference = static_cast<PAssetReference*>(cluster->createObjects(1, &cls, 0));
  if (reference == nullptr) {
    return nullptr;
  }
  reference->m_asset = asset;
  reference->m_assetType = assetType;
  reference->m_cluster = cluster;
  if (assignString(reference->m_id, id)) {
    registerReference(*reference);  // a taken ID leaves it unregistered
  }
  return reference;
}

PAssetReferenceImport::PAssetReferenceImport() : m_targetAssetType(&PBase::staticClassDescriptor()) {}

PAssetReferenceImport::~PAssetReferenceImport() { clearString(m_id); }

void PAssetReferenceImport::chainSlot(void* slot) {
  std::memcpy(slot, &m_pending, sizeof m_pending);
  m_pending = slot;
}

// ---- The stored form of import pointers ----

PResult writeImportReference(const PInstanceList* imports, const void* importBase, uint8_t bytes[2], uint32_t* count) {
  if (imports == nullptr) {
    return kResultBadFormat;
  }
  const auto* at = static_cast<const uint8_t*>(importBase);
  const uint32_t size = imports->m_class->m_size;
  if (at < imports->m_firstBase || at >= imports->m_firstBase + uint64_t{imports->m_capacity} * size ||
      (at - imports->m_firstBase) % size != 0) {
    return kResultNotFound;
  }
  const uint64_t slot = static_cast<uint64_t>(at - imports->m_firstBase) / size;
  if (slot > 0xFFFF) {
    return kResultRefused;
  }
  bytes[0] = static_cast<uint8_t>(slot >> 8);
  bytes[1] = static_cast<uint8_t>(slot);
  *count = kImportReferenceOwnedFlag | kImportReferenceBytes;
  return kResultOk;
}

PResult readImportReference(const PInstanceList* imports, const uint8_t* bytes, uint32_t count,
                            PAssetReferenceImport** import) {
  *import = nullptr;
  if (imports == nullptr) {
    return kResultBadFormat;
  }
  if ((count & kCountMask) != kImportReferenceBytes) {
    return kResultInvalidData;
  }
  const uint32_t slot = (uint32_t{bytes[0]} << 8) | bytes[1];
  if (slot >= imports->m_capacity) {
    return kResultInvalidData;
  }
  void* base = imports->getObject(slot);
  if (base == nullptr) {
    return kResultInvalidData;
  }
  *import = static_cast<PAssetReferenceImport*>(base);
  return kResultOk;
}

// ---- Fallbacks and class checks ----

void* assetFallbackObject(PClassDescriptor& cls) {
  Registry& r = registry();
  std::lock_guard guard(r.m_fallbackLock);
  for (FallbackObject* f = r.m_fallbacks; f != nullptr; f = f->m_next) {
    if (f->m_class == &cls) {
      return f->m_block + cls.m_offsetToBaseInAllocatedBlock;
    }
  }
  if (cls.m_size == 0) {
    return nullptr;
  }
  auto* record = static_cast<FallbackObject*>(engineAllocate(sizeof(FallbackObject), alignof(FallbackObject), -1));
  auto* block = static_cast<uint8_t*>(engineAllocate(cls.m_size, cls.m_alignment < 8 ? 8 : cls.m_alignment, -1));
  void* base = block != nullptr ? cls.constructDefault(block + cls.m_offsetToBaseInAllocatedBlock) : nullptr;
  if (record == nullptr || base == nullptr) {
    engineFree(record);
    engineFree(block);
    return nullptr;
  }
  *record = FallbackObject{r.m_fallbacks, &cls, block};
  r.m_fallbacks = record;
  return base;
}

namespace {

// The members of cls and its ancestors, nearest class first.
void collectMembers(const PClassDescriptor& cls, std::vector<const PClassDataMember*>& members) {
  for (const PClassDescriptor* c = &cls; c != nullptr; c = c->m_parent) {
    for (PClassDataMember* m = c->firstDataMember(); m != nullptr; m = c->nextDataMember(m)) {
      members.push_back(m);
    }
  }
}

int64_t memberOffsetFromBase(const PClassDataMember& m) { return int64_t{m.m_offset} - m.m_owner->m_offsetToBase; }

} // namespace

bool classLayoutsMatch(const PClassDescriptor& a, const PClassDescriptor& b) {
  if (a.m_size != b.m_size || a.m_alignment != b.m_alignment ||
      a.m_offsetToBaseInAllocatedBlock != b.m_offsetToBaseInAllocatedBlock) {
    return false;
  }
  std::vector<const PClassDataMember*> ma;
  std::vector<const PClassDataMember*> mb;
  collectMembers(a, ma);
  collectMembers(b, mb);
  if (ma.size() != mb.size()) {
    return false;
  }
  for (const PClassDataMember* m : ma) {
    bool found = false;
    for (const PClassDataMember* n : mb) {
      if (m->m_name != nullptr && n->m_name != nullptr && std::strcmp(m->m_name, n->m_name) == 0) {
        found = memberOffsetFromBase(*m) == memberOffsetFromBase(*n) && m->m_type == n->m_type &&
                (m->m_flags & kMemberPointer) == (n->m_flags & kMemberPointer) && m->arrayKind() == n->arrayKind() &&
                m->layoutCount() == n->layoutCount();
        break;
      }
    }
    if (!found) {
      return false;
    }
  }
  return true;
}

// ---- Resolution ----

PResult resolveAssetReferences(PCluster& first) {
  PClassDescriptor& importClass = PAssetReferenceImport::staticClassDescriptor();
  for (PCluster* cluster = &first; cluster != nullptr; cluster = cluster->m_nextInChain) {
    if ((cluster->m_flags & kClusterImportsResolved) != 0) {
      continue;
    }
    for (PClusterObjectIterator it(*cluster, importClass); it.valid(); it.next()) {
      auto* import = static_cast<PAssetReferenceImport*>(it.object());
      if (import->m_pending == nullptr) {
        continue;
      }
      PClassDescriptor* target = import->m_targetAssetType;
      const char* id = import->m_id.c_str() != nullptr ? import->m_id.c_str() : "";
      const char* targetName = target != nullptr && target->m_name != nullptr ? target->m_name : "";
      void* asset = nullptr;
      if (PAssetReference* found = GetAssetReferenceByID(id)) {
        if (target != nullptr && (found->m_assetType == nullptr || !found->m_assetType->isTypeOf(*target))) {
          ttyPrintf(1, "Found asset %s of wrong type, wanted %s, got %s\n", id, targetName,
                    found->m_assetType != nullptr && found->m_assetType->m_name != nullptr ? found->m_assetType->m_name
                                                                                           : "");
        }
        asset = found->m_asset;
      } else {
        ttyPrintf(1, "Failed to find asset %s of type %s, using fallback\n", id, targetName);
        asset = target != nullptr ? assetFallbackObject(*target) : nullptr;
      }
      void* written = asset != nullptr && target != nullptr ? static_cast<uint8_t*>(asset) - target->m_offsetToBase
                                                            : asset;
      for (void* slot = import->m_pending; slot != nullptr;) {
        void* next;
        std::memcpy(&next, slot, sizeof next);
        std::memcpy(slot, &written, sizeof written);
        slot = next;
      }
      import->m_pending = nullptr;
    }
    cluster->m_flags |= kClusterImportsResolved;
  }
  return kResultOk;
}

namespace {

void collectClass(PClassDescriptor* cls, void* context) {
  static_cast<std::vector<PClassDescriptor*>*>(context)->push_back(cls);
}

// The class that another cluster exports under the class's name, through an
// import of the cluster whose target is a class descriptor; null when none.
PClassDescriptor* exportedClassFor(PCluster& cluster, const PClassDescriptor& cls) {
  PClassDescriptor& classClass = PClassDescriptor::staticClassDescriptor();
  for (PClusterObjectIterator it(cluster, PAssetReferenceImport::staticClassDescriptor()); it.valid(); it.next()) {
    const auto* import = static_cast<const PAssetReferenceImport*>(it.object());
    const char* id = import->m_id.c_str();
    if (import->m_targetAssetType == nullptr || !import->m_targetAssetType->isTypeOf(classClass) || id == nullptr ||
        std::strcmp(id, cls.m_name) != 0) {
      continue;
    }
    const PAssetReference* reference = GetAssetReferenceByID(id);
    if (reference == nullptr || reference->m_asset == nullptr || reference->m_assetType == nullptr ||
        !reference->m_assetType->isTypeOf(classClass)) {
      return nullptr;
    }
    return reinterpret_cast<PClassDescriptor*>(static_cast<uint8_t*>(reference->m_asset) -
                                               compiledOffsetToBase<PClassDescriptor>());
  }
  return nullptr;
}

} // namespace

PResult resolveAssetReferenceImports(PCluster& first) {
  const PClassDescriptor* skipped[] = {&PAssetReference::staticClassDescriptor(),
                                       &PAssetReferenceImport::staticClassDescriptor(),
                                       &PClassDescriptorDynamic::staticClassDescriptor()};
  for (PCluster* cluster = &first; cluster != nullptr; cluster = cluster->m_nextInChain) {
    if ((cluster->m_flags & kClusterReferencesBound) != 0) {
      continue;
    }
    std::vector<PClassDescriptor*> classes;
    forEachClassOf(*cluster, collectClass, &classes);
    for (PClassDescriptor* cls : classes) {
      if (cls->m_name == nullptr) {
        continue;
      }
      PClassDescriptor* exported = exportedClassFor(*cluster, *cls);
      if (exported == nullptr || exported == cls) {
        continue;
      }
      // Objects laid out for one class cannot be read through another layout.
      if (!classLayoutsMatch(*cls, *exported)) {
        ttyPrintf(1, "Imported class '%s' does not match the layout of the cluster's class; keeping the cluster's class\n",
                  cls->m_name);
        continue;
      }
      for (PInstanceList* list = cluster->firstList(); list != nullptr; list = cluster->nextList(list)) {
        if (list->m_class == cls) {
          list->m_class = exported;
        }
      }
      if (cls->hasFlags(kClassDynamic)) {
        delete cls;
      }
    }
    for (PInstanceList* list = cluster->firstList(); list != nullptr; list = cluster->nextList(list)) {
      if (list->m_class == skipped[0] || list->m_class == skipped[1] || list->m_class == skipped[2]) {
        continue;
      }
      const PResult result = list->m_class->fixupInstanceList(list);
      if (result != kResultOk) {
        return result;
      }
    }
    cluster->m_flags |= kClusterReferencesBound;
  }
  return kResultOk;
}

// ---- Reflection and script interface ----

namespace {

PAssetReference* referenceOfBase(void* base) {
  return base != nullptr ? reinterpret_cast<PAssetReference*>(static_cast<uint8_t*>(base) -
                                                               compiledOffsetToBase<PAssetReference>())
                         : nullptr;
}

// reference:getAsset() -> the asset as an object of its class (nil for none)
PTypedObject assetObjectOf(PAssetReference& reference) { return {reference.getAsset(), reference.getAssetType()}; }

// reference:getAssetType() -> the asset's class; a reference made without a
// class gives nil rather than a reference to nothing.
const PClassDescriptor* assetClassOf(PAssetReference& reference) { return reference.getAssetType(); }

// GetAssetReferenceByAsset(object) -> the reference of the object's base, or nil
PAssetReference* assetReferenceOf(const PBase& asset) { return GetAssetReferenceByAsset(&asset); }

const PType* assetTypeOf(const void* field, const void*) {
  return *static_cast<PClassDescriptor* const*>(field);
}

void registerAssetReference(PClassDescriptor& d) {
  static PClassDataMember id(d, stringClassDescriptor(), "m_id", offsetof(PAssetReference, m_id), 0x10);
  static PClassDataMember asset(d, PBase::staticClassDescriptor(), "m_asset", offsetof(PAssetReference, m_asset),
                                0x12 | kMemberDynamicType);
  static PClassDataMemberDynamicType assetType(asset, assetTypeOf,
                                               static_cast<int32_t>(offsetof(PAssetReference, m_assetType)));
  static PClassDataMember type(d, PClassDescriptor::staticClassDescriptor(), "m_assetType",
                               offsetof(PAssetReference, m_assetType), 0x12);

  static PMethodCallerConcrete<decltype(&PAssetReference::getID)> getID(&PAssetReference::getID);
  static PMethodCallerConcrete<decltype(&assetObjectOf)> getAsset(&assetObjectOf);
  static PMethodCallerConcrete<decltype(&assetClassOf)> getAssetType(&assetClassOf);
  static PClassCallable methods[3];
  const char* methodNames[] = {"getID", "getAsset", "getAssetType"};
  PCaller* methodCallers[] = {&getID, &getAsset, &getAssetType};
  for (uint32_t i = 0; i < 3; ++i) {
    if (d.findOwnMethod(methodNames[i]) == nullptr) {
      d.addMethod(methods[i], methodNames[i], methodCallers[i]);
    }
  }
  static PFunctionCallerConcrete<decltype(&GetAssetReferenceByID)> byId(&GetAssetReferenceByID);
  static PFunctionCallerConcrete<decltype(&assetReferenceOf)> byAsset(&assetReferenceOf);
  static PClassCallable functions[2];
  if (d.findOwnFunction("GetAssetReferenceByID") == nullptr) {
    d.addFunction(functions[0], "GetAssetReferenceByID", &byId);
  }
  if (d.findOwnFunction("GetAssetReferenceByAsset") == nullptr) {
    d.addFunction(functions[1], "GetAssetReferenceByAsset", &byAsset);
  }
}

class PAssetReferenceDescriptor final : public PClassDescriptorWithoutDefaultConstructor<PAssetReference, PBase> {
public:
  PAssetReferenceDescriptor() : PClassDescriptorWithoutDefaultConstructor("PAssetReference", registerAssetReference) {
    // The registry node links to the object itself: a copied image would not.
    markPositionDependent();
  }
  bool constructInPlace(void* blockStart) override {
    auto* reference = ::new (blockStart) PAssetReference();
    PAssetReference::registerReference(*reference);  // an empty ID stays out quietly
    return true;
  }
  void destructInPlace(void* base) override { referenceOfBase(base)->~PAssetReference(); }
  PResult fixupInstanceList(PInstanceList* list) override {
    if (list == nullptr) {
      return kResultNullArgument;
    }
    for (uint32_t i = 0; i < list->m_capacity; ++i) {
      PAssetReference* reference = referenceOfBase(list->getObject(i));
      if (reference == nullptr) {
        continue;
      }
      reference->m_cluster = list->m_cluster;
      if (reference->m_key != nullptr && GetAssetReferenceByID(reference->m_id.c_str()) == reference) {
        continue;  // registered by an earlier run of the hook
      }
      // A loaded node holds whatever the image held: it is in no tree yet.
      reference->m_key = nullptr;
      reference->m_node.selfLink();
      const PResult result = PAssetReference::registerReference(*reference);
      if (result != kResultOk) {
        return result;
      }
    }
    return kResultOk;
  }
};

void registerAssetReferenceImport(PClassDescriptor& d) {
  static PClassDataMember target(d, PClassDescriptor::staticClassDescriptor(), "m_targetAssetType",
                                 offsetof(PAssetReferenceImport, m_targetAssetType), 0x12);
  static PClassDataMember id(d, stringClassDescriptor(), "m_id", offsetof(PAssetReferenceImport, m_id), 0x10);
}

} // namespace

// Script value copies of an import take its target and a copy of its ID; the
// waiting slots stay with the import copied from.
template <>
struct PReflectionAssign<PAssetReferenceImport> {
  static void assign(PAssetReferenceImport& destination, const PAssetReferenceImport& source) {
    if (&destination != &source) {
      destination.m_targetAssetType = source.m_targetAssetType;
      const char* id = source.m_id.c_str();
      if (id != nullptr) {
        assignString(destination.m_id, id);
      } else {
        clearString(destination.m_id);
      }
    }
  }
};

namespace {

class PAssetReferenceImportDescriptor final : public PClassDescriptorConcrete<PAssetReferenceImport, PBase> {
public:
  PAssetReferenceImportDescriptor() : PClassDescriptorConcrete("PAssetReferenceImport", registerAssetReferenceImport) {}
  void destructInPlace(void* base) override {
    reinterpret_cast<PAssetReferenceImport*>(static_cast<uint8_t*>(base) -
                                             compiledOffsetToBase<PAssetReferenceImport>())
        ->~PAssetReferenceImport();
  }
};

} // namespace

PClassDescriptor& PAssetReference::staticClassDescriptor() {
  static PAssetReferenceDescriptor descriptor;
  return descriptor;
}

PClassDescriptor& PAssetReferenceImport::staticClassDescriptor() {
  static PAssetReferenceImportDescriptor descriptor;
  return descriptor;
}

void registerAssetReferenceClasses() {
  PAssetReference::staticClassDescriptor().registerClass();
  PAssetReferenceImport::staticClassDescriptor().registerClass();
}

} // namespace Radad
