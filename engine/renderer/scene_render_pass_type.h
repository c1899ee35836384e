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

// The text effect's passes, by text render mode (0 to 6).
inline constexpr int32_t kTextRenderModeCount = 7;
inline constexpr const char* kTextRenderPassTypeNames[kTextRenderModeCount] = {
    "RenderText_AlphaBlend",   "RenderText_AlphaTest",          "RenderText_HardEdges",
    "RenderText_SoftEdges",    "RenderText_SoftEdgesAndOutline", "RenderText_SoftEdgesAndShadow",
    "RenderText_SoftEdgesAndGlow"};
// Registers the seven text pass types in mode order (their existing indices
// are kept); true when all are registered.
bool registerTextRenderPassTypes();

} // namespace Radad::PRendering
