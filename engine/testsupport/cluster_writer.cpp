#include "engine/testsupport/cluster_writer.h"

#include <cstring>
#include <map>

#include "engine/reflection/data_member.h"

namespace Radad::TestSupport {

namespace {

uint32_t bswap(uint32_t value) { return __builtin_bswap32(value); }

// One cluster being put together in the file's byte order.
class Builder {
public:
  Builder(std::vector<uint8_t>& file, bool swapped) : m_file(file), m_swapped(swapped) {}

  uint32_t position() const { return static_cast<uint32_t>(m_file.size() - m_start); }
  void word(uint32_t value) {
    if (m_swapped) {
      value = bswap(value);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    m_file.insert(m_file.end(), bytes, bytes + 4);
  }
  void bytes(const std::vector<uint8_t>& data) { m_file.insert(m_file.end(), data.begin(), data.end()); }
  void zeros(size_t count) { m_file.insert(m_file.end(), count, 0); }

  std::vector<uint8_t>& m_file;
  bool m_swapped;
  size_t m_start = m_file.size();
};

struct Names {
  std::vector<std::string> m_types;
  std::string m_table;
  std::map<std::string, uint32_t> m_offsets;

  uint32_t name(const std::string& text) {
    auto it = m_offsets.find(text);
    if (it != m_offsets.end()) {
      return it->second;
    }
    const auto offset = static_cast<uint32_t>(m_table.size());
    m_table += text;
    m_table.push_back('\0');
    m_offsets.emplace(text, offset);
    return offset;
  }
};

// Swaps, per value member of the class and its file super classes, each
// element of 2, 4 or 8 bytes in object copies of the class.
void swapObjects(const ClusterPlan& plan, const ClusterClassSpec& cls, uint8_t* object, size_t bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* part = object + static_cast<size_t>(i) * cls.m_size;
    for (const ClusterClassSpec* c = &cls; c != nullptr;) {
      for (const ClusterMemberSpec& m : c->m_members) {
        if ((m.m_flags & 0x2) != 0) {
          continue;
        }
        // Objects embedded by value are swapped member by member too.
        if (const uint32_t embedded = classIndexOf(plan, m.m_type)) {
          const ClusterClassSpec& inner = plan.m_classes[embedded - 1];
          const uint32_t elements = m.m_elementCount < 2 ? 1 : m.m_elementCount;
          uint8_t* at = part + m.m_offset;
          if (inner.m_size != 0 && inner.m_size == m.m_elementSize && at + elements * inner.m_size <= object + bytes) {
            swapObjects(plan, inner, at, elements * inner.m_size, elements);
          }
          continue;
        }
        const uint32_t size = m.m_elementSize;
        if (size != 2 && size != 4 && size != 8) {
          continue;
        }
        const uint32_t elements = m.m_elementCount < 2 ? 1 : m.m_elementCount;
        for (uint32_t e = 0; e < elements; ++e) {
          uint8_t* at = part + m.m_offset + static_cast<size_t>(e) * size;
          if (at + size <= object + bytes) {
            for (uint32_t b = 0; b < size / 2; ++b) {
              std::swap(at[b], at[size - 1 - b]);
            }
          }
        }
      }
      const uint32_t super = classIndexOf(plan, c->m_super);
      if (super == 0) {
        break;
      }
      part += c->m_offsetFromParent;
      c = &plan.m_classes[super - 1];
    }
  }
}

// Swaps one header-class child inside the header object's bytes.
void swapHeaderChild(const ClusterPlan& plan, const ClusterHeaderChildSpec& child, std::vector<uint8_t>& objects) {
  const uint32_t elements = child.m_elementCount < 2 ? 1 : child.m_elementCount;
  if (const uint32_t cls = classIndexOf(plan, child.m_type)) {
    const ClusterClassSpec& inner = plan.m_classes[cls - 1];
    if (child.m_offset + static_cast<size_t>(elements) * inner.m_size <= objects.size()) {
      swapObjects(plan, inner, objects.data() + child.m_offset, static_cast<size_t>(elements) * inner.m_size, elements);
    }
    return;
  }
  static const std::map<std::string, uint32_t> sizes = {{"PInt16", 2}, {"PUInt16", 2}, {"PInt32", 4}, {"PUInt32", 4},
                                                        {"float", 4},  {"PInt64", 8},  {"PUInt64", 8}, {"double", 8}};
  const auto size = sizes.find(child.m_type);
  if (size == sizes.end() || child.m_offset + static_cast<size_t>(elements) * size->second > objects.size()) {
    return;
  }
  for (uint32_t e = 0; e < elements; ++e) {
    uint8_t* at = objects.data() + child.m_offset + static_cast<size_t>(e) * size->second;
    for (uint32_t b = 0; b < size->second / 2; ++b) {
      std::swap(at[b], at[size->second - 1 - b]);
    }
  }
}

} // namespace

uint32_t ClusterListSpec::appendArrayData(const void* bytes, uint32_t size, uint32_t alignment) {
  while (alignment > 1 && m_arrays.size() % alignment != 0) {
    m_arrays.push_back(0);
  }
  const auto offset = static_cast<uint32_t>(m_arrays.size());
  const auto* data = static_cast<const uint8_t*>(bytes);
  m_arrays.insert(m_arrays.end(), data, data + size);
  return offset;
}

uint32_t ClusterListSpec::appendString(const char* text) {
  return appendArrayData(text, static_cast<uint32_t>(std::strlen(text) + 1), 2);
}

uint32_t classIndexOf(const ClusterPlan& plan, const std::string& name) {
  if (name.empty()) {
    return 0;
  }
  for (size_t i = 0; i < plan.m_classes.size(); ++i) {
    if (plan.m_classes[i].m_name == name) {
      return static_cast<uint32_t>(i + 1);
    }
  }
  return 0;
}

namespace {

// The description of the stored header that every file carries, appended
// behind the plan's own classes (their indices stay as they are).
ClusterPlan withHeaderClasses(const ClusterPlan& given, const ClusterWriteOptions& options) {
  ClusterPlan plan = given;
  if (options.m_withoutHeaderClass || classIndexOf(plan, "PClusterHeader") != 0) {
    return plan;
  }
  static const char* const baseNames[] = {
      "m_radadMarker",         "m_size",              "m_packedNamespaceSize",    "m_platformID",
      "m_instanceListCount",   "m_arrayFixupSize",    "m_arrayFixupCount",        "m_pointerFixupSize",
      "m_pointerFixupCount",   "m_pointerArrayFixupSize", "m_pointerArrayFixupCount", "m_pointersInArraysCount",
      "m_userFixupCount",      "m_userFixupDataSize", "m_totalDataSize",          "m_headerClassInstanceCount",
      "m_headerClassChildCount", "m_physicsEngineID"};
  ClusterClassSpec base;
  base.m_name = "PClusterHeaderBase";
  base.m_size = kClusterHeaderBaseSize;
  for (uint32_t i = 0; i < 18; ++i) {
    base.m_members.push_back({baseNames[i], "PUInt32", 4 * i, 4, 0, 0});
  }
  plan.m_classes.push_back(base);
  ClusterClassSpec header;
  header.m_name = "PClusterHeader";
  if (options.m_shortHeader) {
    header.m_super = "PClusterHeaderBase";
    header.m_size = kClusterHeaderBaseSize;
  } else {
    ClusterClassSpec d3d11;
    d3d11.m_name = "PClusterHeaderD3D11";
    d3d11.m_super = "PClusterHeaderBase";
    d3d11.m_size = kClusterHeaderSize;
    d3d11.m_members = {{"m_indexBufferSize", "PUInt32", 72, 4, 0, 0},
                       {"m_vertexBufferSize", "PUInt32", 76, 4, 0, 0},
                       {"m_maxTextureBufferSize", "PUInt32", 80, 4, 0, 0}};
    plan.m_classes.push_back(d3d11);
    header.m_super = "PClusterHeaderD3D11";
    header.m_size = kClusterHeaderSize;
  }
  plan.m_classes.push_back(header);
  return plan;
}

} // namespace

ClusterLayout writeCluster(std::vector<uint8_t>& file, const ClusterPlan& given, const ClusterWriteOptions& options) {
  const ClusterPlan plan = withHeaderClasses(given, options);
  ClusterLayout layout;
  Names names;
  auto addType = [&](const std::string& type) {
    if (!type.empty() && classIndexOf(plan, type) == 0) {
      for (const std::string& t : names.m_types) {
        if (t == type) {
          return;
        }
      }
      names.m_types.push_back(type);
    }
  };
  for (const std::string& t : plan.m_extraTypes) {
    addType(t);
  }
  for (const ClusterClassSpec& c : plan.m_classes) {
    for (const ClusterMemberSpec& m : c.m_members) {
      addType(m.m_type);
    }
  }
  for (const ClusterUserFixupSpec& u : plan.m_userFixups) {
    addType(u.m_type);
  }
  for (const auto& children : plan.m_headerChildren) {
    for (const ClusterHeaderChildSpec& child : children) {
      addType(child.m_type);
    }
  }
  const auto typeCount = static_cast<uint32_t>(names.m_types.size());
  layout.m_typeCount = typeCount;
  auto typeIndex = [&](const std::string& type) -> uint32_t {
    if (type.empty()) {
      return typeCount;
    }
    if (const uint32_t cls = classIndexOf(plan, type)) {
      return typeCount + cls;
    }
    for (uint32_t i = 0; i < typeCount; ++i) {
      if (names.m_types[i] == type) {
        return i;
      }
    }
    return typeCount;
  };

  // Names and default values first: the tables refer to their offsets.
  std::vector<uint32_t> typeNames;
  for (const std::string& t : names.m_types) {
    typeNames.push_back(names.name(t));
  }
  std::vector<uint8_t> defaults;
  std::vector<uint32_t> defaultOffsets;
  uint32_t memberCount = 0;
  for (const ClusterClassSpec& c : plan.m_classes) {
    names.name(c.m_name);
    for (const ClusterMemberSpec& m : c.m_members) {
      names.name(m.m_name);
    }
    memberCount += static_cast<uint32_t>(c.m_members.size());
    if (c.m_defaults.empty()) {
      defaultOffsets.push_back(0);
    } else {
      defaultOffsets.push_back(static_cast<uint32_t>(defaults.size() + 1));
      std::vector<uint8_t> values = c.m_defaults;
      if (options.m_byteSwapped) {
        swapObjects(plan, c, values.data(), values.size(), 1);
      }
      defaults.insert(defaults.end(), values.begin(), values.end());
    }
  }
  const auto classCount = static_cast<uint32_t>(plan.m_classes.size());
  const uint32_t namespaceSize = 32 + 4 * typeCount + 36 * classCount + 24 * memberCount +
                                 static_cast<uint32_t>(names.m_table.size()) + static_cast<uint32_t>(defaults.size());

  uint32_t pointersInArrays = 0;
  uint32_t totalData = 0;
  for (const ClusterListSpec& l : plan.m_lists) {
    pointersInArrays += l.m_pointersInArrays;
    totalData += static_cast<uint32_t>(l.m_objects.size() + l.m_arrays.size());
  }
  uint32_t userDataSize = 0;
  for (const ClusterUserFixupSpec& u : plan.m_userFixups) {
    userDataSize += static_cast<uint32_t>(u.m_bytes.size());
  }
  uint32_t childCount = 0;
  for (const auto& children : plan.m_headerChildren) {
    childCount += static_cast<uint32_t>(children.size());
  }

  Builder out(file, options.m_byteSwapped);
  // Header.
  out.word(kClusterMarker);
  out.word(options.m_shortHeader ? kClusterHeaderBaseSize : kClusterHeaderSize);
  out.word(namespaceSize);
  out.word(kClusterPlatformD3D11);
  out.word(static_cast<uint32_t>(plan.m_lists.size()));
  out.word(static_cast<uint32_t>(plan.m_arrayFixups.size()));
  out.word(plan.m_arrayFixupCount);
  out.word(static_cast<uint32_t>(plan.m_pointerFixups.size()));
  out.word(plan.m_pointerFixupCount);
  out.word(static_cast<uint32_t>(plan.m_pointerArrayFixups.size()));
  out.word(plan.m_pointerArrayFixupCount);
  out.word(pointersInArrays);
  out.word(static_cast<uint32_t>(plan.m_userFixups.size()));
  out.word(userDataSize);
  out.word(totalData);
  out.word(static_cast<uint32_t>(plan.m_headerChildren.size()));
  out.word(childCount);
  out.word(plan.m_physicsEngineID);
  if (!options.m_shortHeader) {
    out.word(static_cast<uint32_t>(plan.m_indexBuffer.size()));
    out.word(static_cast<uint32_t>(plan.m_vertexBuffer.size()));
    out.word(plan.m_maxTextureBufferSize);
  }

  // Packed namespace.
  layout.m_namespaceStart = out.position();
  out.word(kPackedNamespaceMark);
  out.word(namespaceSize);
  out.word(typeCount);
  out.word(classCount);
  out.word(memberCount);
  out.word(static_cast<uint32_t>(names.m_table.size()));
  out.word(0);
  out.word(static_cast<uint32_t>(defaults.size()));
  layout.m_typeTable = out.position();
  for (uint32_t offset : typeNames) {
    out.word(offset);
  }
  layout.m_classTable = out.position();
  for (uint32_t i = 0; i < classCount; ++i) {
    const ClusterClassSpec& c = plan.m_classes[i];
    out.word(classIndexOf(plan, c.m_super));
    out.word(c.m_size);
    out.word(names.name(c.m_name));
    out.word(static_cast<uint32_t>(c.m_members.size()));
    out.word(c.m_offsetFromParent);
    out.word(c.m_offsetToBase);
    out.word(c.m_offsetToBaseInAllocatedBlock);
    out.word(c.m_flags);
    out.word(defaultOffsets[i]);
  }
  layout.m_memberTable = out.position();
  for (const ClusterClassSpec& c : plan.m_classes) {
    for (const ClusterMemberSpec& m : c.m_members) {
      out.word(names.name(m.m_name));
      out.word(typeIndex(m.m_type));
      out.word(m.m_offset);
      out.word(m.m_elementSize);
      out.word(m.m_flags);
      out.word(m.m_elementCount);
    }
  }
  layout.m_strings = out.position();
  file.insert(file.end(), names.m_table.begin(), names.m_table.end());
  layout.m_defaultValues = out.position();
  out.bytes(defaults);

  // Instance-list headers, then the data of each list.
  layout.m_listHeaders = out.position();
  for (const ClusterListSpec& l : plan.m_lists) {
    out.word(classIndexOf(plan, l.m_class));
    out.word(l.m_count);
    out.word(static_cast<uint32_t>(l.m_objects.size() + l.m_arrays.size()));
    out.word(static_cast<uint32_t>(l.m_objects.size()));
    out.word(static_cast<uint32_t>(l.m_arrays.size()));
    out.word(l.m_pointersInArrays);
    out.word(l.m_arrayFixups);
    out.word(l.m_pointerFixups);
    out.word(l.m_pointerArrayFixups);
  }
  layout.m_listData = out.position();
  size_t headerList = 0;
  for (const ClusterListSpec& l : plan.m_lists) {
    std::vector<uint8_t> objects = l.m_objects;
    const uint32_t cls = classIndexOf(plan, l.m_class);
    if (options.m_byteSwapped && cls != 0) {
      swapObjects(plan, plan.m_classes[cls - 1], objects.data(), objects.size(), l.m_count);
    }
    // A header object's children are swapped as their own classes or values.
    if (cls != 0 && (plan.m_classes[cls - 1].m_flags & kPackedClassHeader) != 0 &&
        headerList < plan.m_headerChildren.size()) {
      for (const ClusterHeaderChildSpec& child : plan.m_headerChildren[headerList]) {
        if (options.m_byteSwapped && (child.m_flags & kHeaderChildUntouched) == 0) {
          swapHeaderChild(plan, child, objects);
        }
      }
      ++headerList;
    }
    out.bytes(objects);
    out.bytes(l.m_arrays);
  }

  // User fix-ups: data, then records.
  layout.m_userFixupData = out.position();
  for (const ClusterUserFixupSpec& u : plan.m_userFixups) {
    out.bytes(u.m_bytes);
  }
  layout.m_userFixupRecords = out.position();
  uint32_t userOffset = 0;
  for (const ClusterUserFixupSpec& u : plan.m_userFixups) {
    out.word(typeIndex(u.m_type));
    out.word(static_cast<uint32_t>(u.m_bytes.size()));
    out.word(userOffset);
    userOffset += static_cast<uint32_t>(u.m_bytes.size());
  }

  // Header-class children.
  layout.m_headerChildCounts = out.position();
  for (const auto& children : plan.m_headerChildren) {
    out.word(static_cast<uint32_t>(children.size()));
  }
  layout.m_headerChildren = out.position();
  for (const auto& children : plan.m_headerChildren) {
    for (const ClusterHeaderChildSpec& child : children) {
      out.word(typeIndex(child.m_type));
      out.word(child.m_offset);
      out.word(child.m_flags);
      out.word(child.m_elementCount);
    }
  }

  // Packed fix-up tables and GPU sections, as given.
  layout.m_pointerArrayFixups = out.position();
  out.bytes(plan.m_pointerArrayFixups);
  out.bytes(plan.m_pointerFixups);
  out.bytes(plan.m_arrayFixups);
  out.bytes(plan.m_indexBuffer);
  out.bytes(plan.m_vertexBuffer);
  out.bytes(plan.m_textureData);
  layout.m_end = out.position();
  return layout;
}

void pokeWord(std::vector<uint8_t>& file, uint64_t offset, uint32_t value, bool byteSwapped) {
  if (byteSwapped) {
    value = bswap(value);
  }
  std::memcpy(file.data() + offset, &value, 4);
}

uint32_t peekWord(const std::vector<uint8_t>& file, uint64_t offset, bool byteSwapped) {
  uint32_t value;
  std::memcpy(&value, file.data() + offset, 4);
  return byteSwapped ? bswap(value) : value;
}

ClusterPlan sampleClusterPlan() {
  ClusterPlan plan;
  ClusterClassSpec root;
  root.m_name = "TestRoot";
  root.m_size = 0;
  plan.m_classes.push_back(root);

  ClusterClassSpec node;
  node.m_name = "TestNode";
  node.m_super = "TestRoot";
  node.m_size = 16;
  node.m_members = {
      {"m_value", "PInt32", 0, 4, 0, 0},
      {"m_weight", "float", 4, 4, 0, 0},
      {"m_tag", "PUInt16", 8, 2, 0, 0},
      {"m_flag", "PUInt8", 10, 1, 0, 0},
  };
  node.m_defaults.assign(16, 0);
  const int32_t defaultValue = 7;
  std::memcpy(node.m_defaults.data(), &defaultValue, 4);
  plan.m_classes.push_back(node);

  ClusterListSpec list;
  list.m_class = "TestNode";
  list.m_count = 3;
  list.m_objects.assign(48, 0);
  for (uint32_t i = 0; i < 3; ++i) {
    const int32_t value = 100 + static_cast<int32_t>(i);
    const float weight = 0.5f * static_cast<float>(i);
    const uint16_t tag = static_cast<uint16_t>(0x1234 + i);
    uint8_t* object = list.m_objects.data() + i * 16;
    std::memcpy(object, &value, 4);
    std::memcpy(object + 4, &weight, 4);
    std::memcpy(object + 8, &tag, 2);
    object[10] = static_cast<uint8_t>(i);
  }
  const uint8_t odd = 0xAB;
  list.appendArrayData(&odd, 1, 1);
  list.appendString("node");
  plan.m_lists.push_back(list);

  ClusterUserFixupSpec user;
  user.m_type = "PAssetReferenceImport";
  user.m_bytes = {'a', 's', 's', 'e', 't', 0};
  plan.m_userFixups.push_back(user);
  return plan;
}

namespace {

void appendNumber(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

} // namespace

void appendPointerFixup(std::vector<uint8_t>& table, uint32_t listObjects, uint32_t memberOffset, uint32_t object,
                        uint32_t user, uint32_t targetObject, uint32_t targetList, uint32_t targetOffset) {
  table.push_back(0x05);  // explicit records
  appendNumber(table, (memberOffset << 1) | 1);
  appendNumber(table, 1);
  if (listObjects != 1) {  // the only object of a list goes without its index
    appendNumber(table, object);
  }
  appendNumber(table, user);
  if (user == 0) {
    appendNumber(table, targetObject);
    appendNumber(table, targetList);
    appendNumber(table, targetOffset);
  }
  appendNumber(table, 0);  // element index
}

namespace {

ClusterClassSpec namedClass(const char* name, uint32_t size) {
  ClusterClassSpec c;
  c.m_name = name;
  c.m_size = size;
  return c;
}

} // namespace

ClusterPlan gpuBlocksAndTexturePlan(uint8_t textureSeed) {
  ClusterPlan plan;
  ClusterClassSpec block = namedClass("PDataBlockD3D11", 8);
  block.m_members = {{"m_byteOffset", "PUInt32", 0, 4, 0, 0}, {"m_byteSize", "PUInt32", 4, 4, 0, 0}};
  plan.m_classes.push_back(block);
  ClusterClassSpec texture = namedClass("PTexture", 24);
  texture.m_members = {{"m_format", "PUInt32", 0, 4, 0, 0},     {"m_width", "PUInt32", 4, 4, 0, 0},
                       {"m_height", "PUInt32", 8, 4, 0, 0},     {"m_mipLevelsMinusOne", "PUInt32", 12, 4, 0, 0},
                       {"m_usageFlags", "PUInt32", 16, 4, 0, 0}, {"m_resourcesMade", "PUInt32", 20, 4, 0, 0}};
  plan.m_classes.push_back(texture);
  ClusterClassSpec texture2D = namedClass("PTexture2D", 24);
  texture2D.m_super = "PTexture";
  plan.m_classes.push_back(texture2D);

  ClusterListSpec blocks;
  blocks.m_class = "PDataBlockD3D11";
  blocks.m_count = 2;
  const uint32_t blockWords[4] = {0, 4, 4, 8};
  blocks.m_objects.resize(16);
  std::memcpy(blocks.m_objects.data(), blockWords, 16);
  plan.m_lists.push_back(blocks);
  ClusterListSpec textures;
  textures.m_class = "PTexture2D";
  textures.m_count = 1;
  const uint32_t textureWords[6] = {11, 4, 2, 1, 0, 0};
  textures.m_objects.resize(24);
  std::memcpy(textures.m_objects.data(), textureWords, 24);
  plan.m_lists.push_back(textures);
  for (uint32_t i = 0; i < 12; ++i) {
    plan.m_vertexBuffer.push_back(static_cast<uint8_t>(0x30 + i));
  }
  plan.m_maxTextureBufferSize = 40;
  for (uint32_t i = 0; i < 40; ++i) {
    plan.m_textureData.push_back(static_cast<uint8_t>(textureSeed + i));
  }
  return plan;
}

ClusterPlan worldMatrixAssetPlan(bool withExport, bool withImports) {
  ClusterPlan plan;
  ClusterClassSpec text = namedClass("PString", 8);
  text.m_members = {{"m_buffer", "PUInt64", 0, 8, 0, 0}};
  plan.m_classes = {namedClass("PBase", 1), namedClass("PClassDescriptor", 8), text, namedClass("PWorldMatrix", 48)};
  ClusterClassSpec ref = namedClass("PAssetReference", 80);
  ref.m_members = {{"m_id", "PString", 48, 8, 0x10, 0},
                   {"m_asset", "PBase", 56, 8, 0x16, 0},
                   {"m_assetType", "PClassDescriptor", 64, 8, 0x12, 0}};
  plan.m_classes.push_back(ref);
  ClusterClassSpec import = namedClass("PAssetReferenceImport", 24);
  import.m_members = {{"m_targetAssetType", "PClassDescriptor", 0, 8, 0x12, 0}, {"m_id", "PString", 8, 8, 0x10, 0}};
  plan.m_classes.push_back(import);
  ClusterClassSpec camera = namedClass("PCamera", 8);
  camera.m_members = {{"m_localToWorldMatrix", "PWorldMatrix", 0, 8, kMemberPointer, 0}};
  plan.m_classes.push_back(camera);

  // User fix-up 0 (user number 1) names the class PWorldMatrix; with imports,
  // 1 and 2 are the two import slots.
  ClusterUserFixupSpec matrixClass;
  matrixClass.m_type = "PClassDescriptor";
  const char* className = "PWorldMatrix";
  matrixClass.m_bytes.assign(className, className + std::strlen(className) + 1);
  plan.m_userFixups = {matrixClass};

  if (withExport) {
    ClusterListSpec matrices;
    matrices.m_class = "PWorldMatrix";
    matrices.m_count = 1;
    matrices.m_objects.assign(48, 0);
    plan.m_lists.push_back(matrices);
    const uint32_t matrixList = static_cast<uint32_t>(plan.m_lists.size() - 1);

    ClusterListSpec refs;
    refs.m_class = "PAssetReference";
    refs.m_count = 1;
    refs.m_objects.assign(80, 0xCD);
    const uint32_t exportName = refs.appendString("fixture#Matrix0");
    refs.m_pointerFixups = 3;
    plan.m_lists.push_back(refs);
    const uint32_t refList = static_cast<uint32_t>(plan.m_lists.size() - 1);
    appendPointerFixup(plan.m_pointerFixups, 1, 48, 0, 0, 0, refList, exportName);  // m_id -> its text
    appendPointerFixup(plan.m_pointerFixups, 1, 56, 0, 0, 0, matrixList, 0);        // m_asset -> the matrix
    appendPointerFixup(plan.m_pointerFixups, 1, 64, 0, 1);                          // m_assetType -> PWorldMatrix
    plan.m_pointerFixupCount += 3;
  }
  if (withImports) {
    ClusterListSpec imports;
    imports.m_class = "PAssetReferenceImport";
    imports.m_count = 2;
    imports.m_objects.assign(48, 0xCD);
    const uint32_t importNames[2] = {imports.appendString("fixture#Matrix0"), imports.appendString("fixture#Missing")};
    imports.m_pointerFixups = 4;
    plan.m_lists.push_back(imports);
    const uint32_t importList = static_cast<uint32_t>(plan.m_lists.size() - 1);

    ClusterListSpec cameras;
    cameras.m_class = "PCamera";
    cameras.m_count = 2;
    cameras.m_objects.assign(16, 0xCD);
    cameras.m_pointerFixups = 2;
    plan.m_lists.push_back(cameras);

    plan.m_userFixups.push_back({"PAssetReferenceImport", {0, 0}});
    plan.m_userFixups.push_back({"PAssetReferenceImport", {0, 1}});
    for (uint32_t i = 0; i < 2; ++i) {
      appendPointerFixup(plan.m_pointerFixups, 2, 0, i, 1);                                // m_targetAssetType
      appendPointerFixup(plan.m_pointerFixups, 2, 8, i, 0, 0, importList, importNames[i]);  // m_id
    }
    appendPointerFixup(plan.m_pointerFixups, 2, 0, 0, 2);  // camera 0 -> import "fixture#Matrix0"
    appendPointerFixup(plan.m_pointerFixups, 2, 0, 1, 3);  // camera 1 -> import "fixture#Missing"
    plan.m_pointerFixupCount += 6;
  }
  return plan;
}

} // namespace Radad::TestSupport
