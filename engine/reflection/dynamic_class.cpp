#include "engine/reflection/dynamic_class.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/cluster/instance_list.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/namespace.h"
#include "engine/script/scripting.h"

namespace Radad {

const char kDefaultInstanceMemberName[] = "PClassDataMemberDynamicDefaultInstance";

namespace {

uint32_t roundUp(uint32_t value, uint32_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

void resetLinks(PSimpleDoubleListLink& link) {
  link.m_next = &link;
  link.m_previous = &link;
}

// A name copy in engine memory (alignment 2) held by the string.
void setOwnedName(PString& string, const char* name) {
  string.m_buffer = 0;
  if (name != nullptr) {
    string.m_buffer = reinterpret_cast<uintptr_t>(duplicateMemory(name, std::strlen(name) + 1));
  }
}

} // namespace

PClassDataMemberDynamic::PClassDataMemberDynamic(PClassDescriptor& owner, const PType& type, const char* name,
                                                 int32_t offset, uint32_t flags)
    : PClassDataMember(owner, type, name, offset, flags & ~kMemberOwnsName) {
  if (name != kDefaultInstanceMemberName) {
    setOwnedName(m_nameAsString, name);
    m_name = m_nameAsString.c_str();
  }
  m_flags |= flags & kMemberOwnsName;
}

PClassDataMemberDynamic::~PClassDataMemberDynamic() {
  releaseTaggedPointer(&m_nameAsString.m_buffer);
  m_nameAsString.m_buffer = 0;
  // Flag 0x1 here means "owned by its class", not "owns a name copy".
  m_flags &= ~kMemberOwnsName;
}

PClassDescriptorDynamic::PClassDescriptorDynamic(PNamespace* ns, const char* name, PClassDescriptor* parent)
    : PClassDescriptor(ns, nullptr, parent != nullptr ? parent->m_size : 0, parent != nullptr ? parent->m_alignment : 1,
                       parent, parent != nullptr ? -static_cast<int32_t>(parent->m_size) : 0),
      m_actualSize(parent != nullptr ? parent->m_size : 0) {
  setOwnedName(m_nameAsString, name);
  m_name = m_nameAsString.c_str();
  setFlags(kClassDynamic);
  computeOffsets();
  allocateBuffers();
  clearFlags(kClassReady);
  buildDefaultBuffer(nullptr);
  buildMasks(nullptr);
  applyComponentBackPointer();
}

PClassDescriptorDynamic::~PClassDescriptorDynamic() {
  for (PClassDataMember* m = firstDataMember(); m != nullptr;) {
    PClassDataMember* next = nextDataMember(m);
    if ((m->m_flags & kMemberOwnsName) != 0) {
      static_cast<PSimpleDoubleListElement<PClassMember>*>(m)->unlink();
      delete m;
    }
    m = next;
  }
  removeFromClassLookup(this);
  m_name = nullptr;
  releaseTaggedPointer(&m_nameAsString.m_buffer);
  m_nameAsString.m_buffer = 0;
}

void PClassDescriptorDynamic::getValueFromScriptContext(lua_State* state, void* ownPart) {
  if (m_parent == nullptr) {
    return;
  }
  m_parent->getValueFromScriptContext(state, static_cast<uint8_t*>(ownPart) + m_offsetFromParent);
  auto* base = static_cast<uint8_t*>(PScripting::getObjectPointer(state, PBase::staticClassDescriptor()));
  if (base != nullptr && m_actualSize > m_parent->m_size) {
    std::memmove(ownPart, base - m_offsetToBase, m_actualSize - m_parent->m_size);
  }
}

void PClassDescriptorDynamic::putValueToScriptContext(lua_State* state, const void* ownPart) {
  uint8_t* base = ownPart != nullptr ? const_cast<uint8_t*>(static_cast<const uint8_t*>(ownPart)) + m_offsetToBase : nullptr;
  PScripting::pushRadadObjectOrNil(state, base, this);
}

void PClassDescriptorDynamic::getPointerFromScriptContext(lua_State* state, void** pointer) {
  auto* base = static_cast<uint8_t*>(PScripting::getObjectPointer(state, PBase::staticClassDescriptor()));
  *pointer = base != nullptr ? base - m_offsetToBase : nullptr;
}

void PClassDescriptorDynamic::putPointerToScriptContext(lua_State* state, void* const* address) {
  putValueToScriptContext(state, *address);
}

PResult PClassDescriptorDynamic::addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) {
  if (member->m_name == kDefaultInstanceMemberName) {
    return kResultOk;
  }
  if (m_memberCount != m_currentMemberCount) {
    resetLayout();
  }
  const PResult result = PClassDescriptor::addDataMember(member, layout);
  if (result != kResultOk) {
    return result;
  }
  memberAdded(layout);
  return kResultOk;
}

void PClassDescriptorDynamic::memberAdded(const PClassLayoutInterface* layout) {
  ++m_memberCount;
  ++m_currentMemberCount;
  allocateBuffers();
  clearFlags(kClassReady);
  buildDefaultBuffer(layout);
  buildMasks(layout);
  if (layout == nullptr) {
    applyComponentBackPointer();
  }
}

void PClassDescriptorDynamic::removeDataMember(PClassDataMember* member) {
  static_cast<PSimpleDoubleListElement<PClassMember>*>(member)->unlink();
  --m_memberCount;
  --m_currentMemberCount;
  m_actualSize = m_parent != nullptr ? m_parent->m_size : 0;
  m_size = m_actualSize;
  for (PClassDataMember* m = firstDataMember(); m != nullptr; m = nextDataMember(m)) {
    m->m_offset = appendMemberLayout(*m->m_type, m->m_flags);
  }
}

bool PClassDescriptorDynamic::constructInPlace(void* blockStart) {
  return m_parent != nullptr && m_parent->constructInPlace(blockStart);
}

void PClassDescriptorDynamic::destructInPlace(void* base) {
  uint8_t* ownPart = static_cast<uint8_t*>(base) - m_offsetToBase;
  for (PClassDataMember* m = firstDataMember(); m != nullptr; m = nextDataMember(m)) {
    PClassDescriptor* type = classOf(m->m_type);
    if ((m->m_flags & kMemberPointer) == 0 && type != nullptr) {
      type->destructInPlace(ownPart + m->m_offset + type->m_offsetToBase);
    }
  }
  if (m_parent != nullptr) {
    m_parent->destructInPlace(base);
  }
}

void PClassDescriptorDynamic::registerClass() {
  if (m_parent != nullptr && !m_parent->hasFlags(kClassRegistered)) {
    m_parent->registerClass();
  }
}

int32_t PClassDescriptorDynamic::pushObjectsOfClass(void* object, lua_State* state, const char* className) {
  return m_parent != nullptr ? m_parent->pushObjectsOfClass(object, state, className) : -1;
}

PResult PClassDescriptorDynamic::fixupInstanceList(PInstanceList* list) {
  return m_parent != nullptr ? m_parent->fixupInstanceList(list) : kResultOk;
}

bool PClassDescriptorDynamic::canAddDynamicMember(const PClassDescriptor& cls, const char* name, const PType* type,
                                                  uint32_t flags) {
  if (name == nullptr || type == nullptr || cls.findDataMember(name) != nullptr) {
    return false;
  }
  const PClassDescriptor* memberClass = classOf(type);
  if (memberClass != nullptr && (flags & kMemberPointer) == 0) {
    if (memberClass->isTypeOf(cls) || memberClass->hasFlags(kClassAbstract)) {
      return false;
    }
  }
  return true;
}

int32_t PClassDescriptorDynamic::appendMemberLayout(const PType& type, uint32_t flags) {
  const bool pointer = (flags & kMemberPointer) != 0;
  const uint32_t size = pointer ? 8 : type.m_size;
  const uint32_t alignment = pointer ? 8 : std::max<uint32_t>(type.m_alignment, 1);
  const uint32_t position = roundUp(m_actualSize, alignment);
  m_actualSize = position + size;
  m_alignment = std::max(m_alignment, alignment);
  m_size = roundUp(m_actualSize, m_alignment);
  return static_cast<int32_t>(position) - static_cast<int32_t>(m_parent != nullptr ? m_parent->m_size : 0);
}

PClassDataMemberDynamic* PClassDescriptorDynamic::addDynamicMember(const char* name, const PType& type, uint32_t flags) {
  if (!canAddDynamicMember(*this, name, &type, flags)) {
    return nullptr;
  }
  const int32_t offset = appendMemberLayout(type, flags);
  return new PClassDataMemberDynamic(*this, type, name, offset, flags | kMemberOwnsName);
}

void PClassDescriptorDynamic::mergeDefaultBuffer(const uint8_t* other, uint32_t size) {
  if (m_defaultBuffer == nullptr || other == nullptr) {
    return;
  }
  makeReady();
  const uint8_t* mask = m_validationBuffer;
  const uint32_t length = std::min(size, m_size);
  for (uint32_t i = 0; i < length; ++i) {
    m_defaultBuffer[i] = static_cast<uint8_t>((other[i] & ~mask[i]) | (mask[i] & m_defaultBuffer[i]));
  }
  applyComponentBackPointer();
}

PResult PClassDescriptorDynamic::allocateBuffers() {
  PResult result = kResultOk;
  const uint32_t oldLength = m_defaultBufferStorage.count();
  if (m_size > 0 && m_size > oldLength) {
    // resizeBytes keeps the prefix and zeroes the new bytes.
    if (resizeBytes(m_defaultBufferStorage, m_size) != kResultOk ||
        resizeBytes(m_validationBufferStorage, m_size) != kResultOk ||
        resizeBytes(m_writeMaskBufferStorage, m_size) != kResultOk) {
      result = kResultOutOfMemory;
    }
  }
  m_defaultBuffer = m_defaultBufferStorage.data();
  m_validationBuffer = m_validationBufferStorage.data();
  m_writeMask = m_writeMaskBufferStorage.data();
  return result;
}

PResult PClassDescriptorDynamic::resetLayout() {
  if (m_memberCount != m_currentMemberCount || (m_memberCount == 0 && m_currentMemberCount == 0)) {
    // The links of a loaded class are file data: they are reset, not unlinked.
    resetLinks(*static_cast<PSimpleDoubleListElement<PClassDescriptor>*>(this));
    resetLinks(m_dataMembers);
    resetLinks(m_methods);
    resetLinks(m_functions);
    resetLinks(m_staticMembers);
    resetLinks(m_annotations);
    m_memberCount = 0;
    m_currentMemberCount = 0;
    if (m_parent != nullptr) {
      m_actualSize = m_parent->m_size;
      m_size = m_parent->m_size;
      m_alignment = m_parent->m_alignment;
      m_offsetFromParent = -static_cast<int32_t>(m_parent->m_size);
      computeOffsets();
    }
  }
  m_name = m_nameAsString.c_str();
  return allocateBuffers();
}

void PClassDescriptorDynamic::applyComponentBackPointer() {
  if (m_defaultBuffer == nullptr) {
    return;
  }
  for (PClassDescriptor* cls = this; cls != nullptr; cls = cls->m_parent) {
    if (cls->m_name == nullptr || std::strcmp(cls->m_name, "PComponent") != 0) {
      continue;
    }
    PClassDataMember* member = cls->findDataMember("m_componentType");
    if (member == nullptr) {
      return;
    }
    uint8_t* field = member->fieldAddress(m_defaultBuffer + m_offsetToBaseInAllocatedBlock);
    if (field >= m_defaultBuffer && field + sizeof(void*) <= m_defaultBuffer + m_size) {
      PClassDescriptor* self = this;
      std::memcpy(field, &self, sizeof self);
    }
    return;
  }
}

PResult PClassDescriptorDynamic::adoptLoadedDescriptors(PNamespace& ns, uint8_t* firstBase, uint32_t count,
                                                         uint32_t stride) {
  const int32_t toBase = compiledOffsetToBase<PClassDescriptorDynamic>();
  for (uint32_t i = 0; i < count; ++i) {
    auto* loaded = reinterpret_cast<PClassDescriptorDynamic*>(firstBase + static_cast<size_t>(i) * stride - toBase);
    // Its lookup node is loaded data like its links: it is in no tree yet.
    static_cast<PRedBlackTreeNode*>(loaded)->selfLink();
    loaded->resetLayout();
    loaded->takeNewClassId();
    if (PClassDescriptor* older = ns.getClassDescriptor(loaded->m_name)) {
      if (older != loaded) {
        older->makeReady();
        if (older->m_defaultBuffer != nullptr) {
          loaded->mergeDefaultBuffer(older->m_defaultBuffer, older->m_size);
        }
        delete older;
      }
    }
    // Only a dynamic entry of the name leaves the lookup: a compiled class of
    // the same name keeps its entry.
    removeDynamicClassLookupEntry(loaded->m_name);
    loaded->m_namespace = &ns;
    addToNamespace(loaded);
  }
  return kResultOk;
}

PResult PClassDescriptorDynamic::adoptLoadedMembers(uint8_t* firstBase, uint32_t count, uint32_t stride) {
  const int32_t toBase = compiledOffsetToBase<PClassDataMemberDynamic>();
  for (uint32_t i = 0; i < count; ++i) {
    auto* member = reinterpret_cast<PClassDataMemberDynamic*>(firstBase + static_cast<size_t>(i) * stride - toBase);
    resetLinks(*static_cast<PSimpleDoubleListElement<PClassMember>*>(member));
    resetLinks(member->m_annotations);
    member->m_name = member->m_nameAsString.c_str();
    member->m_flags &= ~kMemberOwnsName;  // the cluster owns the object
    PClassDescriptor* owner = member->m_owner;
    if (owner == nullptr || !owner->hasFlags(kClassDynamic) || member->m_name == nullptr ||
        std::strcmp(member->m_name, kDefaultInstanceMemberName) == 0) {
      continue;
    }
    auto* dynamicOwner = static_cast<PClassDescriptorDynamic*>(owner);
    member->m_offset = dynamicOwner->appendMemberLayout(*member->m_type, member->m_flags);
    if (dynamicOwner->PClassDescriptor::addDataMember(member, nullptr) == kResultOk) {
      dynamicOwner->memberAdded(nullptr);
    }
  }
  return kResultOk;
}

// ---- Reflection of the two classes ----

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

constexpr int32_t kDynamicSize = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_size));
constexpr int32_t kDynamicParent = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_parent));
constexpr int32_t kDynamicFromParent = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_offsetFromParent));
constexpr int32_t kDynamicToBase = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_offsetToBase));
constexpr int32_t kDynamicInBlock =
    static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_offsetToBaseInAllocatedBlock));
constexpr int32_t kDynamicCount = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_currentMemberCount));
constexpr int32_t kDynamicActual = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_actualSize));
constexpr int32_t kDynamicName = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_nameAsString));
constexpr int32_t kDynamicDefault = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_defaultBufferStorage));
constexpr int32_t kDynamicValidation =
    static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_validationBufferStorage));
constexpr int32_t kDynamicMask = static_cast<int32_t>(offsetof(PClassDescriptorDynamic, m_writeMaskBufferStorage));
constexpr int32_t kMemberType = static_cast<int32_t>(offsetof(PClassDataMemberDynamic, m_type));
constexpr int32_t kMemberOffset = static_cast<int32_t>(offsetof(PClassDataMemberDynamic, m_offset));
constexpr int32_t kMemberName = static_cast<int32_t>(offsetof(PClassDataMemberDynamic, m_nameAsString));

#pragma GCC diagnostic pop

void registerDynamicClass(PClassDescriptor& d) {
  static PClassDataMember size(d, PTypeDefault<PUInt32>::getType(), "m_size", kDynamicSize, 0);
  static PClassDataMember parent(d, PClassDescriptor::staticClassDescriptor(), "m_parent", kDynamicParent,
                                 kMemberPointer);
  static PClassDataMember fromParent(d, PTypeDefault<PInt32>::getType(), "m_offsetFromParent", kDynamicFromParent, 0);
  static PClassDataMember toBase(d, PTypeDefault<PInt32>::getType(), "m_offsetToBase", kDynamicToBase, 0);
  static PClassDataMember inBlock(d, PTypeDefault<PInt32>::getType(), "m_offsetToBaseInAllocatedBlock",
                                  kDynamicInBlock, 0);
  static PClassDataMember count(d, PTypeDefault<PUInt16>::getType(), "m_currentMemberCount", kDynamicCount, 0);
  static PClassDataMember actual(d, PTypeDefault<PUInt32>::getType(), "m_actualSize", kDynamicActual, 0);
  static PClassDataMember name(d, stringClassDescriptor(), "m_nameAsString", kDynamicName, 0);
  PClassDescriptor& bytes = byteArrayDescriptor();
  const PType& byte = PTypeDefault<PUInt8>::getType();
  static PClassDataMemberRadadArray defaults(d, bytes, byte, "m_defaultBufferStorage", kDynamicDefault, 0, 1);
  static PClassDataMemberRadadArray validation(d, bytes, byte, "m_validationBufferStorage", kDynamicValidation, 0, 1);
  static PClassDataMemberRadadArray mask(d, bytes, byte, "m_writeMaskBufferStorage", kDynamicMask, 0, 1);
}

// A member's type pointer names a dynamic class or any other type.
const PType* resolveMemberType(const void* field, const void*) {
  const PType* type;
  std::memcpy(&type, field, sizeof type);
  PClassDescriptor* cls = classOf(type);
  if (cls != nullptr && cls->hasFlags(kClassDynamic)) {
    return &PClassDescriptorDynamic::staticClassDescriptor();
  }
  return &PType::getTypeType();
}

void registerDynamicMember(PClassDescriptor& d) {
  static PClassDataMember type(d, PType::getTypeType(), "m_type", kMemberType, kMemberPointer | kMemberDynamicType);
  static PClassDataMemberDynamicType resolver(type, resolveMemberType, kMemberType);
  static PClassDataMember offset(d, PTypeDefault<PUInt32>::getType(), "m_offset", kMemberOffset, 0);
  static PClassDataMember name(d, stringClassDescriptor(), "m_nameAsString", kMemberName, 0);
}

class PDynamicClassDescriptor final
    : public PClassDescriptorWithoutDefaultConstructor<PClassDescriptorDynamic, PClassDescriptor> {
public:
  PDynamicClassDescriptor() : PClassDescriptorWithoutDefaultConstructor("PClassDescriptorDynamic", registerDynamicClass) {}
  // An empty dynamic class in the global namespace, derived from PBase.
  bool constructInPlace(void* blockStart) override {
    ::new (blockStart) PClassDescriptorDynamic(&GetGlobalNamespace(), nullptr, &PBase::staticClassDescriptor());
    return true;
  }
  // Loaded descriptors join the namespace of their cluster.
  PResult fixupInstanceList(PInstanceList* list) override {
    PNamespace* ns = clusterNamespace(*list);
    if (ns == nullptr) {
      return kResultMissing;
    }
    return PClassDescriptorDynamic::adoptLoadedDescriptors(*ns, list->m_firstBase, list->m_capacity, m_size);
  }
};

class PDynamicMemberDescriptor final
    : public PClassDescriptorWithoutDefaultConstructor<PClassDataMemberDynamic, PBase> {
public:
  PDynamicMemberDescriptor() : PClassDescriptorWithoutDefaultConstructor("PClassDataMemberDynamic", registerDynamicMember) {}
  // The default-instance member: owned by the default object of
  // "PClassDescriptorDynamic", which never takes it in.
  bool constructInPlace(void* blockStart) override {
    auto* owner = static_cast<uint8_t*>(PClassDescriptorDynamic::staticClassDescriptor().getDefaultObject());
    if (owner == nullptr) {
      return false;
    }
    auto* ownerClass = reinterpret_cast<PClassDescriptor*>(owner - compiledOffsetToBase<PClassDescriptorDynamic>());
    ::new (blockStart) PClassDataMemberDynamic(*ownerClass, PBase::staticClassDescriptor(), kDefaultInstanceMemberName, 0, 0);
    return true;
  }
  PResult fixupInstanceList(PInstanceList* list) override {
    return PClassDescriptorDynamic::adoptLoadedMembers(list->m_firstBase, list->m_capacity, m_size);
  }
};

} // namespace

PClassDescriptor& PClassDescriptorDynamic::staticClassDescriptor() {
  static PDynamicClassDescriptor descriptor;
  return descriptor;
}

PClassDescriptor& PClassDataMemberDynamic::staticClassDescriptor() {
  static PDynamicMemberDescriptor descriptor;
  return descriptor;
}

} // namespace Radad
