#include "engine/reflection/named_semantic.h"

namespace Radad {

namespace {

// Head of the engine-wide list of named-semantic descriptors (constant-initialised).
PNamedSemanticDescriptor* g_firstDescriptor = nullptr;

} // namespace

PNamedSemanticDescriptor::PNamedSemanticDescriptor(const char* name, uint32_t size, uint32_t alignment)
    : PType(name, size, alignment), m_nextDescriptor(g_firstDescriptor) {
  g_firstDescriptor = this;
}

PNamedSemanticDescriptor::~PNamedSemanticDescriptor() {
  for (PNamedSemanticDescriptor** link = &g_firstDescriptor; *link != nullptr; link = &(*link)->m_nextDescriptor) {
    if (*link == this) {
      *link = m_nextDescriptor;
      break;
    }
  }
}

PNamedSemanticDescriptor* PNamedSemanticDescriptor::firstDescriptor() { return g_firstDescriptor; }

} // namespace Radad
