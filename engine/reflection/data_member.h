// Data members of reflected classes: where a field lies, its type and how many
// elements it holds (plain, enumeration, fixed-size and callback arrays, PArray
// and PSharray fields), the dynamic type resolver and the annotations.
#pragma once

#include <cstdint>

#include "engine/container/annotation.h"
#include "engine/container/double_list.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/type.h"

namespace Radad {

// Member flag bits.
constexpr uint32_t kMemberOwnsName = 0x1;
constexpr uint32_t kMemberPointer = 0x2;
constexpr uint32_t kMemberDynamicType = 0x4;
constexpr uint32_t kMemberHidden = 0x8;
constexpr uint32_t kMemberReadOnly = 0x10;  // scripts may read but not write it
constexpr uint32_t kMemberInlineSingle = 0x40;

// Array kinds.
constexpr uint32_t kArrayFixed = 1;
constexpr uint32_t kArrayCallbacks = 2;
constexpr uint32_t kArrayRadad = 3;
constexpr uint32_t kArraySharray = 4;

// The type of an annotation: its name and the type of its value.
struct PAnnotationType {
  const char* m_name;
  const PType* m_valueType;
};

// The annotation type "WriteMask" (PUInt32 value): limits a member's write mask.
const PAnnotationType& writeMaskAnnotationType();

// An annotation that knows its type.
class PTypedAnnotation : public PAnnotation {
public:
  explicit PTypedAnnotation(const PAnnotationType& type) : m_annotationType(&type) {}
  const PAnnotationType* m_annotationType;
};

template <class T>
class PAnnotationWithValue final : public PTypedAnnotation {
public:
  PAnnotationWithValue(const PAnnotationType& type, T value) : PTypedAnnotation(type), m_value(value) {}
  const void* getValue() const override { return &m_value; }
  T m_value;
};

// The common head of members: links in the owner's list, owner, name, flags.
class PClassMember : public PBase, public PMemoryBase, public PSimpleDoubleListElement<PClassMember> {
public:
  PClassDescriptor* m_owner = nullptr;
  const char* m_name = nullptr;
  uint32_t m_flags = 0;
};

class PClassDataMember;
class PClassDataMemberArray;

// Answers the actual type of a member for a given object.
class PIClassDataMemberDynamicType {
public:
  virtual ~PIClassDataMemberDynamicType() = default;
  virtual const PType* resolve(const void* base) const = 0;
};

class PClassDataMember : public PClassMember, public PAnnotatable {
public:
  // Sets the fields, copies the name into engine memory when flags has bit
  // 0x1, then adds itself to the owner (result not reported; a refused member
  // stays unlinked). A callback array (kind 2) is added as pointer-sized.
  PClassDataMember(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset, uint32_t flags,
                   uint32_t arrayKind = 0, const PClassLayoutInterface* layout = nullptr);
  // Leaves the owner, unlinks the annotations, frees an owned name.
  virtual ~PClassDataMember();
  PClassDataMember(const PClassDataMember&) = delete;
  PClassDataMember& operator=(const PClassDataMember&) = delete;

  virtual PClassDataMemberArray* asArray() { return nullptr; }
  // Reads the top of the script stack into the field (pointer members through
  // the type's pointer operation).
  virtual void getValueFromScriptContext(lua_State* state, void* base);
  // Pushes the field.
  virtual void putValueToScriptContext(lua_State* state, void* base);

  // base + (m_offset - owner's m_offsetToBase).
  uint8_t* fieldAddress(void* base) const;
  const uint8_t* fieldAddress(const void* base) const;
  // The resolver's answer for the object, else m_type.
  const PType* resolveType(const void* base) const;
  // 0 for plain members, else the array kind.
  uint32_t arrayKind() const;
  // The fixed count for kind 1, else 1.
  uint32_t layoutCount() const;
  // Pointer members and callback arrays without an inline element.
  bool isPointerLike() const;
  // Links an annotation unless it is already in the list.
  void addAnnotation(PTypedAnnotation& annotation);

  const PType* m_type;
  int32_t m_offset;
  PIClassDataMemberDynamicType* m_dynamicType = nullptr;

protected:
  // For members whose name is handled by the derived class.
  struct NoRegistration {};
  PClassDataMember(NoRegistration, PClassDescriptor& owner, const PType& type, const char* name, int32_t offset,
                   uint32_t flags);
};

// An enumeration member with its largest valid value.
class PClassDataMemberEnum final : public PClassDataMember {
public:
  PClassDataMemberEnum(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset, uint32_t flags,
                       uint32_t maximum)
      : PClassDataMember(owner, type, name, offset, flags), m_maximum(maximum) {}
  uint32_t m_maximum;
};

class PClassDataMemberArray : public PClassDataMember {
public:
  PClassDataMemberArray(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset, uint32_t flags,
                        uint32_t kind, uint32_t elementSize)
      : PClassDataMember(owner, type, name, offset, flags, kind), m_elementSize(elementSize), m_arrayKind(kind) {}

  PClassDataMemberArray* asArray() override { return this; }
  // Fills the elements from a script table (no resize; the table stays on the stack).
  void getValueFromScriptContext(lua_State* state, void* base) override;
  // Pushes a new table of the elements.
  void putValueToScriptContext(lua_State* state, void* base) override;

  virtual uint32_t getCount(const void* base) const = 0;
  virtual PResult resize(void* base, uint32_t count) = 0;
  virtual const void* getElementsConst(const void* base) const = 0;
  virtual void* getElements(void* base) = 0;
  virtual PResult setElements(void* base, void* elements, int32_t count) = 0;
  virtual const PType* getElementType() const { return m_type; }
  virtual bool isPointerArray() const { return (m_flags & kMemberPointer) != 0; }

  uint32_t m_elementSize;
  uint32_t m_arrayKind;
};

// Kind 1: count elements stored in the object.
class PClassDataMemberArrayFixedSize final : public PClassDataMemberArray {
public:
  PClassDataMemberArrayFixedSize(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset,
                                 uint32_t flags, uint32_t elementSize, uint32_t count)
      : PClassDataMemberArray(owner, type, name, offset, flags, kArrayFixed, elementSize), m_fixedCount(count) {}
  uint32_t getCount(const void*) const override { return m_fixedCount; }
  PResult resize(void*, uint32_t) override { return kResultNotSupported; }
  const void* getElementsConst(const void* base) const override { return fieldAddress(base); }
  void* getElements(void* base) override { return fieldAddress(base); }
  PResult setElements(void*, void*, int32_t) override { return kResultNotSupported; }
  uint32_t m_fixedCount;
};

// Kind 2: count and elements through the owning class's functions, which
// receive the owner object (its own part).
template <class T>
class PClassDataMemberArrayDynamic final : public PClassDataMemberArray {
public:
  using CountFunction = uint32_t (*)(const T* object);
  using ElementsFunction = void* (*)(T* object);
  using SetElementsFunction = PResult (*)(T* object, void* elements, int32_t count);

  PClassDataMemberArrayDynamic(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset,
                               uint32_t flags, uint32_t elementSize, CountFunction count, ElementsFunction elements,
                               SetElementsFunction setElements)
      : PClassDataMemberArray(owner, type, name, offset, flags, kArrayCallbacks, elementSize), m_count(count),
        m_elements(elements), m_setElements(setElements) {}

  uint32_t getCount(const void* base) const override { return m_count != nullptr ? m_count(object(base)) : 0; }
  PResult resize(void*, uint32_t) override { return kResultNotSupported; }
  const void* getElementsConst(const void* base) const override {
    return const_cast<PClassDataMemberArrayDynamic*>(this)->getElements(const_cast<void*>(base));
  }
  void* getElements(void* base) override {
    if (m_elements != nullptr) {
      return m_elements(object(base));
    }
    void* stored;
    __builtin_memcpy(&stored, fieldAddress(base), sizeof(stored));
    return stored;
  }
  PResult setElements(void* base, void* elements, int32_t count) override {
    return m_setElements != nullptr ? m_setElements(object(base), elements, count) : kResultMissing;
  }

private:
  T* object(const void* base) const {
    return reinterpret_cast<T*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(base)) - m_owner->m_offsetToBase);
  }
  CountFunction m_count;
  ElementsFunction m_elements;
  SetElementsFunction m_setElements;
};

// Kind 3: a PArray field. arrayType is the descriptor of the PArray class,
// elementType its element type.
class PClassDataMemberRadadArray : public PClassDataMemberArray {
public:
  PClassDataMemberRadadArray(PClassDescriptor& owner, const PType& arrayType, const PType& elementType,
                             const char* name, int32_t offset, uint32_t flags, uint32_t elementSize)
      : PClassDataMemberArray(owner, arrayType, name, offset, flags, kArrayRadad, elementSize),
        m_elementType(&elementType) {}
  uint32_t getCount(const void* base) const override;
  // Byte arrays keep their common prefix; other element sizes are refused (23).
  PResult resize(void* base, uint32_t count) override;
  const void* getElementsConst(const void* base) const override;
  void* getElements(void* base) override;
  // Borrows the elements (count | bit 31); 5 for a negative count.
  PResult setElements(void* base, void* elements, int32_t count) override;
  const PType* getElementType() const override { return m_elementType; }
  bool isPointerArray() const override { return (m_flags & kMemberPointer) != 0; }

  const PType* m_elementType;
};

// Kind 4: a PSharray<PString> field (strings owned unless borrowed).
class PClassDataMemberRadadSharray : public PClassDataMemberArray {
public:
  PClassDataMemberRadadSharray(PClassDescriptor& owner, const PType& arrayType, const PType& elementType,
                               const char* name, int32_t offset, uint32_t flags)
      : PClassDataMemberArray(owner, arrayType, name, offset, flags, kArraySharray, 8), m_elementType(&elementType) {}
  uint32_t getCount(const void* base) const override;
  PResult resize(void* base, uint32_t count) override;
  const void* getElementsConst(const void* base) const override;
  void* getElements(void* base) override;
  PResult setElements(void* base, void* elements, int32_t count) override;
  const PType* getElementType() const override { return m_elementType; }

  const PType* m_elementType;
};

// A resolver calling fn(base - owner's m_offsetToBase + offset, base); null
// answers fall back to the member's m_type. Destroying it clears the member's resolver.
class PClassDataMemberDynamicType final : public PIClassDataMemberDynamicType {
public:
  using Function = const PType* (*)(const void* field, const void* base);
  PClassDataMemberDynamicType(PClassDataMember& member, Function function, int32_t offset);
  ~PClassDataMemberDynamicType() override;
  const PType* resolve(const void* base) const override;

  PClassDataMember* m_member;
  Function m_function;
  int32_t m_offset;
};

// Bytes of one element of the member under the layout (null: native).
uint32_t elementSize(const PClassDataMember& member, const PClassLayoutInterface* layout);

// The per-member step of byte swapping (see PClassDescriptor::swapMembers).
bool visitElements(void* base, bool forward, PClassDataMember& member);

} // namespace Radad
