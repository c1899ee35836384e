// Binders: a call binder ties a reflected object to one of its methods chosen
// by name at run time, with the arguments and the result kept in value
// wrappers of a cluster; a member binder names one data member of an object.
// Both are reflected classes, stored in clusters and edited from scripts.
#pragma once

#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/reflection/class_descriptor.h"

namespace Radad {

class PBinderValueWrapper;
class PClassDataMember;

// Method-record flag: call binders may bind the method but not call it.
constexpr uint32_t kCallableNotBindable = 0x4;
// Most parameters a bound method may have.
constexpr uint32_t kBinderMaxParameters = 8;

class PCallBinder : public PBase {
public:
  // Unbound, receiver {null, PBase}.
  PCallBinder();
  // Releases the binding, frees the argument array and an owned method name.
  virtual ~PCallBinder();
  PCallBinder(const PCallBinder&) = delete;
  PCallBinder& operator=(const PCallBinder&) = delete;

  // Copies both words of the typed object into the receiver.
  void setReceiver(const PTypedObject& receiver);
  const PTypedObject& getReceiver() const { return m_receiver; }
  // Stores an owned copy of the text (the old owned text freed) unless the
  // argument is the stored name itself; the binding follows at updateMethod.
  void setMethod(const PString& method);
  const PString& getMethod() const { return m_method; }
  // Binds the named method of the receiver's class chain and (re)builds the
  // wrappers in the cluster; a binder whose signature still matches keeps its
  // wrappers and values. 0; 19 no receiver class, no name or no such method;
  // 20 a wrapper could not be made; 23 more than 8 parameters. Every failure
  // leaves the binder unbound.
  PResult updateMethod(PCluster& cluster);
  // Number of argument wrappers.
  uint32_t getArgumentCount() const { return m_arguments.count(); }
  // The index-th argument wrapper; index must be below getArgumentCount (the
  // script and caller entries check it and refuse an index out of range).
  PBase& getArgumentBase(uint32_t index);
  PBinderValueWrapper& getArgument(uint32_t index);
  const PClassDescriptor& getArgumentContainerType(uint32_t index);
  // The argument wrapper, or null for an index out of range.
  PBinderValueWrapper* findArgument(uint32_t index) const;
  // The class of the result wrapper, or null when there is none.
  const PClassDescriptor* getReturnValueContainerType() const;
  // Calls the bound method with the argument wrappers' values; a result goes
  // straight into the result wrapper. 1 unbound, no caller or an argument
  // wrapper missing from its place, 20 more than 9
  // argument wrappers or a method that binders may not call; otherwise 0,
  // whatever the method itself returns: a method's own result code is only
  // seen through the result wrapper, and methods returning PResult or an
  // object get no result wrapper, so their result is not kept.
  PResult call();

  // Deletes the argument and result wrappers from the recorded cluster (those
  // it does not hold are skipped), empties the argument list and forgets the
  // method record, the result wrapper and the cluster.
  void releaseBinding();
  // Makes this binder a copy of source whose wrappers are new objects of
  // target: receiver, a copy of the name, the method record, and for each
  // wrapper a new object of its class with the value copied. A wrapper class
  // without default constructor (the pointer wrapper) is reported and leaves
  // a null entry at its place, so later arguments keep their positions.
  void copyIntoCluster(const PCallBinder& source, PCluster& target);

  // The descriptor of PCallBinder (flag 0x8; binds every binder of a loaded list).
  static PClassDescriptor& staticClassDescriptor();

  PTypedObject m_receiver;
  PString m_method;
  PClassCallable* m_boundMethod = nullptr;
  PArray<PBinderValueWrapper*> m_arguments;
  PBinderValueWrapper* m_returnValue = nullptr;
  PCluster* m_cluster = nullptr;

private:
  // Deletes each wrapper from the recorded cluster, then the result wrapper.
  void deleteWrappers(PBinderValueWrapper* const* wrappers, uint32_t count);
};

class PMemberBinder : public PBase {
public:
  PMemberBinder();
  // Frees an owned member name.
  virtual ~PMemberBinder();
  PMemberBinder(const PMemberBinder&) = delete;
  PMemberBinder& operator=(const PMemberBinder&) = delete;

  static PClassDescriptor& staticClassDescriptor();

  PTypedObject m_target;
  PString m_member;
  PClassDataMember* m_boundMember = nullptr;
  PBinderValueWrapper* m_returnValue = nullptr;
};

// Registers PCallBinder and PMemberBinder (part of registerBinderClasses).
void registerCallBinderClasses();

} // namespace Radad
