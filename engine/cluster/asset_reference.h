// Asset references: a cluster offers an object to other clusters under a
// string ID (PAssetReference, registered in a process-wide registry of five
// hashed buckets), and refers to objects of other clusters through imports
// (PAssetReferenceImport) whose waiting pointer slots are written when the
// cluster's references are resolved.
//
// An ID is an owner part, "#", and a name part (after the last "#"). IDs
// compare by hash first; then name parts byte by byte, then owner parts
// without regard to case (shorter first); an ID without "#" compares whole,
// without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/container/red_black_tree.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;
class PCluster;
struct PInstanceList;
template <class T>
class PArray;

class PAssetReference : public PBase {
public:
  // An unregistered reference to the default PBase object with class PBase.
  PAssetReference();
  // Unregisters the reference and frees an owned ID.
  ~PAssetReference();
  PAssetReference(const PAssetReference&) = delete;
  PAssetReference& operator=(const PAssetReference&) = delete;

  // Creates the registry's bucket locks: 0, 22 when they exist, 9 when one
  // cannot be made. Engine start-up calls it before any reference is used.
  static PResult createRegistryLocks();
  // Closes the bucket locks and frees the fallback objects; engine shutdown.
  static void closeRegistryLocks();
  // Whether the locks exist.
  static bool registryLocksCreated();

  // Enters the reference into its bucket: 0; 21 for an empty ID or before the
  // locks exist; 18 when an equal ID is registered (this one stays out).
  static PResult registerReference(PAssetReference& reference);
  // Takes the reference out of its bucket when it is in one, then frees an owned ID.
  static void unregisterReference(PAssetReference& reference);

  // A new reference in a one-object list of the cluster, registered when its
  // ID is free (else returned unregistered); null for a null ID or when the
  // list cannot be made.
  static PAssetReference* create(const char* id, void* asset, PClassDescriptor* assetType, PCluster* cluster);

  // Replaces the array's contents with the registered references whose ID
  // matches the patterns (substring match, letters without regard to case;
  // null or empty matches everything) and whose asset class is cls or derives
  // from it (null: any), bucket by bucket in tree order. 0, or 13 when the
  // array cannot grow.
  static PResult findAssetReferences(PArray<PAssetReference*>& result, const char* namePattern,
                                     const char* ownerPattern, const PClassDescriptor* cls);

  // Script methods.
  const PString& getID() const { return m_id; }
  void* getAsset() const { return m_asset; }
  PClassDescriptor* getAssetType() const { return m_assetType; }

  // The descriptor ("PAssetReference", flag 0x8, with the script methods and functions).
  static PClassDescriptor& staticClassDescriptor();

  uint64_t m_reserved = 0;
  PRedBlackTreeNode m_node;   // self-linked when not registered
  uint32_t m_hash = 0;        // of the ID, set when registered
  const char* m_key = nullptr;  // the ID's text while registered
  PString m_id;
  void* m_asset = nullptr;
  PClassDescriptor* m_assetType = nullptr;
  PCluster* m_cluster = nullptr;
};

static_assert(sizeof(PAssetReference) == 80);
static_assert(offsetof(PAssetReference, m_id) == 48 && offsetof(PAssetReference, m_asset) == 56 &&
              offsetof(PAssetReference, m_assetType) == 64);

class PAssetReferenceImport : public PBase {
public:
  // Target class PBase, no ID, no waiting slots.
  PAssetReferenceImport();
  // Frees an owned ID.
  ~PAssetReferenceImport();
  PAssetReferenceImport(const PAssetReferenceImport&) = delete;
  PAssetReferenceImport& operator=(const PAssetReferenceImport&) = delete;

  // Pushes a pointer slot (8 bytes, any alignment) onto the front of the waiting chain.
  void chainSlot(void* slot);

  static PClassDescriptor& staticClassDescriptor();

  PClassDescriptor* m_targetAssetType = nullptr;
  PString m_id;
  void* m_pending = nullptr;  // first waiting slot; each holds the next, null ends
};

static_assert(sizeof(PAssetReferenceImport) == 24);

// The stored form of a pointer to an import: its slot number in the list as a
// big-endian 16-bit value. The written count carries the owned flag.
constexpr uint32_t kImportReferenceBytes = 2;
constexpr uint32_t kImportReferenceOwnedFlag = 0x80000000u;

// Writes the stored form of a pointer to an import of the list: 0; 7 without
// a list; 19 when the object is not one of its slots; 20 past 16 bits.
PResult writeImportReference(const PInstanceList* imports, const void* importBase, uint8_t bytes[2], uint32_t* count);
// The import a stored reference names: 0 with *import set; 7 without a list;
// 6 when the bytes are not 2 long or the slot number lies past the list's
// capacity (or names a free slot).
PResult readImportReference(const PInstanceList* imports, const uint8_t* bytes, uint32_t count,
                            PAssetReferenceImport** import);

// The ID hash: 1973, then h * 33 + (c & 0x1F) over the UTF-8 code points.
uint32_t assetIdHash(const char* id);
// The ID order: negative, 0 or positive.
int32_t compareAssetIds(uint32_t hashA, const char* a, uint32_t hashB, const char* b);

// The registered reference with the ID (script function "GetAssetReferenceByID"); null for a null or empty ID.
PAssetReference* GetAssetReferenceByID(const char* id);
// The first registered reference to the asset, buckets 0 to 4 in tree order
// (script function "GetAssetReferenceByAsset").
PAssetReference* GetAssetReferenceByAsset(const void* asset);

// The object every import of the class that finds nothing receives: one per
// class, made on first use, freed by closeRegistryLocks. Null when the class
// cannot construct one.
void* assetFallbackObject(PClassDescriptor& cls);

// Whether objects of a can be used as objects of b: same size, alignment,
// base offsets and the same members (name, offset, type, pointer flag).
bool classLayoutsMatch(const PClassDescriptor& a, const PClassDescriptor& b);

// For each cluster of the chain not yet resolved: every import with waiting
// slots looks its ID up and writes the asset (a reported wrong class is used
// anyway; a missing asset gets the class's fallback object, reported) into
// each waiting slot. Always 0.
PResult resolveAssetReferences(PCluster& first);
// For each cluster of the chain not yet bound: classes the cluster brought
// that another cluster exports under their name are replaced by the exported
// class when the layouts match (else reported and kept); then every instance
// list other than references, imports and dynamic classes runs its class's
// post-load hook. The first non-zero hook result, else 0.
PResult resolveAssetReferenceImports(PCluster& first);

// Registers both descriptors (engine start-up; tests).
void registerAssetReferenceClasses();

} // namespace Radad
