// A writer of small ".radad" cluster files for tests (the system itself never
// writes them). A description names classes, members and lists; the writer
// lays out the header, the packed namespace with its strings and default
// values, the list headers, object and array data, user fix-ups, header-class
// children and the given packed fix-up bytes, in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cluster/cluster_format.h"

namespace Radad::TestSupport {

struct ClusterMemberSpec {
  std::string m_name;
  std::string m_type;  // a class of the description, else a value type by name; empty: no type
  uint32_t m_offset = 0;
  uint32_t m_elementSize = 0;
  uint32_t m_flags = 0;
  uint32_t m_elementCount = 0;
};

struct ClusterClassSpec {
  std::string m_name;
  std::string m_super;  // empty: none
  uint32_t m_size = 0;  // object size in the file
  uint32_t m_flags = 0;  // kPackedClassDynamic, kPackedClassHeader
  uint32_t m_offsetFromParent = 0;
  uint32_t m_offsetToBase = 0;
  uint32_t m_offsetToBaseInAllocatedBlock = 0;
  std::vector<ClusterMemberSpec> m_members;
  std::vector<uint8_t> m_defaults;  // one object in the file layout; empty: none
};

struct ClusterListSpec {
  std::string m_class;
  uint32_t m_count = 0;
  std::vector<uint8_t> m_objects;  // m_count objects (and a header object's child data)
  std::vector<uint8_t> m_arrays;   // array data, addressed by array fix-ups
  uint32_t m_pointersInArrays = 0;
  uint32_t m_arrayFixups = 0;
  uint32_t m_pointerFixups = 0;
  uint32_t m_pointerArrayFixups = 0;

  // Appends bytes to the array data at the alignment; their byte offset.
  uint32_t appendArrayData(const void* bytes, uint32_t size, uint32_t alignment);
  // Appends a NUL-terminated text 2-aligned, as string data is stored; its byte offset.
  uint32_t appendString(const char* text);
};

struct ClusterUserFixupSpec {
  std::string m_type;  // a class of the description or a value type
  std::vector<uint8_t> m_bytes;
};

struct ClusterHeaderChildSpec {
  std::string m_type;
  uint32_t m_offset = 0;
  uint32_t m_flags = 0;
  uint32_t m_elementCount = 0;
};

struct ClusterPlan {
  std::vector<ClusterClassSpec> m_classes;
  std::vector<std::string> m_extraTypes;  // value types listed even when no member uses them
  std::vector<ClusterListSpec> m_lists;
  std::vector<ClusterUserFixupSpec> m_userFixups;
  // Per list of a header class, in list order: its children.
  std::vector<std::vector<ClusterHeaderChildSpec>> m_headerChildren;
  // Packed fix-up tables as bytes, with the record totals the header declares.
  std::vector<uint8_t> m_pointerArrayFixups;
  std::vector<uint8_t> m_pointerFixups;
  std::vector<uint8_t> m_arrayFixups;
  uint32_t m_pointerArrayFixupCount = 0;
  uint32_t m_pointerFixupCount = 0;
  uint32_t m_arrayFixupCount = 0;
  std::vector<uint8_t> m_indexBuffer;
  std::vector<uint8_t> m_vertexBuffer;
  uint32_t m_maxTextureBufferSize = 0;
  std::vector<uint8_t> m_textureData;  // every texture's data back to back, after the vertex section
  uint32_t m_physicsEngineID = kClusterPhysicsKit;
};

struct ClusterWriteOptions {
  bool m_byteSwapped = false;  // the other byte order; object data is swapped per value member
  bool m_shortHeader = false;  // a 72-byte header without the Direct3D 11 extension
  // Leaves out the description of the stored header ("PClusterHeader" and its
  // super classes), which is otherwise appended behind the plan's classes.
  bool m_withoutHeaderClass = false;
};

// Where the sections of a written cluster start (from the cluster's start).
struct ClusterLayout {
  uint32_t m_namespaceStart = 0;
  uint32_t m_typeTable = 0;
  uint32_t m_classTable = 0;
  uint32_t m_memberTable = 0;
  uint32_t m_strings = 0;
  uint32_t m_defaultValues = 0;
  uint32_t m_listHeaders = 0;
  uint32_t m_listData = 0;
  uint32_t m_userFixupData = 0;
  uint32_t m_userFixupRecords = 0;
  uint32_t m_headerChildCounts = 0;
  uint32_t m_headerChildren = 0;
  uint32_t m_pointerArrayFixups = 0;
  uint32_t m_end = 0;
  uint32_t m_typeCount = 0;  // T, for combined type indices
};

// Appends one cluster to file; the layout of what was written.
ClusterLayout writeCluster(std::vector<uint8_t>& file, const ClusterPlan& plan, const ClusterWriteOptions& options = {});

// The 1-based class index of a class of the description (0 when absent).
uint32_t classIndexOf(const ClusterPlan& plan, const std::string& name);

// Appends one pointer fix-up of a list of listObjects objects to a packed
// pointer fix-up table as its own explicit-record group, the member named by
// its byte offset in the source object. user: 0 for a target object of the
// cluster (target object, list and byte offset), else the user fix-up's number + 1.
void appendPointerFixup(std::vector<uint8_t>& table, uint32_t listObjects, uint32_t memberOffset, uint32_t object,
                        uint32_t user, uint32_t targetObject = 0, uint32_t targetList = 0, uint32_t targetOffset = 0);

// Writes a 32-bit word in the file's byte order at offset (for corrupting tests).
void pokeWord(std::vector<uint8_t>& file, uint64_t offset, uint32_t value, bool byteSwapped = false);
// Reads one back.
uint32_t peekWord(const std::vector<uint8_t>& file, uint64_t offset, bool byteSwapped = false);

// A small two-class description used by several tests: "TestNode" (16 bytes:
// int32 m_value at 0, float m_weight at 4, uint16 m_tag at 8, byte m_flag at
// 10) derived from "TestRoot" (no members), one list of three nodes, array
// data with a string, one user fix-up.
ClusterPlan sampleClusterPlan();

// A cluster with GPU sections: two PDataBlockD3D11 vertex blocks, (0, 4) and
// (4, 8) of a 12-byte vertex section, and one RGBA8 4 x 2 PTexture2D of 2
// levels whose 40 bytes of data (textureSeed, textureSeed + 1, ...) make the
// texture section.
ClusterPlan gpuBlocksAndTexturePlan(uint8_t textureSeed = 0x80);

// A cluster of engine classes for asset-reference runs. withExport: one
// PWorldMatrix exported as "fixture#Matrix0". withImports: imports of
// "fixture#Matrix0" and of "fixture#Missing" (exported nowhere) and two
// PCamera objects whose world matrices point at them, in that order.
ClusterPlan worldMatrixAssetPlan(bool withExport, bool withImports);

} // namespace Radad::TestSupport
