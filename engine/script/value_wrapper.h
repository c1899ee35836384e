// Binder value wrappers: small reflected objects of a cluster that hold one
// argument or result value of a bound method (a scalar, a text, a vector, or
// an object pointer with its class). Native calls see them only through the
// addresses they hand out; scripts and data see the value as member "m_value".
//
// Copying between wrappers is by raw bytes; wrappers never convert between
// kinds. Whether two wrappers are of the same kind is decided from isPointer
// and getWrappedType, never from the class.
#pragma once

#include <cstdint>

#include "engine/math/vector_types.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_descriptor.h"

namespace Radad {

class PCluster;

class alignas(16) PBinderValueWrapper : public PBase {
public:
  virtual ~PBinderValueWrapper() = default;
  // Copies getValueSize bytes from raw memory at source into the value.
  virtual void setValue(const void* source) = 0;
  // The address a native call takes as this argument.
  virtual void* getArgumentAddress() = 0;
  // The address a native call writes a result of this kind to.
  virtual void* getResultAddress() = 0;
  // The address of the value itself.
  virtual void* getValueAddress() = 0;
  // The wrapper's own class (script method "getClassDescriptorDynamic").
  virtual const PClassDescriptor& getClassDescriptorDynamic() const = 0;
  // Copies the value of another wrapper of the same kind.
  virtual void copyValue(const PBinderValueWrapper& other) = 0;
  // The type of the wrapped value.
  virtual const PType* getWrappedType() const = 0;
  virtual uint32_t getValueSize() const = 0;
  // Whether the wrapper holds an object pointer.
  virtual bool isPointer() const = 0;

  // A new zeroed wrapper for the type word in a one-object instance list of
  // the cluster, for bool, PChar, PChar with the pointer mark (a text),
  // PUInt8 ... PUInt64, float, double, Vector2, Vector3 and Vector4; null for
  // any other word (a marked scalar, a class) or when the cluster cannot allocate.
  static PBinderValueWrapper* createForType(PTypeWord type, PCluster& cluster);
  // A pointer wrapper for objects of cls (null pointer) in the cluster; null
  // when the cluster cannot allocate.
  static PBinderValueWrapper* createPointerWrapper(PClassDescriptor* cls, PCluster& cluster);

  // The descriptor of PBinderValueWrapper (abstract).
  static PClassDescriptor& staticClassDescriptor();
};

// The wrappers of one value type T, held in m_value (zero when constructed).
template <class T>
class PTypedBinderValueWrapper : public PBinderValueWrapper {
public:
  void setValue(const void* source) override;
  void* getArgumentAddress() override { return &m_value; }
  void* getResultAddress() override { return &m_value; }
  void* getValueAddress() override { return &m_value; }
  void copyValue(const PBinderValueWrapper& other) override;
  const PType* getWrappedType() const override;
  uint32_t getValueSize() const override { return sizeof(T); }
  bool isPointer() const override { return false; }

  T m_value{};
};

class PBinderValueWrapperBool final : public PTypedBinderValueWrapper<bool> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperChar final : public PTypedBinderValueWrapper<PChar> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

// A text argument. The wrapper holds the character pointer only, not a copy
// of the text: the caller keeps the characters alive while the binder may be
// called. Its argument address is the text pointer itself, and it reports the
// type PChar without the pointer mark, so a binder never carries a text over
// when it rebuilds its wrappers.
class PBinderValueWrapperCharArray final : public PTypedBinderValueWrapper<PChar*> {
public:
  void* getArgumentAddress() override { return m_value; }
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperUInt8 final : public PTypedBinderValueWrapper<PUInt8> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperInt16 final : public PTypedBinderValueWrapper<PInt16> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperUInt16 final : public PTypedBinderValueWrapper<PUInt16> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperInt32 final : public PTypedBinderValueWrapper<PInt32> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperUInt32 final : public PTypedBinderValueWrapper<PUInt32> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperInt64 final : public PTypedBinderValueWrapper<PInt64> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperUInt64 final : public PTypedBinderValueWrapper<PUInt64> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperFloat final : public PTypedBinderValueWrapper<float> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperDouble final : public PTypedBinderValueWrapper<double> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperVector2 final : public PTypedBinderValueWrapper<Vector2> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperVector3 final : public PTypedBinderValueWrapper<Vector3> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

class PBinderValueWrapperVector4 final : public PTypedBinderValueWrapper<Vector4> {
public:
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();
};

// An object pointer with the class it is declared with. Has no default
// constructor for clusters (flag 0x8): binders create it themselves.
class PBinderValueWrapperPointer final : public PBinderValueWrapper {
public:
  explicit PBinderValueWrapperPointer(PClassDescriptor* cls) : m_class(cls) {}
  void setValue(const void*) override {}
  void* getArgumentAddress() override { return m_pointer; }
  void* getResultAddress() override { return &m_pointer; }
  void* getValueAddress() override { return m_pointer; }
  const PClassDescriptor& getClassDescriptorDynamic() const override { return staticClassDescriptor(); }
  void copyValue(const PBinderValueWrapper& other) override;
  const PType* getWrappedType() const override { return m_class; }
  uint32_t getValueSize() const override { return 8; }
  bool isPointer() const override { return true; }

  static PClassDescriptor& staticClassDescriptor();

  void* m_pointer = nullptr;
  PClassDescriptor* m_class;
};

// The descriptor of the argument list "PArray<PBinderValueWrapper *>".
PClassDescriptor& wrapperArrayDescriptor();

// Registers every wrapper class, the argument-list class, the binders and the
// vector value types, so engine start-up finds them in the global namespace.
void registerBinderClasses();

} // namespace Radad
