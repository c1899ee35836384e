// Run-time classes: PClassDescriptorDynamic derives from a compiled class and
// appends members created at run time (PClassDataMemberDynamic) behind the
// parent's bytes. Clusters store both as reflected objects; the post-load
// hooks make the loaded objects live.
//
// Like the rest of the class registry, a dynamic class changes the namespaces
// and the class lookup under their lock; its own layout is built by the one
// thread that loads or creates it, before other threads can reach it.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/data_member.h"

namespace Radad {

// The name of the one member that no dynamic class ever takes in; compared by address.
extern const char kDefaultInstanceMemberName[];

class PClassDataMemberDynamic final : public PClassDataMember {
public:
  // Adds itself to the owner; keeps its own copy of the name unless it is the
  // default-instance name. Flag 0x1 marks a member its class owns and deletes.
  PClassDataMemberDynamic(PClassDescriptor& owner, const PType& type, const char* name, int32_t offset, uint32_t flags);
  ~PClassDataMemberDynamic() override;

  static PClassDescriptor& staticClassDescriptor();

  PString m_nameAsString;
};

class PClassDescriptorDynamic final : public PClassDescriptor {
public:
  // A class with the parent's size and alignment and no members yet, its
  // images built; name null allowed.
  PClassDescriptorDynamic(PNamespace* ns, const char* name, PClassDescriptor* parent);
  // Deletes the members it owns, leaves the lookup and its namespace.
  ~PClassDescriptorDynamic() override;

  bool swapEndian(void* ownPart, bool forward) override { return swapMembers(ownPart, forward); }
  void getValueFromScriptContext(lua_State* state, void* ownPart) override;
  void putValueToScriptContext(lua_State* state, const void* ownPart) override;
  void getPointerFromScriptContext(lua_State* state, void** pointer) override;
  void putPointerToScriptContext(lua_State* state, void* const* address) override;
  PResult addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) override;
  void removeDataMember(PClassDataMember* member) override;
  bool constructInPlace(void* blockStart) override;
  void destructInPlace(void* base) override;
  void registerClass() override;
  int32_t pushObjectsOfClass(void* object, lua_State* state, const char* className) override;
  PResult fixupInstanceList(PInstanceList* list) override;

  // Whether a member of the name and type may be added (no duplicate name, a
  // class never contains itself or an ancestor's subclass chain by value, no
  // abstract class by value).
  static bool canAddDynamicMember(const PClassDescriptor& cls, const char* name, const PType* type, uint32_t flags);
  // Places a member of the type at the end of the layout; its offset from the own part.
  int32_t appendMemberLayout(const PType& type, uint32_t flags);
  // Creates, places and adds a member; null when refused or out of memory.
  PClassDataMemberDynamic* addDynamicMember(const char* name, const PType& type, uint32_t flags);
  // Bytes members cover take other's values (size bytes of another class's
  // default image); the rest keep this class's defaults.
  void mergeDefaultBuffer(const uint8_t* other, uint32_t size);
  // Grows the three images to m_size (never shrinks); 13 when out of memory.
  PResult allocateBuffers();
  // Empties the lists and counts of a loaded or changed class, re-points the
  // name and grows the images.
  PResult resetLayout();
  // Points the default object's m_componentType at this class when it is a component.
  void applyComponentBackPointer();

  // The post-load hooks, over count loaded objects laid out stride bytes apart
  // (first: the base pointer of the first). The descriptors join ns, replacing
  // an older class of the same name there and in the lookup.
  static PResult adoptLoadedDescriptors(PNamespace& ns, uint8_t* firstBase, uint32_t count, uint32_t stride);
  static PResult adoptLoadedMembers(uint8_t* firstBase, uint32_t count, uint32_t stride);

  static PClassDescriptor& staticClassDescriptor();

  uint16_t m_memberCount = 0;
  uint16_t m_currentMemberCount = 0;
  uint32_t m_actualSize;
  PArray<uint8_t> m_defaultBufferStorage;
  PArray<uint8_t> m_validationBufferStorage;
  PArray<uint8_t> m_writeMaskBufferStorage;
  PString m_nameAsString;

private:
  // After a member was added: counts, images, back pointer.
  void memberAdded(const PClassLayoutInterface* layout);
};

} // namespace Radad
