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
#include "engine/reflection/named_semantic.h"

namespace Radad {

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
  static constexpr const char* kSemanticTypeName = "PInputTypeSemantic";
  using PNamedSemantic::PNamedSemantic;
};
class PInputKeySemantic final : public PValuedSemantic<PInputKeySemantic> {
public:
  static constexpr const char* kSemanticTypeName = "PInputKeySemantic";
  using PValuedSemantic::PValuedSemantic;
};
class PInputJoypadButtonSemantic final : public PValuedSemantic<PInputJoypadButtonSemantic> {
public:
  static constexpr const char* kSemanticTypeName = "PInputJoypadButtonSemantic";
  using PValuedSemantic::PValuedSemantic;
};
// Axes: the value is read directly (no getValue).
class PInputAxisSemantic final : public PNamedSemantic<PInputAxisSemantic> {
public:
  static constexpr const char* kSemanticTypeName = "PInputAxisSemantic";
  PInputAxisSemantic(const char* name, int32_t value) : PNamedSemantic(name), m_value(value) {}
  int32_t m_value;
};
class PInputMouseButtonSemantic final : public PValuedSemantic<PInputMouseButtonSemantic> {
public:
  static constexpr const char* kSemanticTypeName = "PInputMouseButtonSemantic";
  using PValuedSemantic::PValuedSemantic;
};
class PInputMotionControllerButtonSemantic final : public PValuedSemantic<PInputMotionControllerButtonSemantic> {
public:
  static constexpr const char* kSemanticTypeName = "PInputMotionControllerButtonSemantic";
  using PValuedSemantic::PValuedSemantic;
};
// Every key and button name in one vocabulary.
class PInputChannelSemantic final : public PValuedSemantic<PInputChannelSemantic> {
public:
  static constexpr const char* kSemanticTypeName = "PInputChannelSemantic";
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
// Fills array with every instance of the class in list order (the
// descriptor's collectAll).
template <class T>
PResult listAll(PArray<T*>& array);

// The descriptor of each class ("PInputKeySemantic", ...): size 24 for the
// kinds, 32 for the others, alignment 8.
template <class T>
PNamedSemanticDescriptor& semanticDescriptor();

} // namespace PInputs

} // namespace Radad
