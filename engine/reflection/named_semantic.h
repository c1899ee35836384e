// Named semantics: small named constants of one vocabulary per class (input
// keys and buttons, trigger kinds, render pass types), of which a reflected
// member holds a pointer and which data files and scripts name by text.
//
// Each vocabulary class T derives from PNamedSemantic<T>; its instances form
// one singly linked list per class, newest first, into which each instance is
// registered once (the first registration of a name wins). The type of such a
// member is the vocabulary's named-semantic descriptor, a function-static
// PNamedSemanticDescriptorForType<T> (fixed vocabularies) or
// PNamedSemanticDescriptorForDynamicType<T> (vocabularies that grow by name
// while loading), linked into the engine-wide list of named-semantic
// descriptors on first use. A vocabulary class names its type with
//   static constexpr const char* kSemanticTypeName = "PInputKeySemantic";
// Registration happens on the main thread at start-up; lookups may run on any
// thread afterwards, as the lists no longer change.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {

// The part every semantic shares: its name (a static text).
class PNamedSemanticBase {
public:
  explicit PNamedSemanticBase(const char* name) : m_name(name) {}
  virtual ~PNamedSemanticBase() = default;
  PNamedSemanticBase(const PNamedSemanticBase&) = delete;
  PNamedSemanticBase& operator=(const PNamedSemanticBase&) = delete;

  const char* m_name;
};

// A semantic of vocabulary T, with the link to the next semantic of T.
template <class T>
class PNamedSemantic : public PNamedSemanticBase {
public:
  explicit PNamedSemantic(const char* name) : PNamedSemanticBase(name) {}
  // Unlinks the semantic from its vocabulary's list.
  ~PNamedSemantic() override {
    for (PNamedSemantic** link = &s_first; *link != nullptr; link = &(*link)->m_next) {
      if (*link == this) {
        *link = m_next;
        break;
      }
    }
  }

  // Links the semantic at the head of the list unless one of the same name is
  // there already; true when it was linked.
  bool registerSemantic() {
    if (m_name == nullptr || find(m_name) != nullptr) {
      return false;
    }
    m_next = s_first;
    s_first = this;
    return true;
  }
  // The first semantic of T in list order whose name equals name byte for
  // byte, or null (null for a null name).
  static T* find(const char* name) {
    if (name == nullptr) {
      return nullptr;
    }
    for (T* semantic = first(); semantic != nullptr; semantic = semantic->next()) {
      if (std::strcmp(semantic->m_name, name) == 0) {
        return semantic;
      }
    }
    return nullptr;
  }
  // The newest registered semantic of T, or null.
  static T* first() { return static_cast<T*>(s_first); }
  // The semantic registered before this one, or null.
  T* next() const { return static_cast<T*>(m_next); }

private:
  PNamedSemantic* m_next = nullptr;
  static inline PNamedSemantic* s_first = nullptr;
};

// The type of a member that points at a named semantic: stored and read by
// name. Scripts do not convert such values (the type's "Not implemented"
// messages).
class PNamedSemanticDescriptor : public PType {
public:
  // Links the descriptor at the head of the engine-wide list.
  PNamedSemanticDescriptor(const char* name, uint32_t size, uint32_t alignment);
  // Unlinks it from that list.
  ~PNamedSemanticDescriptor() override;

  PNamedSemanticDescriptor* asNamedSemanticDescriptor() override { return this; }
  // The name of the semantic a pointer refers to; null for a null pointer.
  virtual const char* getName(const void* semantic) const = 0;
  // The semantic of the name, or null (always null for a null name).
  virtual void* findByName(const char* name) = 0;
  // Fills array, a PArray of pointers to this vocabulary's class, with every
  // registered semantic in list order, resizing it first when its count
  // differs (13 when the storage cannot be allocated, the array unchanged); 0.
  virtual PResult collectAll(void* array) = 0;

  // The engine-wide list, newest first.
  static PNamedSemanticDescriptor* firstDescriptor();
  PNamedSemanticDescriptor* nextDescriptor() const { return m_nextDescriptor; }

private:
  PNamedSemanticDescriptor* m_nextDescriptor = nullptr;
};

template <class T>
class PNamedSemanticDescriptorForType : public PNamedSemanticDescriptor {
public:
  // The vocabulary's descriptor, linked into the descriptor list on first use.
  static PNamedSemanticDescriptorForType& getInstance() {
    static PNamedSemanticDescriptorForType descriptor;
    return descriptor;
  }

  const char* getName(const void* semantic) const override {
    return semantic != nullptr ? static_cast<const T*>(semantic)->m_name : nullptr;
  }
  void* findByName(const char* name) override { return semanticAddress(PNamedSemantic<T>::find(name)); }
  PResult collectAll(void* array) override { return collect(*static_cast<PArray<T*>*>(array)); }

  // collectAll with the array's own type.
  static PResult collect(PArray<T*>& array) {
    uint32_t count = 0;
    for (T* semantic = PNamedSemantic<T>::first(); semantic != nullptr; semantic = semantic->next()) {
      ++count;
    }
    if (array.count() != count) {
      PArray<T*> fresh;
      const PResult result = fresh.resize(count);
      if (result != kResultOk) {
        return result;
      }
      array = std::move(fresh);
    }
    uint32_t index = 0;
    for (T* semantic = PNamedSemantic<T>::first(); semantic != nullptr; semantic = semantic->next()) {
      array[index++] = semantic;
    }
    return kResultOk;
  }

protected:
  PNamedSemanticDescriptorForType() : PNamedSemanticDescriptor(T::kSemanticTypeName, sizeof(T), alignof(T)) {
    m_referenceWriter = writeName;
    m_referenceReader = readName;
  }

  static void* semanticAddress(T* semantic) { return semantic; }

private:
  // To text: the semantic's name and its length with the terminator.
  static PResult writeName(const void* object, const char** name, uint32_t* length) {
    const char* text = object != nullptr ? static_cast<const T*>(object)->m_name : nullptr;
    *name = text;
    *length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;
    return kResultOk;
  }
  // From text: the registered semantic of that name, or 19 with null.
  static PResult readName(const char* name, void** object) {
    T* semantic = PNamedSemantic<T>::find(name);
    *object = semantic;
    return semantic != nullptr ? kResultOk : kResultNotFound;
  }
};

// A vocabulary that grows by name: finding a name that is missing creates it
// through T::findOrCreate (null when it cannot be made).
template <class T>
class PNamedSemanticDescriptorForDynamicType final : public PNamedSemanticDescriptorForType<T> {
public:
  static PNamedSemanticDescriptorForDynamicType& getInstance() {
    static PNamedSemanticDescriptorForDynamicType descriptor;
    return descriptor;
  }
  void* findByName(const char* name) override {
    return name != nullptr ? this->semanticAddress(T::findOrCreate(name)) : nullptr;
  }

private:
  PNamedSemanticDescriptorForDynamicType() = default;
};

} // namespace Radad
