// Draw-mode requests of the game main. Requests come from the game-main
// micro-thread and from character jobs at once: the state check, the
// status's request and the stored (value, serial) pair are one step under
// the draw-mode lock, and every accepted request gets a serial of its own.
#include <atomic>

#include "game/main/draw_mode_status.h"
#include "game/main/game_spine.h"
#include "system/render/screen_blur.h"

namespace {
constexpr uint32_t kRefusedBits = 7u;
constexpr int32_t kRequestSubState = 255;
constexpr int32_t kSerialMask = 0x7FFFFFFF;
std::atomic<int32_t> g_drawModeCounter{0};
} // namespace

// The serial counter (tests set it to see the wrap).
void setDrawModeSerialCounter(int32_t value) { g_drawModeCounter.store(value & kSerialMask); }

DrawModeResult CGameMain::requestDrawMode(int32_t drawMode, float value) {
  std::lock_guard<std::mutex> guard(drawModeLock);
  const uint8_t current = drawModeStatus.state;
  if (current == 8 || current == 9 || current == 10) {
    return DrawModeResult{-1, kDrawResultRefused};
  }
  if ((drawModeStatus.requestStatus(drawMode, kRequestSubState) & kRefusedBits) != 0) {
    return DrawModeResult{-1, kDrawResultRefused};
  }
  // The serial is the value this request's own exchange wrote: two requests
  // never share one, however they interleave.
  int32_t expected = g_drawModeCounter.load(std::memory_order_relaxed);
  int32_t serial = 0;
  do {
    serial = static_cast<int32_t>((static_cast<uint32_t>(expected) + 1u) & kSerialMask);
  } while (!g_drawModeCounter.compare_exchange_weak(expected, serial, std::memory_order_acq_rel));
  drawModeStatus.requestedValue = value;
  drawModeStatus.requestedSerial = serial;
  drawModeValue = value;
  drawModeSerial = serial;
  return DrawModeResult{serial, kDrawResultOk};
}

uint8_t CGameMain::getDrawMode() const { return drawModeStatus.isActive() ? drawModeStatus.state : 0; }

bool CGameMain::isDrawMode(int32_t drawMode) const {
  return drawModeStatus.isActive() && drawModeStatus.state == drawMode &&
         (drawModeStatus.pending == CGameDrawModeStatus::kNoPending || drawModeStatus.pending == drawMode);
}

bool CGameMain::isDrawModeOne() const { return drawModeStatus.isActive() && drawModeStatus.state == 1; }
bool CGameMain::isDrawModeEight() const { return drawModeStatus.isActive() && drawModeStatus.state == 8; }

bool CGameMain::cancelDrawModeRequest() {
  std::lock_guard<std::mutex> guard(drawModeLock);
  if (drawModeSerial < 0 ||
      (drawModeStatus.serialInUse != drawModeSerial && drawModeStatus.requestedSerial != drawModeSerial)) {
    return true;
  }
  if ((drawModeStatus.requestStatus(0, kRequestSubState) & kRefusedBits) != 0) {
    return false;
  }
  drawModeStatus.requestedSerial = -1;
  drawModeStatus.requestedValue = 0.0f;
  drawModeSerial = -1;
  return true;
}

void CGameMain::stopBlur(float frames) { blurFocus.stop(frames, true); }

void CGameMain::resetBlurObjects() {
  blurFocus.reset();
  blurEnvelope.reset();
  ScreenBlurSettings& blur = screenBlurSettings();
  blur.centre[0] = blur.centre[1] = 0.0f;
}

void CGameMain::stepDrawModeStatus() {
  std::lock_guard<std::mutex> guard(drawModeLock);
  drawModeStatus.loop();
}
