// CRenderTarget: what game code draws into instead of the screen, one colour
// and one depth target. Both are null until the owner makes them.
#pragma once

namespace Radad::PRendering {
class PRenderTarget;
}

class CRenderTarget {
public:
  CRenderTarget() = default;
  virtual ~CRenderTarget();
  CRenderTarget(const CRenderTarget&) = delete;
  CRenderTarget& operator=(const CRenderTarget&) = delete;

  Radad::PRendering::PRenderTarget* colorTarget = nullptr;
  Radad::PRendering::PRenderTarget* depthTarget = nullptr;
};
