// Input semantics: small named constants that input sources use to say what
// they read. Seven vocabularies, one class each in Radad::PInputs; every
// instance is a name and (except the source kinds) a channel number on one
// numbering across devices: 0 "Empty", 1-10 axes, 11-29 buttons, 30-125 the
// 96 keys.
//
// Instances are static objects built once, before any source exists, and
// linked into one list per class: a name already listed is left out (the first
// registration wins) and each new one goes to the head, so a list runs in the
// reverse of registration order. The vocabularies are registered so that they
// list in the order of the tables in input_semantics.cpp.
//
// Each class is also a named-semantic type (PNamedSemanticDescriptor) that
// finds an instance by name, lists all instances and turns a reflected member
// of the semantic type to and from its name. Main thread, read-only after the
// first request.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {

// The name every named semantic starts with (after its virtual table).
class PNamedSemanticBase {
public:
  explicit PNamedSemanticBase(const char* name) : m_name(name) {}
  const char* m_name;
};

// The link of a class-wide singly linked list.
template <class T>
struct PSimpleListElement {
  T* m_next = nullptr;
};

// A named-semantic type: a PType with lookups by name. Descriptors link
// themselves into one engine-wide list when first requested.
class PNamedSemanticDescriptor : public PType {
public:
  PNamedSemanticDescriptor(const char* name, uint32_t size, uint32_t alignment) : PType(name, size, alignment) {}
  PNamedSemanticDescriptor* asNamedSemanticDescriptor() override { return this; }

  // The first instance in list order whose name equals name, or null (also
  // for a null name). The byte compare is the type's own (exact for inputs).
  virtual void* findByName(const char* name) = 0;
  // Resizes array to the number of instances when the counts differ (fresh
  // zeroed storage; 13 when that fails, array unchanged) and fills it in list
  // order: 0.
  virtual PResult listAll(PArray<void*>& array) = 0;

  // Links the descriptor at the head of the engine-wide list (once).
  void linkDescriptor();
  // The engine-wide list of named-semantic descriptors, newest first.
  static PNamedSemanticDescriptor* firstDescriptor();
  PNamedSemanticDescriptor* nextDescriptor() const { return m_nextDescriptor; }

private:
  PNamedSemanticDescriptor* m_nextDescriptor = nullptr;
  bool m_linked = false;
};

// Base of the semantic classes: virtual table, name, next.
template <class T>
class PNamedSemantic : public PNamedSemanticBase, public PSimpleListElement<T> {
public:
  explicit PNamedSemantic(const char* name) : PNamedSemanticBase(name) {}
  PNamedSemantic(const PNamedSemantic&) = delete;
  PNamedSemantic& operator=(const PNamedSemantic&) = delete;
  // Unlinks the instance from its class's list.
  virtual ~PNamedSemantic() {
    for (T** link = &s_head; *link != nullptr; link = &(*link)->m_next) {
      // Compared as addresses: the derived part is already gone here.
      if (static_cast<void*>(*link) == static_cast<void*>(this)) {
        *link = this->m_next;
        break;
      }
    }
  }
  // Links at the head unless an instance of the same name is listed: true when linked.
  bool registerSemantic();
  // The head of the class's list.
  static T* first() { return s_head; }

private:
  static inline T* s_head = nullptr;
};

namespace PInputs {

// Semantics that carry a channel number (slot 1 reads it).
template <class T>
class PValuedSemantic : public PNamedSemantic<T> {
public:
  PValuedSemantic(const char* name, int32_t value) : PNamedSemantic<T>(name), m_value(value) {}
  virtual int32_t getValue() const { return m_value; }
  int32_t m_value;
};

// The 27 source kinds; a kind is the instance itself (no value).
class PInputTypeSemantic final : public PNamedSemantic<PInputTypeSemantic> {
public:
  using PNamedSemantic::PNamedSemantic;
};
class PInputKeySemantic final : public PValuedSemantic<PInputKeySemantic> {
public:
  using PValuedSemantic::PValuedSemantic;
};
class PInputJoypadButtonSemantic final : public PValuedSemantic<PInputJoypadButtonSemantic> {
public:
  using PValuedSemantic::PValuedSemantic;
};
// Axes: the value is read directly (no getValue).
class PInputAxisSemantic final : public PNamedSemantic<PInputAxisSemantic> {
public:
  PInputAxisSemantic(const char* name, int32_t value) : PNamedSemantic(name), m_value(value) {}
  int32_t m_value;
};
class PInputMouseButtonSemantic final : public PValuedSemantic<PInputMouseButtonSemantic> {
public:
  using PValuedSemantic::PValuedSemantic;
};
class PInputMotionControllerButtonSemantic final : public PValuedSemantic<PInputMotionControllerButtonSemantic> {
public:
  using PValuedSemantic::PValuedSemantic;
};
// Every key and button name in one vocabulary.
class PInputChannelSemantic final : public PValuedSemantic<PInputChannelSemantic> {
public:
  using PValuedSemantic::PValuedSemantic;
};

static_assert(sizeof(PInputTypeSemantic) == 24);
static_assert(sizeof(PInputKeySemantic) == 32 && sizeof(PInputAxisSemantic) == 32);

// Registers every vocabulary (once; later calls do nothing). The lookups below
// call it themselves.
void registerInputSemantics();

// The first instance of the class named exactly name, or null.
template <class T>
T* findByName(const char* name);
// Stores findByName's result in *out: 0, or 19 when no instance has the name.
template <class T>
PResult parseSemantic(T** out, const char* name);
// listAll of the class's descriptor.
template <class T>
PResult listAll(PArray<void*>& array);

// The descriptor of each class ("PInputKeySemantic", ...): size 24 for the
// kinds, 32 for the others, alignment 8.
template <class T>
PNamedSemanticDescriptor& semanticDescriptor();

} // namespace PInputs

template <class T>
bool PNamedSemantic<T>::registerSemantic() {
  for (T* at = s_head; at != nullptr; at = at->m_next) {
    const char* a = at->m_name;
    const char* b = m_name;
    while (*a != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*a == *b) {
      return false;
    }
  }
  this->m_next = s_head;
  s_head = static_cast<T*>(this);
  return true;
}

} // namespace Radad
