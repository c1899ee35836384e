// Radad::PClassDescriptor: the run-time description of a reflected class — its
// namespace, super class, data members, methods and static functions, the
// offsets between its part of an object and the base pointer, and the three
// images of a default-constructed object (default buffer, validation buffer,
// write mask).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/container/annotation.h"
#include "engine/container/double_list.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDataMember;
class PNamespace;
class PCaller;
struct PInstanceList;

// Classes that carry an annotation list.
struct PAnnotatable {
  PSimpleDoubleListLink m_annotations;
  // The first annotation whose type is named typeName, or null.
  PAnnotation* findAnnotation(const char* typeName) const;
};

// A reflected method or static function: the caller object does the call.
// Records created at run time carry flag bit 0 and own a copy of their name.
struct PClassCallable : PSimpleDoubleListElement<PClassCallable> {
  PClassDescriptor* m_owner = nullptr;
  const char* m_name = nullptr;
  uint32_t m_flags = 0;
  PCaller* m_caller = nullptr;
};

// A named static value of a class that scripts read through the class object.
struct PClassStaticMember : PSimpleDoubleListElement<PClassStaticMember> {
  PClassDescriptor* m_owner = nullptr;
  const char* m_name = nullptr;
  uint32_t m_flags = 0;
  const PType* m_type = nullptr;
  void* m_address = nullptr;
};

// Reports nested objects that members do not describe.
class PChildClassVisitor;

// How classes are laid out on a target platform. The native layout is the
// only one; operations that take a layout treat null as the native one.
class PClassLayoutInterface {
public:
  virtual ~PClassLayoutInterface() = default;
  virtual uint32_t pointerSize() const { return 8; }
  virtual uint32_t classSize(const PType& type) const { return type.m_size; }
  virtual uint32_t classAlignment(const PType& type) const { return type.m_alignment; }
  // Layout adjustments of a class on other platforms; natively both 0, result 0.
  virtual PResult getClassPadding(const PType& type, int32_t* front, int32_t* back) const;
  virtual PResult getBaseAdjustment(const PType& type, int32_t* toBase, int32_t* inBlock) const;
  // The native layout (a function-local static).
  static const PClassLayoutInterface& getDefault();
};

// The type as a class descriptor, or null.
inline PClassDescriptor* classOf(const PType* type) {
  return type != nullptr ? const_cast<PType*>(type)->asClassDescriptor() : nullptr;
}

// Flag bits of PClassDescriptor::m_flags.
constexpr uint32_t kClassDynamic = 0x1;
constexpr uint32_t kClassAbstract = 0x2;
constexpr uint32_t kClassHeader = 0x4;
constexpr uint32_t kClassNoDefaultConstructor = 0x8;
constexpr uint32_t kClassPackedHeader = 0x10;
constexpr uint32_t kClassBaseRoot = 0x20;
constexpr uint32_t kClassHasSharray = 0x8000000;
constexpr uint32_t kClassFullyCovered = 0x10000000;
constexpr uint32_t kClassDefaultHandedOut = 0x20000000;
constexpr uint32_t kClassRegistered = 0x40000000;
constexpr uint32_t kClassReady = 0x80000000;

class PClassDescriptor : public PSimpleDoubleListElement<PClassDescriptor>, public PType, public PAnnotatable {
public:
  // Sets the fields, links every list to itself and takes the next class id;
  // registers nothing.
  PClassDescriptor(PNamespace* ns, const char* name, uint32_t size, uint32_t alignment, PClassDescriptor* parent,
                   int32_t offsetFromParent);
  // Gives the class id back when it is the last one handed out, leaves the
  // namespace, deletes run-time method records and empties every list.
  ~PClassDescriptor() override;

  PClassDescriptor* asClassDescriptor() override { return this; }
  // The descriptor of PClassDescriptor itself ("PClassDescriptor", abstract).
  static PClassDescriptor& staticClassDescriptor();

  // Checks the fit, the name and its uniqueness along the ancestors, then
  // appends the member: 0, 5 (does not fit), 21 (no name) or 18 (duplicate).
  virtual PResult addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout);
  // Unlinks the member.
  virtual void removeDataMember(PClassDataMember* member);
  // Runs the class's constructor on a raw block; false when it has none.
  virtual bool constructInPlace(void* blockStart);
  // Runs the destructor of the object at the base pointer without freeing it.
  virtual void destructInPlace(void* base) = 0;
  // Destroys count objects whose bases lie stride bytes apart from first, in
  // ascending order: what count calls of destructInPlace do, in one call.
  virtual void destructObjectsInPlace(uint8_t* first, uint32_t stride, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, first += stride) {
      destructInPlace(first);
    }
  }
  // Registers members, methods and functions, then adds the class to its namespace.
  virtual void registerClass() = 0;
  // Pushes the sub-objects of the named class onto the script stack; -1 when not supported.
  virtual int32_t pushObjectsOfClass(void* object, lua_State* state, const char* className);
  // Post-load hook for each instance list of the class.
  virtual PResult fixupInstanceList(PInstanceList* list);
  // Reports nested objects that members do not describe.
  virtual void visitChildClasses(void* object, PChildClassVisitor* visitor);

  // Recomputes m_offsetToBase and m_offsetToBaseInAllocatedBlock from the parents.
  void computeOffsets();
  // Whether other is this class or one of its ancestors (script method "isTypeOf").
  bool isTypeOf(const PClassDescriptor& other) const;
  // The data member of the name in this class or an ancestor, or null.
  PClassDataMember* findDataMember(const char* name) const;

  // Registers the class if needed and builds its images (once).
  void makeReady();
  uint8_t* getDefaultBuffer();
  uint8_t* getValidationBuffer();
  uint8_t* getWriteMask();
  // The explicit default object, else the default image (base pointer), else null.
  void* getDefaultObject();
  // Initialises a new object at the base pointer: a copy of the default image,
  // or the constructor when there is no image, or (for classes whose
  // constructor depends on the object's address) the constructor run at the
  // object itself. Null when nothing could construct it.
  void* constructDefault(void* base);
  // Gives the bytes no member describes their default values in count objects
  // laid out back to back; false when a buffer is missing.
  bool applyDefaultValues(void* firstBase, uint32_t count);
  // Copies the members of cls from source to destination (both base pointers).
  static void copyMembers(const PClassDescriptor& cls, const void* sourceBase, void* destinationBase);

  // Builds the default image and the masks now (the ready step); used by
  // makeReady and by run-time classes whose layout changed.
  void buildDefaultBuffer(const PClassLayoutInterface* layout);
  bool buildMasks(const PClassLayoutInterface* layout);

  // Whether building the default image found a constructor that depends on the
  // object's address or allocates; such objects are constructed in place.
  bool isPositionDependent() const { return m_positionDependent.load(std::memory_order_acquire); }

  // Visits every member of the class and its ancestors for byte swapping.
  bool swapMembers(void* ownPart, bool forward) const;

  // Flag word helpers.
  uint32_t flags() const { return m_flags.load(std::memory_order_acquire); }
  bool hasFlags(uint32_t bits) const { return (flags() & bits) != 0; }
  void setFlags(uint32_t bits) { m_flags.fetch_or(bits, std::memory_order_acq_rel); }
  void clearFlags(uint32_t bits) { m_flags.fetch_and(~bits, std::memory_order_acq_rel); }

  // Iteration over the data member list.
  PClassDataMember* firstDataMember() const;
  PClassDataMember* nextDataMember(const PClassDataMember* member) const;

  // Method and function records.
  PClassCallable* findOwnMethod(const char* name) const;
  PClassCallable* findOwnFunction(const char* name) const;
  // The script method (static function) of the name in cls's own list, else
  // in each base class's in turn; null for a null class or name.
  static PClassCallable* findMethodInHierarchy(const PClassDescriptor* cls, const char* name);
  static PClassCallable* findFunctionInHierarchy(const PClassDescriptor* cls, const char* name);
  // Links the record at the end of the method (function) list unless the name
  // is there already; in every case the record's caller is stored again.
  void addMethod(PClassCallable& record, const char* name, PCaller* caller);
  void addFunction(PClassCallable& record, const char* name, PCaller* caller);
  // The static datum of the name in this class's own list, or null.
  PClassStaticMember* findOwnStaticMember(const char* name) const;
  // Links the record (name, flags 0x02 for a pointer datum, type, address) at
  // the end of the static data list unless the name is there already.
  void addStaticMember(PClassStaticMember& record, const char* name, uint32_t flags, const PType& type, void* address);

  // The class-id counter (the next id to hand out).
  static int32_t classIdCounter();
  // Takes a fresh class id (dynamic classes made live after loading).
  void takeNewClassId();

  PNamespace* m_namespace;
  PClassDescriptor* m_parent;
  PSimpleDoubleListLink m_dataMembers;
  PSimpleDoubleListLink m_methods;
  PSimpleDoubleListLink m_functions;
  PSimpleDoubleListLink m_staticMembers;
  uint8_t* m_defaultBuffer = nullptr;
  uint8_t* m_validationBuffer = nullptr;
  uint8_t* m_writeMask = nullptr;
  void* m_defaultObject = nullptr;
  uint32_t m_extraBytesPerObject = 0;
  uint32_t m_extraAlignment = 0;
  int32_t m_runtimeClassId;
  int32_t m_classIndex = -1;
  int32_t m_offsetFromParent;
  int32_t m_offsetToBase = 0;
  int32_t m_offsetToBaseInAllocatedBlock = 0;

protected:
  // Runs registration once per descriptor even when several threads ask:
  // adds the class to the lookup, calls registerMembers, adds it to its namespace.
  void registerOnce(void (*registerMembers)(PClassDescriptor&));
  // Marks the class as constructed at the object's own address.
  void markPositionDependent() { m_positionDependent.store(true, std::memory_order_release); }

private:
  void buildFromParts(const PClassLayoutInterface* layout, uint8_t* objectBase);
  void constructInOwnPlace(uint8_t* base);

  std::atomic<uint32_t> m_flags{0};
  std::atomic<bool> m_positionDependent{false};
  // 0 not run, 1 running, 2 done (see runOnce in the source).
  std::atomic<uint32_t> m_registerOnce{0};
  std::atomic<uint32_t> m_readyOnce{0};
};

} // namespace Radad
