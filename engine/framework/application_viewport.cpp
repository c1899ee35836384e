// The application viewport's placement and render.
#include "engine/framework/application.h"

#include "engine/renderer/renderer.h"

namespace Radad::PFramework {

PResult PApplicationViewport::hook1() { return kResultOk; }
PResult PApplicationViewport::release() { return kResultOk; }
PResult PApplicationViewport::rectChanged() { return kResultOk; }

void PApplicationViewport::setRect(uint32_t x_, uint32_t y_, uint32_t width_, uint32_t height_) {
  if (aspect == 1.0f) {
    x = x_;
    y = y_;
    width = width_;
    height = height_;
  } else {
    // The height at full width, centred vertically; when it does not fit (or
    // leaves no bar above), the width at full height, centred horizontally.
    const uint32_t fullWidthHeight = static_cast<uint32_t>(static_cast<float>(width_) / aspect);
    const uint32_t top =
        y_ + static_cast<uint32_t>(static_cast<int64_t>((static_cast<double>(height_) -
                                                         static_cast<double>(fullWidthHeight)) * 0.5));
    if (fullWidthHeight < height_ && top != 0) {
      x = x_;
      y = top;
      width = width_;
      height = fullWidthHeight;
    } else {
      const uint32_t fullHeightWidth = static_cast<uint32_t>(static_cast<float>(height_) * aspect);
      x = x_ + static_cast<uint32_t>(static_cast<int64_t>((static_cast<double>(width_) -
                                                           static_cast<double>(fullHeightWidth)) * 0.5));
      y = y_;
      width = fullHeightWidth;
      height = height_;
    }
  }
  rectChanged();
}

PResult PApplicationViewport::render() {
  PApplication* application = PApplication::getInstance();
  if (application == nullptr) {
    return kResultMissing;
  }
  // A viewport made from a rectangle alone draws with the application's renderer.
  PRendering::PRenderer* target = renderer != nullptr ? renderer : application->m_renderer;
  if (target == nullptr) {
    return kResultMissing;
  }
  const int32_t bottom = static_cast<int32_t>(application->m_settings.height) - static_cast<int32_t>(y) -
                         static_cast<int32_t>(height);
  return target->setViewport(static_cast<int32_t>(x), bottom, width, height);
}

} // namespace Radad::PFramework
