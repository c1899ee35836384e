#include "engine/reflection/data_member.h"

#include <algorithm>
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/container/string_helpers.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/container_classes.h"

namespace Radad {

namespace {

struct RawArray {
  uint32_t m_countWord;
  uint32_t m_padding;
  uint8_t* m_data;
};
static_assert(sizeof(RawArray) == sizeof(PArray<uint8_t>));

RawArray* rawArray(uint8_t* field) { return reinterpret_cast<RawArray*>(field); }

} // namespace

const PAnnotationType& writeMaskAnnotationType() {
  static const PAnnotationType type{"WriteMask", &PTypeDefault<PUInt32>::getType()};
  return type;
}

PClassDataMember::PClassDataMember(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset,
                                   uint32_t flags, uint32_t arrayKind, const PClassLayoutInterface* layout)
    : PClassDataMember(NoRegistration{}, owner, type, name, offset, flags) {
  if ((flags & kMemberOwnsName) != 0 && name != nullptr) {
    char* copy = copyText(name);
    if (copy == nullptr) {
      m_flags &= ~kMemberOwnsName;
    }
    m_name = copy;
  }
  // A callback array is checked for fit as a pointer.
  const uint32_t kept = m_flags;
  if (arrayKind == kArrayCallbacks) {
    m_flags |= kMemberPointer;
  }
  owner.addDataMember(this, layout);
  m_flags = kept;
}

PClassDataMember::PClassDataMember(NoRegistration, PClassDescriptor& owner, const PType& type, const char* name,
                                   int32_t offset, uint32_t flags)
    : m_type(&type), m_offset(offset) {
  m_owner = &owner;
  m_name = name;
  m_flags = flags;
}

PClassDataMember::~PClassDataMember() {
  if (static_cast<PSimpleDoubleListElement<PClassMember>*>(this)->isLinked() && m_owner != nullptr) {
    m_owner->removeDataMember(this);
  }
  PSimpleDoubleList::unlinkAll(m_annotations);
  if (m_dynamicType != nullptr) {
    static_cast<PClassDataMemberDynamicType*>(m_dynamicType)->m_member = nullptr;
  }
  if ((m_flags & kMemberOwnsName) != 0) {
    engineFree(const_cast<char*>(m_name));
  }
}

uint8_t* PClassDataMember::fieldAddress(void* base) const {
  return static_cast<uint8_t*>(base) + (m_offset - m_owner->m_offsetToBase);
}

const uint8_t* PClassDataMember::fieldAddress(const void* base) const {
  return static_cast<const uint8_t*>(base) + (m_offset - m_owner->m_offsetToBase);
}

const PType* PClassDataMember::resolveType(const void* base) const {
  if (m_dynamicType != nullptr) {
    if (const PType* type = m_dynamicType->resolve(base)) {
      return type;
    }
  }
  return m_type;
}

uint32_t PClassDataMember::arrayKind() const {
  const PClassDataMemberArray* array = const_cast<PClassDataMember*>(this)->asArray();
  return array != nullptr ? array->m_arrayKind : 0;
}

uint32_t PClassDataMember::layoutCount() const {
  const PClassDataMemberArray* array = const_cast<PClassDataMember*>(this)->asArray();
  if (array != nullptr && array->m_arrayKind == kArrayFixed) {
    return static_cast<const PClassDataMemberArrayFixedSize*>(array)->m_fixedCount;
  }
  return 1;
}

bool PClassDataMember::isPointerLike() const {
  return (m_flags & kMemberPointer) != 0 || (arrayKind() == kArrayCallbacks && (m_flags & kMemberInlineSingle) == 0);
}

void PClassDataMember::addAnnotation(PTypedAnnotation& annotation) {
  for (PSimpleDoubleListLink* link = m_annotations.m_next; link != &m_annotations; link = link->m_next) {
    if (link == &annotation) {
      return;
    }
  }
  annotation.linkBefore(&m_annotations);
}

void PClassDataMember::getValueFromScriptContext(lua_State* state, void* base) {
  uint8_t* field = fieldAddress(base);
  if ((m_flags & kMemberPointer) != 0) {
    const_cast<PType*>(m_type)->getPointerFromScriptContext(state, reinterpret_cast<void**>(field));
  } else {
    const_cast<PType*>(m_type)->getValueFromScriptContext(state, field);
  }
}

void PClassDataMember::putValueToScriptContext(lua_State* state, void* base) {
  uint8_t* field = fieldAddress(base);
  if ((m_flags & kMemberPointer) != 0) {
    const_cast<PType*>(m_type)->putPointerToScriptContext(state, reinterpret_cast<void* const*>(field));
  } else {
    const_cast<PType*>(m_type)->putValueToScriptContext(state, field);
  }
}

void PClassDataMemberArray::getValueFromScriptContext(lua_State* state, void* base) {
  if (!lua_istable(state, -1)) {
    return;
  }
  PType* elementType = const_cast<PType*>(getElementType());
  auto* elements = static_cast<uint8_t*>(getElements(base));
  const uint32_t count = getCount(base);
  lua_checkstack(state, 2);
  for (uint32_t i = 1; i <= count; ++i) {
    lua_pushinteger(state, static_cast<lua_Integer>(i));
    lua_gettable(state, -2);
    elementType->getValueFromScriptContext(state, elements + static_cast<size_t>(i - 1) * elementType->m_size);
  }
}

void PClassDataMemberArray::putValueToScriptContext(lua_State* state, void* base) {
  const uint32_t count = getCount(base);
  PType* elementType = const_cast<PType*>(getElementType());
  auto* elements = static_cast<uint8_t*>(getElements(base));
  const bool pointers = isPointerArray();
  lua_checkstack(state, 3);
  lua_createtable(state, static_cast<int>(count), 0);
  for (uint32_t i = 1; i <= count; ++i) {
    lua_pushinteger(state, static_cast<lua_Integer>(i));
    if (pointers) {
      elementType->putPointerToScriptContext(state, reinterpret_cast<void* const*>(elements + (i - 1) * 8u));
    } else {
      elementType->putValueToScriptContext(state, elements + static_cast<size_t>(i - 1) * elementType->m_size);
    }
    lua_settable(state, -3);
  }
}

uint32_t PClassDataMemberRadadArray::getCount(const void* base) const {
  uint32_t word;
  std::memcpy(&word, fieldAddress(base), sizeof word);
  return word & kCountMask;
}

PResult PClassDataMemberRadadArray::resize(void* base, uint32_t count) {
  RawArray* array = rawArray(fieldAddress(base));
  if (m_elementSize == 1) {
    return resizeBytes(*reinterpret_cast<PArray<uint8_t>*>(array), count);
  }
  // Other plain element types: the common prefix kept, the rest zeroed.
  if (array->m_countWord == count) {
    return kResultOk;
  }
  uint8_t* storage = nullptr;
  if (count != 0) {
    storage = static_cast<uint8_t*>(engineAllocate(static_cast<size_t>(count) * m_elementSize, 8, -1));
    if (storage == nullptr) {
      return kResultOutOfMemory;
    }
    const uint32_t kept = std::min(count, array->m_countWord & kCountMask);
    if (kept != 0) {
      std::memcpy(storage, array->m_data, static_cast<size_t>(kept) * m_elementSize);
    }
    std::memset(storage + static_cast<size_t>(kept) * m_elementSize, 0, static_cast<size_t>(count - kept) * m_elementSize);
  }
  if ((array->m_countWord & kBorrowedStorageBit) == 0) {
    engineFree(array->m_data);
  }
  array->m_countWord = count;
  array->m_data = storage;
  return kResultOk;
}

const void* PClassDataMemberRadadArray::getElementsConst(const void* base) const {
  return rawArray(const_cast<uint8_t*>(fieldAddress(base)))->m_data;
}

void* PClassDataMemberRadadArray::getElements(void* base) { return rawArray(fieldAddress(base))->m_data; }

PResult PClassDataMemberRadadArray::setElements(void* base, void* elements, int32_t count) {
  if (count < 0) {
    return kResultOutOfRange;
  }
  RawArray* array = rawArray(fieldAddress(base));
  if (array->m_data != elements && (array->m_countWord & kBorrowedStorageBit) == 0) {
    engineFree(array->m_data);
  }
  array->m_countWord = static_cast<uint32_t>(count) | kBorrowedStorageBit;
  array->m_data = static_cast<uint8_t*>(elements);
  return kResultOk;
}

uint32_t PClassDataMemberRadadSharray::getCount(const void* base) const {
  uint32_t word;
  std::memcpy(&word, fieldAddress(base), sizeof word);
  return word & kCountMask;
}

PResult PClassDataMemberRadadSharray::resize(void* base, uint32_t count) {
  return resizeStrings(*reinterpret_cast<PSharray<PString>*>(fieldAddress(base)), count);
}

const void* PClassDataMemberRadadSharray::getElementsConst(const void* base) const {
  return stringElements(*reinterpret_cast<PSharray<PString>*>(const_cast<uint8_t*>(fieldAddress(base))));
}

void* PClassDataMemberRadadSharray::getElements(void* base) {
  return stringElements(*reinterpret_cast<PSharray<PString>*>(fieldAddress(base)));
}

PResult PClassDataMemberRadadSharray::setElements(void* base, void* elements, int32_t count) {
  return setStringElements(*reinterpret_cast<PSharray<PString>*>(fieldAddress(base)), static_cast<PString*>(elements),
                           count);
}

PClassDataMemberDynamicType::PClassDataMemberDynamicType(PClassDataMember& member, Function function, int32_t offset)
    : m_member(&member), m_function(function), m_offset(offset) {
  member.m_dynamicType = this;
}

PClassDataMemberDynamicType::~PClassDataMemberDynamicType() {
  if (m_member != nullptr && m_member->m_dynamicType == this) {
    m_member->m_dynamicType = nullptr;
  }
}

const PType* PClassDataMemberDynamicType::resolve(const void* base) const {
  if (m_function == nullptr || m_member == nullptr) {
    return nullptr;
  }
  const auto* object = static_cast<const uint8_t*>(base) - m_member->m_owner->m_offsetToBase + m_offset;
  return m_function(object, base);
}

uint32_t elementSize(const PClassDataMember& member, const PClassLayoutInterface* layout) {
  const bool pointerLike = member.isPointerLike();
  if (layout == nullptr) {
    return pointerLike ? 8 : member.m_type->m_size;
  }
  if (pointerLike) {
    return layout->pointerSize();
  }
  return classOf(member.m_type) != nullptr ? layout->classSize(*member.m_type) : member.m_type->m_size;
}

bool visitElements(void* base, bool forward, PClassDataMember& member) {
  const uint32_t kind = member.arrayKind();
  const uint32_t flags = member.m_flags;
  if ((flags & kMemberPointer) != 0 || (kind == kArrayCallbacks && (flags & kMemberInlineSingle) == 0)) {
    return true;
  }
  uint32_t count = 1;
  if (kind == kArrayFixed || (flags & kMemberInlineSingle) != 0) {
    count = member.asArray()->getCount(base);
    if ((flags & kMemberInlineSingle) != 0 && count != 1) {
      return true;
    }
  }
  void* address = kind == kArrayFixed ? member.asArray()->getElements(base) : member.fieldAddress(base);
  return const_cast<PType*>(member.resolveType(base))->swapEndianArray(address, count, forward);
}

} // namespace Radad
