// sysTexture: the game's wrapper of one engine texture for two-dimensional
// draws. A wrapper is empty until a texture is bound to it: no texture and
// no size. Owners build and use it on the render-recording thread.
#pragma once

#include <cstdint>

namespace Radad::PRendering {
class PTexture2D;
}

class sysTexture {
public:
  // An empty wrapper: nothing bound, size 0 x 0.
  sysTexture() = default;
  sysTexture(const sysTexture&) = delete;
  sysTexture& operator=(const sysTexture&) = delete;

  // The bound engine texture (not owned); "bound" means this is set.
  Radad::PRendering::PTexture2D* texture = nullptr;
  // Copied from the engine texture when it is bound.
  uint32_t width = 0;
  uint32_t height = 0;
};
