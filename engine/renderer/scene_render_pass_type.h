// Named scene render pass types, registered at load in a fixed order.
#pragma once

#include <cstdint>

namespace Radad::PRendering {

class PSceneRenderPassType {
public:
  // Appends a named type to the global list; returns its index, or the index
  // it already has when the name is registered; -1 for a null name or a full list (256).
  static int32_t registerType(const char* name);
  static int32_t typeCount();
  // The name at index, or null.
  static const char* typeName(int32_t index);
  // Index of a name, or -1.
  static int32_t findType(const char* name);
};

} // namespace Radad::PRendering
