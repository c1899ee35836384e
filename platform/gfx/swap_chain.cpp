#include "platform/gfx/swap_chain.h"

#include <atomic>

namespace Platform::Gfx {

namespace {

constexpr DisplayMode mode(uint32_t width, uint32_t height, uint32_t numerator, uint32_t denominator) {
  return DisplayMode{width, height, numerator, denominator, kFormatR8G8B8A8Unorm, kScanlineUnspecified, kScalingUnspecified};
}

constexpr DisplayMode kDefaultModes[] = {
    mode(1280, 720, 60, 1),      mode(1600, 900, 60, 1),        mode(1920, 1080, 60, 1),
    mode(1920, 1080, 60000, 1000), mode(1920, 1080, 59940, 1000), mode(2560, 1440, 60, 1),
};

} // namespace

HeadlessGfx::HeadlessGfx() : m_modes{}, m_desc{}, m_target{} {
  setModeList(kDefaultModes, sizeof kDefaultModes / sizeof kDefaultModes[0]);
  m_desc.bufferDesc = mode(1280, 720, 60, 1);
  m_desc.bufferCount = 2;
  m_desc.windowed = true;
  m_target = m_desc.bufferDesc;
}

SwapChain* HeadlessGfx::swapChain() { return m_hasSwapChain ? static_cast<SwapChain*>(this) : nullptr; }
Factory* HeadlessGfx::createFactory() { return m_factoryFails ? nullptr : static_cast<Factory*>(this); }

int32_t HeadlessGfx::GetFullscreenState(bool* fullscreen) {
  if (fullscreen == nullptr) {
    return kInvalidCall;
  }
  *fullscreen = !m_desc.windowed;
  return kOk;
}

int32_t HeadlessGfx::SetFullscreenState(bool fullscreen) {
  ++m_setFullscreenCalls;
  if (m_fullscreenRefused) {
    return kFailed;
  }
  m_desc.windowed = !fullscreen;
  return kOk;
}

int32_t HeadlessGfx::ResizeTarget(const DisplayMode& target) {
  ++m_resizeTargetCalls;
  if (target.width == 0 || target.height == 0) {
    return kInvalidCall;
  }
  m_target = target;
  return kOk;
}

int32_t HeadlessGfx::GetDesc(SwapChainDesc* desc) {
  if (desc == nullptr) {
    return kInvalidCall;
  }
  *desc = m_desc;
  return kOk;
}

int32_t HeadlessGfx::GetParent(Factory** factory) {
  if (factory == nullptr) {
    return kInvalidCall;
  }
  *factory = this;
  return kOk;
}

int32_t HeadlessGfx::Present(uint32_t syncInterval) {
  if (syncInterval > 4) {
    return kInvalidCall;
  }
  ++m_presentCount;
  m_lastSyncInterval = syncInterval;
  return kOk;
}

int32_t HeadlessGfx::ResizeBuffers(uint32_t width, uint32_t height) {
  ++m_resizeBuffersCalls;
  // Zero takes the size from the target, as the real call takes it from the window.
  m_desc.bufferDesc.width = width != 0 ? width : m_target.width;
  m_desc.bufferDesc.height = height != 0 ? height : m_target.height;
  m_pixels.clear();  // new buffers show the quadrants again
  return kOk;
}

int32_t HeadlessGfx::ClearBackBuffer(uint8_t red, uint8_t green, uint8_t blue) {
  const uint64_t count = uint64_t{m_desc.bufferDesc.width} * m_desc.bufferDesc.height;
  m_pixels.resize(3 * count);
  for (uint64_t i = 0; i < count; ++i) {
    m_pixels[3 * i] = red;
    m_pixels[3 * i + 1] = green;
    m_pixels[3 * i + 2] = blue;
  }
  return kOk;
}

int32_t HeadlessGfx::ReadBackBuffer(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t* rgb,
                                    uint64_t byteCount) {
  if (rgb == nullptr || width == 0 || height == 0 || byteCount < uint64_t{3} * width * height) {
    return kInvalidCall;
  }
  const uint32_t bufferWidth = m_desc.bufferDesc.width;
  const uint32_t bufferHeight = m_desc.bufferDesc.height;
  const bool quadrants = m_pixels.size() != uint64_t{3} * bufferWidth * bufferHeight;
  for (uint32_t row = 0; row < height; ++row) {
    // Output rows run bottom-up.
    const uint64_t sy = uint64_t{y} + (height - 1 - row);
    uint8_t* out = rgb + uint64_t{3} * width * row;
    for (uint32_t column = 0; column < width; ++column, out += 3) {
      const uint64_t sx = uint64_t{x} + column;
      if (sx >= bufferWidth || sy >= bufferHeight) {
        out[0] = out[1] = out[2] = 0;
      } else if (quadrants) {
        // Top left, top right, bottom left, bottom right.
        static constexpr uint8_t kQuadrants[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        const uint8_t* colour = kQuadrants[(sy >= bufferHeight / 2 ? 2 : 0) + (sx >= bufferWidth / 2 ? 1 : 0)];
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
      } else {
        const uint8_t* in = m_pixels.data() + 3 * (sy * bufferWidth + sx);
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  }
  return kOk;
}

int32_t HeadlessGfx::MakeWindowAssociation(uint32_t flags) {
  m_associationFlags = flags;
  return kOk;
}

int32_t HeadlessGfx::EnumAdapters(uint32_t index, Adapter** adapter) {
  if (adapter == nullptr) {
    return kInvalidCall;
  }
  if (index != 0) {
    *adapter = nullptr;
    return kNotFound;
  }
  *adapter = this;
  return kOk;
}

int32_t HeadlessGfx::EnumOutputs(uint32_t index, Output** output) {
  if (output == nullptr) {
    return kInvalidCall;
  }
  if (index != 0) {
    *output = nullptr;
    return kNotFound;
  }
  *output = this;
  return kOk;
}

int32_t HeadlessGfx::GetDisplayModeList(uint32_t format, uint32_t, uint32_t* count, DisplayMode* modes) {
  if (count == nullptr) {
    return kInvalidCall;
  }
  const uint32_t available = format == kFormatR8G8B8A8Unorm ? m_modeCount : 0;
  if (modes == nullptr) {
    *count = available;
    return kOk;
  }
  const uint32_t written = *count < available ? *count : available;
  for (uint32_t i = 0; i < written; ++i) {
    modes[i] = m_modes[i];
  }
  *count = written;
  return written < available ? kMoreData : kOk;
}

bool HeadlessGfx::setModeList(const DisplayMode* modes, uint32_t count) {
  if (count > kMaxModes || (count != 0 && modes == nullptr)) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    m_modes[i] = modes[i];
  }
  m_modeCount = count;
  return true;
}

namespace {

HeadlessGfx& defaultGfx() {
  static HeadlessGfx gfx;
  return gfx;
}

std::atomic<GfxSystem*> g_current{nullptr};

} // namespace

GfxSystem* current() {
  GfxSystem* gfx = g_current.load(std::memory_order_acquire);
  return gfx != nullptr ? gfx : &defaultGfx();
}

ScopedGfx::ScopedGfx(GfxSystem* gfx) : m_previous(g_current.exchange(gfx, std::memory_order_acq_rel)) {}
ScopedGfx::~ScopedGfx() { g_current.store(m_previous, std::memory_order_release); }

} // namespace Platform::Gfx
