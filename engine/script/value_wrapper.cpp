#include "engine/script/value_wrapper.h"

#include <cstddef>
#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/binder.h"
#include "engine/script/callers.h"

namespace Radad {

template <class T>
void PTypedBinderValueWrapper<T>::setValue(const void* source) {
  if (source != nullptr) {
    std::memcpy(static_cast<void*>(&m_value), source, sizeof(T));
  }
}

template <class T>
void PTypedBinderValueWrapper<T>::copyValue(const PBinderValueWrapper& other) {
  // Same-kind wrappers hold values of the same size; never read past the other's value.
  auto& source = const_cast<PBinderValueWrapper&>(other);
  const uint32_t size = source.getValueSize() < sizeof(T) ? source.getValueSize() : static_cast<uint32_t>(sizeof(T));
  const void* from = source.isPointer() ? source.getResultAddress() : source.getValueAddress();
  if (from != nullptr && from != static_cast<const void*>(&m_value)) {
    std::memcpy(static_cast<void*>(&m_value), from, size);
  }
}

template <class T>
const PType* PTypedBinderValueWrapper<T>::getWrappedType() const {
  if constexpr (std::is_pointer_v<T>) {
    return PCallerSupport::typeOf<std::remove_pointer_t<T>>();
  } else {
    return PCallerSupport::typeOf<T>();
  }
}

template class PTypedBinderValueWrapper<bool>;
template class PTypedBinderValueWrapper<PChar>;
template class PTypedBinderValueWrapper<PChar*>;
template class PTypedBinderValueWrapper<PUInt8>;
template class PTypedBinderValueWrapper<PInt16>;
template class PTypedBinderValueWrapper<PUInt16>;
template class PTypedBinderValueWrapper<PInt32>;
template class PTypedBinderValueWrapper<PUInt32>;
template class PTypedBinderValueWrapper<PInt64>;
template class PTypedBinderValueWrapper<PUInt64>;
template class PTypedBinderValueWrapper<float>;
template class PTypedBinderValueWrapper<double>;
template class PTypedBinderValueWrapper<Vector2>;
template class PTypedBinderValueWrapper<Vector3>;
template class PTypedBinderValueWrapper<Vector4>;

void PBinderValueWrapperPointer::copyValue(const PBinderValueWrapper& other) {
  if (other.isPointer()) {
    const auto& source = static_cast<const PBinderValueWrapperPointer&>(other);
    m_pointer = source.m_pointer;
    m_class = source.m_class;
  }
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <class W>
void registerTypedWrapper(PClassDescriptor& d) {
  PBinderValueWrapper::staticClassDescriptor().registerClass();  // the parent first
  using T = decltype(W::m_value);
  if constexpr (std::is_pointer_v<T>) {
    static PClassDataMember value(d, *PCallerSupport::typeOf<std::remove_pointer_t<T>>(), "m_value",
                                  static_cast<int32_t>(offsetof(W, m_value)), kMemberPointer);
  } else {
    static PClassDataMember value(d, *PCallerSupport::typeOf<T>(), "m_value", static_cast<int32_t>(offsetof(W, m_value)),
                                  0);
  }
}

// m_pointer's actual class is the one the wrapper declares.
const PType* wrappedPointerType(const void*, const void* base) {
  return static_cast<const PBinderValueWrapper*>(static_cast<const PBase*>(base))->getWrappedType();
}

void registerPointerWrapper(PClassDescriptor& d) {
  PBinderValueWrapper::staticClassDescriptor().registerClass();
  static PClassDataMember pointer(d, PBase::staticClassDescriptor(), "m_pointer",
                                  static_cast<int32_t>(offsetof(PBinderValueWrapperPointer, m_pointer)),
                                  kMemberPointer | kMemberDynamicType);
  static PClassDataMemberDynamicType resolver(pointer, wrappedPointerType,
                                              static_cast<int32_t>(offsetof(PBinderValueWrapperPointer, m_pointer)));
  static PClassDataMember cls(d, PClassDescriptor::staticClassDescriptor(), "m_class",
                              static_cast<int32_t>(offsetof(PBinderValueWrapperPointer, m_class)), kMemberPointer);
  static PMethodCallerConcrete<decltype(&PBinderValueWrapperPointer::getWrappedType)> caller(
      &PBinderValueWrapperPointer::getWrappedType);
  static PClassCallable record;
  d.addMethod(record, "getWrappedType", &caller);
}

void registerWrapperArray(PClassDescriptor& d) {
  using List = PArray<PBinderValueWrapper*>;
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_count", 0, 0);
  static PClassDataMember elements(d, PBinderValueWrapper::staticClassDescriptor(), "m_els",
                                   static_cast<int32_t>(sizeof(uint64_t)), kMemberPointer);
  static_assert(sizeof(List) == 16);
}
#pragma GCC diagnostic pop

void registerWrapperBase(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PBinderValueWrapper::getClassDescriptorDynamic)> caller(
      &PBinderValueWrapper::getClassDescriptorDynamic);
  static PClassCallable record;
  d.addMethod(record, "getClassDescriptorDynamic", &caller);
}

bool constructPointerWrapper(void* blockStart) {
  ::new (blockStart) PBinderValueWrapperPointer(&PBase::staticClassDescriptor());
  return true;
}

// The argument list is plain data: no constructor runs for it.
template <class W>
PBinderValueWrapper* createIn(PCluster& cluster) {
  void* base = cluster.createObjects(1, &W::staticClassDescriptor(), 0);
  return base != nullptr ? static_cast<PBinderValueWrapper*>(static_cast<PBase*>(base)) : nullptr;
}

} // namespace

PClassDescriptor& PBinderValueWrapper::staticClassDescriptor() {
  static PClassDescriptorAbstract<PBinderValueWrapper, PBase> descriptor("PBinderValueWrapper", registerWrapperBase);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperBool::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperBool, PBinderValueWrapper> descriptor("PBinderValueWrapperBool", registerTypedWrapper<PBinderValueWrapperBool>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperChar::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperChar, PBinderValueWrapper> descriptor("PBinderValueWrapperChar", registerTypedWrapper<PBinderValueWrapperChar>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperCharArray::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperCharArray, PBinderValueWrapper> descriptor("PBinderValueWrapperCharArray", registerTypedWrapper<PBinderValueWrapperCharArray>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperUInt8::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperUInt8, PBinderValueWrapper> descriptor("PBinderValueWrapperUInt8", registerTypedWrapper<PBinderValueWrapperUInt8>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperInt16::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperInt16, PBinderValueWrapper> descriptor("PBinderValueWrapperInt16", registerTypedWrapper<PBinderValueWrapperInt16>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperUInt16::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperUInt16, PBinderValueWrapper> descriptor("PBinderValueWrapperUInt16", registerTypedWrapper<PBinderValueWrapperUInt16>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperInt32::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperInt32, PBinderValueWrapper> descriptor("PBinderValueWrapperInt32", registerTypedWrapper<PBinderValueWrapperInt32>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperUInt32::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperUInt32, PBinderValueWrapper> descriptor("PBinderValueWrapperUInt32", registerTypedWrapper<PBinderValueWrapperUInt32>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperInt64::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperInt64, PBinderValueWrapper> descriptor("PBinderValueWrapperInt64", registerTypedWrapper<PBinderValueWrapperInt64>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperUInt64::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperUInt64, PBinderValueWrapper> descriptor("PBinderValueWrapperUInt64", registerTypedWrapper<PBinderValueWrapperUInt64>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperFloat::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperFloat, PBinderValueWrapper> descriptor("PBinderValueWrapperFloat", registerTypedWrapper<PBinderValueWrapperFloat>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperDouble::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperDouble, PBinderValueWrapper> descriptor("PBinderValueWrapperDouble", registerTypedWrapper<PBinderValueWrapperDouble>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperVector2::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperVector2, PBinderValueWrapper> descriptor("PBinderValueWrapperVector2", registerTypedWrapper<PBinderValueWrapperVector2>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperVector3::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperVector3, PBinderValueWrapper> descriptor("PBinderValueWrapperVector3", registerTypedWrapper<PBinderValueWrapperVector3>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperVector4::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBinderValueWrapperVector4, PBinderValueWrapper> descriptor("PBinderValueWrapperVector4", registerTypedWrapper<PBinderValueWrapperVector4>);
  return descriptor;
}

PClassDescriptor& PBinderValueWrapperPointer::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<PBinderValueWrapperPointer, PBinderValueWrapper> descriptor(
      "PBinderValueWrapperPointer", registerPointerWrapper, constructPointerWrapper);
  return descriptor;
}

PClassDescriptor& wrapperArrayDescriptor() {
  static PPointerArrayDescriptor<PBinderValueWrapper> descriptor("PArray<PBinderValueWrapper *>", registerWrapperArray);
  return descriptor;
}

void registerBinderClasses() {
  PBinderValueWrapper::staticClassDescriptor().registerClass();
  PBinderValueWrapperBool::staticClassDescriptor().registerClass();
  PBinderValueWrapperChar::staticClassDescriptor().registerClass();
  PBinderValueWrapperCharArray::staticClassDescriptor().registerClass();
  PBinderValueWrapperUInt8::staticClassDescriptor().registerClass();
  PBinderValueWrapperInt16::staticClassDescriptor().registerClass();
  PBinderValueWrapperUInt16::staticClassDescriptor().registerClass();
  PBinderValueWrapperInt32::staticClassDescriptor().registerClass();
  PBinderValueWrapperUInt32::staticClassDescriptor().registerClass();
  PBinderValueWrapperInt64::staticClassDescriptor().registerClass();
  PBinderValueWrapperUInt64::staticClassDescriptor().registerClass();
  PBinderValueWrapperFloat::staticClassDescriptor().registerClass();
  PBinderValueWrapperDouble::staticClassDescriptor().registerClass();
  PBinderValueWrapperVector2::staticClassDescriptor().registerClass();
  PBinderValueWrapperVector3::staticClassDescriptor().registerClass();
  PBinderValueWrapperVector4::staticClassDescriptor().registerClass();
  PBinderValueWrapperPointer::staticClassDescriptor().registerClass();
  wrapperArrayDescriptor().registerClass();
  registerCallBinderClasses();
  registerVectorValueTypes();
}

PBinderValueWrapper* PBinderValueWrapper::createForType(PTypeWord type, PCluster& cluster) {
  using namespace PCallerSupport;
  const PType* plain = typeOfWord(type);
  if (type == 0) {
    return nullptr;
  }
  if (isReferenceWord(type)) {
    // Only a text is taken by pointer.
    return plain == typeOf<PChar>() ? createIn<PBinderValueWrapperCharArray>(cluster) : nullptr;
  }
  if (plain == typeOf<bool>()) return createIn<PBinderValueWrapperBool>(cluster);
  if (plain == typeOf<PChar>()) return createIn<PBinderValueWrapperChar>(cluster);
  if (plain == typeOf<PUInt8>()) return createIn<PBinderValueWrapperUInt8>(cluster);
  if (plain == typeOf<PInt16>()) return createIn<PBinderValueWrapperInt16>(cluster);
  if (plain == typeOf<PUInt16>()) return createIn<PBinderValueWrapperUInt16>(cluster);
  if (plain == typeOf<PInt32>()) return createIn<PBinderValueWrapperInt32>(cluster);
  if (plain == typeOf<PUInt32>()) return createIn<PBinderValueWrapperUInt32>(cluster);
  if (plain == typeOf<PInt64>()) return createIn<PBinderValueWrapperInt64>(cluster);
  if (plain == typeOf<PUInt64>()) return createIn<PBinderValueWrapperUInt64>(cluster);
  if (plain == typeOf<float>()) return createIn<PBinderValueWrapperFloat>(cluster);
  if (plain == typeOf<double>()) return createIn<PBinderValueWrapperDouble>(cluster);
  if (plain == typeOf<Vector2>()) return createIn<PBinderValueWrapperVector2>(cluster);
  if (plain == typeOf<Vector3>()) return createIn<PBinderValueWrapperVector3>(cluster);
  if (plain == typeOf<Vector4>()) return createIn<PBinderValueWrapperVector4>(cluster);
  return nullptr;
}

PBinderValueWrapper* PBinderValueWrapper::createPointerWrapper(PClassDescriptor* cls, PCluster& cluster) {
  PBinderValueWrapper* wrapper = createIn<PBinderValueWrapperPointer>(cluster);
  if (wrapper != nullptr) {
    auto* pointer = static_cast<PBinderValueWrapperPointer*>(wrapper);
    pointer->m_pointer = nullptr;
    pointer->m_class = cls;
  }
  return wrapper;
}

} // namespace Radad
