// Screenshots: the back buffer (or both eyes of a headset) as an uncompressed
// 24-bit BMP file.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/tty.h"
#include "engine/framework/application.h"
#include "engine/framework/framework_main.h"
#include "engine/memory/allocation.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "engine/renderer/renderer.h"
#include "engine/stream/stream_writer_file.h"
#include "engine/vr/hmd_device.h"

namespace Radad::PFramework {

namespace {

constexpr uint32_t kHeaderSize = 54;

void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The file name: "-%03d" of the test number before the first "." (at the
// end without one), then cut at the first "," after the first character.
std::string screenshotName(const char* name, int32_t test) {
  std::string file = name != nullptr ? name : "";
  if (test != 0) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", test);
    const size_t dot = file.find('.');
    file.insert(dot == std::string::npos ? file.size() : dot, number);
  }
  const size_t comma = file.find(',', 1);
  if (comma != std::string::npos) {
    file.resize(comma);
  }
  return file;
}

} // namespace

PResult PApplication::screenshot(const char* name) {
  const std::string file = screenshotName(name, testNumber);
  ttyPrintf(0, "PApplication::screenshot: %s \n", file.c_str());
  m_renderer->flush();
  PRendering::PRenderThread::getInstance().flush();

  PRendering::lockDeviceContext();
  PRendering::PD3D11RenderState* state = PRendering::getD3D11RenderState();
  PVr::PHmdDevice* headset = hmdDeviceInUse();
  uint32_t width = state->backBufferWidth;
  uint32_t height = state->backBufferHeight;
  if (headset != nullptr) {
    width = 2 * headset->m_vrWidth;
    height = headset->m_vrHeight;
    state->setCaptureRegion(0, 0, headset->m_vrWidth, headset->m_vrHeight);
  }
  PRendering::unlockDeviceContext();

  // Rows of a BMP are padded to 4 bytes; the padding counts in the sizes.
  const uint64_t packedRow = uint64_t{3} * width;
  const uint64_t row = (packedRow + 3) & ~uint64_t{3};
  const uint64_t pixelBytes = row * height;
  if (pixelBytes + kHeaderSize > UINT32_MAX) {
    return kResultOutOfRange;
  }
  // The header starts 2 bytes in, so the pixels start on a 4-byte boundary.
  uint8_t* buffer = static_cast<uint8_t*>(engineAllocate(pixelBytes + kHeaderSize + 2, 4, -1));
  uint8_t* packed = static_cast<uint8_t*>(engineAllocate(packedRow * height + 1, 4, -1));
  if (buffer == nullptr || packed == nullptr) {
    engineFree(buffer);
    engineFree(packed);
    return kResultOutOfMemory;
  }
  std::memset(buffer, 0, pixelBytes + kHeaderSize + 2);
  uint8_t* header = buffer + 2;
  uint8_t* pixels = header + kHeaderSize;

  PRendering::lockDeviceContext();
  PResult result = headset != nullptr ? state->readEyes(packed, packedRow * height)
                                      : state->readBackBuffer(packed, packedRow * height);
  PRendering::unlockDeviceContext();
  if (result == kResultOk) {
    // Red and blue swap places: BMP pixels are blue, green, red.
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* from = packed + packedRow * y;
      uint8_t* to = pixels + row * y;
      for (uint32_t x = 0; x < width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    }
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<uint32_t>(pixelBytes + kHeaderSize));
    put32(header + 10, kHeaderSize);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, height);
    put16(header + 26, 1);
    put16(header + 28, 24);
    PSerialization::PStreamWriterFile writer(file.c_str());
    if (!writer.isOpen()) {
      result = writer.openResult();
    } else if (!writer.write(header, static_cast<int64_t>(pixelBytes + kHeaderSize))) {
      result = kResultFailed;
    }
    writer.close();
  }
  engineFree(packed);
  engineFree(buffer);
  return result;
}

} // namespace Radad::PFramework
