// The display-side graphics objects the application drives: the swap chain
// (fullscreen state, target size, present, buffer resize), its factory and the
// adapter/output chain that lists display modes. The headless backend records
// every call and serves a fixed mode list that tests can replace.
#pragma once

#include <cstdint>
#include <vector>

namespace Platform::Gfx {

// Display mode record, stored and compared as bytes by the application.
struct DisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refreshNumerator;
  uint32_t refreshDenominator;
  uint32_t format;
  uint32_t scanlineOrdering;
  uint32_t scaling;
};
static_assert(sizeof(DisplayMode) == 28);

constexpr uint32_t kFormatR8G8B8A8Unorm = 28;
constexpr uint32_t kScanlineUnspecified = 0;
constexpr uint32_t kScalingUnspecified = 0;
constexpr uint32_t kScalingCentered = 1;
constexpr uint32_t kScalingStretched = 2;
// Window association flag: the system leaves window changes and Alt+Enter alone.
constexpr uint32_t kNoWindowChanges = 1;

// Call results: 0 success; the others fail.
constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = -1;    // no adapter or output at that index
constexpr int32_t kMoreData = -2;    // the mode buffer is too small (what fits is written)
constexpr int32_t kInvalidCall = -3; // bad arguments
constexpr int32_t kFailed = -4;      // the device refused (injected)

struct SwapChainDesc {
  DisplayMode bufferDesc; // back-buffer size, refresh and format
  uint32_t bufferCount;
  bool windowed;
};

class Output {
public:
  virtual ~Output() = default;
  // Modes of a format. With modes null only the count is written; otherwise
  // up to *count modes are written and *count becomes the number written.
  virtual int32_t GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, DisplayMode* modes) = 0;
};

class Adapter {
public:
  virtual ~Adapter() = default;
  // The output at index (owned by the backend), or kNotFound.
  virtual int32_t EnumOutputs(uint32_t index, Output** output) = 0;
};

class Factory {
public:
  virtual ~Factory() = default;
  // Associates the factory with the application window (flags kNoWindowChanges).
  virtual int32_t MakeWindowAssociation(uint32_t flags) = 0;
  // The adapter at index (owned by the backend), or kNotFound.
  virtual int32_t EnumAdapters(uint32_t index, Adapter** adapter) = 0;
};

class SwapChain {
public:
  virtual ~SwapChain() = default;
  virtual int32_t GetFullscreenState(bool* fullscreen) = 0;
  // Enters or leaves exclusive fullscreen on the default output.
  virtual int32_t SetFullscreenState(bool fullscreen) = 0;
  // Resizes the target (the window, or the display mode when fullscreen).
  virtual int32_t ResizeTarget(const DisplayMode& mode) = 0;
  virtual int32_t GetDesc(SwapChainDesc* desc) = 0;
  // The factory that made the swap chain (owned by the backend).
  virtual int32_t GetParent(Factory** factory) = 0;
  // Presents the back buffer; syncInterval 0 or 1.
  virtual int32_t Present(uint32_t syncInterval) = 0;
  // Resizes the back buffers.
  virtual int32_t ResizeBuffers(uint32_t width, uint32_t height) = 0;
  // Fills the back buffer with one colour.
  virtual int32_t ClearBackBuffer(uint8_t red, uint8_t green, uint8_t blue) = 0;
  // Copies a region of the back buffer (x, y from its top left) into rgb as
  // rows of 3 x width bytes (red, green, blue), the bottom row first; pixels
  // outside the buffer read black. kInvalidCall for null rgb, an empty region
  // or byteCount below 3 x width x height.
  virtual int32_t ReadBackBuffer(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t* rgb,
                                 uint64_t byteCount) = 0;
};

// One graphics system: its swap chain (null when none exists) and a factory.
class GfxSystem {
public:
  virtual ~GfxSystem() = default;
  virtual SwapChain* swapChain() = 0;
  // A factory for enumerating adapters (owned by the backend); null when refused.
  virtual Factory* createFactory() = 0;
};

// Headless graphics: a swap chain with a 1280 x 720 windowed back buffer at
// 60/1 in R8G8B8A8_UNORM, one adapter with one output. The output lists, by
// default: 1280x720, 1600x900 and 1920x1080 at 60/1, then 1920x1080 at
// 60000/1000 and 59940/1000, then 2560x1440 at 60/1 (all scaling unspecified).
// Its back buffer holds real pixels: until something clears it, a new (or
// resized) back buffer shows four quadrants, red top left, green top right,
// blue bottom left and white bottom right, so read-backs show orientation and
// channel order.
class HeadlessGfx final : public GfxSystem, SwapChain, Factory, Adapter, Output {
public:
  HeadlessGfx();

  SwapChain* swapChain() override;
  Factory* createFactory() override;

  int32_t GetFullscreenState(bool* fullscreen) override;
  int32_t SetFullscreenState(bool fullscreen) override;
  int32_t ResizeTarget(const DisplayMode& mode) override;
  int32_t GetDesc(SwapChainDesc* desc) override;
  int32_t GetParent(Factory** factory) override;
  int32_t Present(uint32_t syncInterval) override;
  int32_t ResizeBuffers(uint32_t width, uint32_t height) override;
  int32_t ClearBackBuffer(uint8_t red, uint8_t green, uint8_t blue) override;
  int32_t ReadBackBuffer(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t* rgb,
                         uint64_t byteCount) override;
  int32_t MakeWindowAssociation(uint32_t flags) override;
  int32_t EnumAdapters(uint32_t index, Adapter** adapter) override;
  int32_t EnumOutputs(uint32_t index, Output** output) override;
  int32_t GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, DisplayMode* modes) override;

  // ---- test side
  static constexpr uint32_t kMaxModes = 64;
  // Replaces the modes listed for R8G8B8A8_UNORM (other formats list none);
  // false when more than kMaxModes.
  bool setModeList(const DisplayMode* modes, uint32_t count);
  // Without a swap chain swapChain() gives null.
  void setHasSwapChain(bool present) { m_hasSwapChain = present; }
  // The factory cannot be created.
  void setFactoryFails(bool fails) { m_factoryFails = fails; }
  // SetFullscreenState is refused (the state stays as it was).
  void setFullscreenRefused(bool refused) { m_fullscreenRefused = refused; }
  // Sets the back buffer description GetDesc reports.
  void setBufferDesc(const DisplayMode& mode) { m_desc.bufferDesc = mode; }

  bool fullscreen() const { return !m_desc.windowed; }
  DisplayMode target() const { return m_target; }
  uint32_t resizeTargetCalls() const { return m_resizeTargetCalls; }
  uint32_t setFullscreenCalls() const { return m_setFullscreenCalls; }
  uint32_t presentCount() const { return m_presentCount; }
  uint32_t lastSyncInterval() const { return m_lastSyncInterval; }
  uint32_t resizeBuffersCalls() const { return m_resizeBuffersCalls; }
  uint32_t windowAssociationFlags() const { return m_associationFlags; }

private:
  DisplayMode m_modes[kMaxModes];
  uint32_t m_modeCount = 0;
  SwapChainDesc m_desc;
  DisplayMode m_target;
  bool m_hasSwapChain = true;
  bool m_factoryFails = false;
  bool m_fullscreenRefused = false;
  uint32_t m_associationFlags = 0;
  uint32_t m_resizeTargetCalls = 0;
  uint32_t m_setFullscreenCalls = 0;
  uint32_t m_presentCount = 0;
  uint32_t m_lastSyncInterval = 0;
  uint32_t m_resizeBuffersCalls = 0;
  // The back buffer's pixels (red, green, blue by row from the top), made on
  // first use; empty while the buffer still shows its quadrants.
  std::vector<uint8_t> m_pixels;
};

// The process-wide graphics system (headless unless a guard installed another).
GfxSystem* current();

// Installs a graphics system for the life of the guard.
class ScopedGfx {
public:
  explicit ScopedGfx(GfxSystem* gfx);
  ~ScopedGfx();
  ScopedGfx(const ScopedGfx&) = delete;
  ScopedGfx& operator=(const ScopedGfx&) = delete;

private:
  GfxSystem* m_previous;
};

} // namespace Platform::Gfx
