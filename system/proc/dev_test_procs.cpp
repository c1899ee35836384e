#include "system/proc/dev_test_procs.h"

#include <cstdio>

#include "engine/core/tty.h"
#include "system/app/app_main_base.h"
#include "system/input/input_device.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"
#include "system/proc/proc_manager.h"

namespace {

CMouseTest* g_mouseTest = nullptr;
CKbTest* g_kbTest = nullptr;
CPadTest* g_padTest = nullptr;
CInputTest* g_inputTest = nullptr;

int32_t finish(int32_t written, std::size_t size) {
  if (written < 0) {
    return 0;
  }
  return static_cast<std::size_t>(written) >= size ? static_cast<int32_t>(size == 0 ? 0 : size - 1) : written;
}

uint32_t mouseFlags(const CSysMouse& mouse, bool (CSysMouse::*query)(int32_t) const) {
  uint32_t bits = 0;
  for (int32_t i = 0; i < CSysMouse::kButtonCount; ++i) {
    if ((mouse.*query)(i)) {
      bits |= 1u << i;
    }
  }
  return bits;
}

void printLine(const char* line) { Radad::ttyPrintf(0, "%s", line); }

} // namespace

int32_t sysFormatPadState(char* out, std::size_t size, const CSysPadState& s) {
  return finish(std::snprintf(out, size,
                              "pad trg %05x hold %05x rep %05x rel %05x L %4d %4d R %4d %4d LT %3u RT %3u\n",
                              s.pressed, s.held, s.repeat, s.released, s.leftX, s.leftY, s.rightX, s.rightY,
                              s.leftTrigger, s.rightTrigger),
                size);
}

int32_t sysFormatKeyboardState(char* out, std::size_t size, const CSysKeyboardState& s) {
  // Words are printed highest first, so each set reads as one 128-bit number.
  return finish(std::snprintf(out, size,
                              "kb trg %08x%08x%08x%08x hold %08x%08x%08x%08x rep %08x%08x%08x%08x "
                              "rel %08x%08x%08x%08x\n",
                              s.pressed[3], s.pressed[2], s.pressed[1], s.pressed[0], s.held[3], s.held[2],
                              s.held[1], s.held[0], s.repeat[3], s.repeat[2], s.repeat[1], s.repeat[0],
                              s.released[3], s.released[2], s.released[1], s.released[0]),
                size);
}

int32_t sysFormatMouseState(char* out, std::size_t size, const CSysMouse& mouse) {
  const CSysMouseState& s = mouse.published();
  return finish(std::snprintf(out, size,
                              "mouse trg %02x hold %02x rep %02x rel %02x x %.2f y %.2f wheel %.2f click %02x "
                              "dbl %02x drag %02x\n",
                              s.pressed, s.held, s.repeat, s.released, static_cast<double>(s.x),
                              static_cast<double>(s.y), static_cast<double>(s.wheel),
                              mouseFlags(mouse, &CSysMouse::isClicked), mouseFlags(mouse, &CSysMouse::isDoubleClicked),
                              mouseFlags(mouse, &CSysMouse::isDragging)),
                size);
}

int32_t sysFormatInputDevice(char* out, std::size_t size, int32_t current, int32_t previous) {
  return finish(std::snprintf(out, size, "device %s (was %s)\n", current == 1 ? "pad" : "kbm",
                              previous == 1 ? "pad" : "kbm"),
                size);
}

CDevInputTestProc::CDevInputTestProc(const char* name_, bool listed)
    : sysProc(name_, kWorkSize, listed, 0, kOrder) {}

bool CDevInputTestProc::finished() {
  const CSysKeyboard* keyboard = CSysKeyboard::instance();
  if (keyboard == nullptr || !keyboard->isHeld(Key_Escape)) {
    m_escapeHeld = 0.0f;
    return false;
  }
  m_escapeHeld += appFrame.frameTime;
  return m_escapeHeld >= kExitHoldSeconds;
}

void CDevInputTestProc::run(MTCB* /*block*/) {
  m_escapeHeld = 0.0f;
  m_frames = 0;
  while (!isStopped()) {
    testFrame();
    ++m_frames;
    if (finished()) {
      break;
    }
    MtWait(0);
  }
  sysProcManager::changeProcBack();
}

void CMouseTest::run(MTCB* block) {
  CSysMouse::getInstance();
  CDevInputTestProc::run(block);
}

void CMouseTest::testFrame() {
  char line[256];
  sysFormatMouseState(line, sizeof line, *CSysMouse::getInstance());
  printLine(line);
}

void CKbTest::testFrame() {
  const CSysKeyboard* keyboard = CSysKeyboard::instance();
  const CSysKeyboardState state = keyboard != nullptr ? keyboard->published() : CSysKeyboardState{};
  char line[256];
  sysFormatKeyboardState(line, sizeof line, state);
  printLine(line);
}

void CPadTest::testFrame() {
  const CSysPad* pad = CSysPad::instance();
  const CSysPadState state = pad != nullptr ? pad->published() : CSysPadState{};
  char line[256];
  sysFormatPadState(line, sizeof line, state);
  printLine(line);
}

void CInputTest::testFrame() {
  const CSysPad* pad = CSysPad::instance();
  const CSysPadState state = pad != nullptr ? pad->published() : CSysPadState{};
  const CSysInputDevice* device = CSysInputDevice::instance();
  char line[512];
  int32_t used = sysFormatPadState(line, sizeof line, state);
  used += sysFormatInputDevice(line + used, sizeof line - static_cast<std::size_t>(used),
                               device != nullptr ? device->getCurrentDevice() : 0,
                               device != nullptr ? device->getPreviousDevice() : 0);
  sysFormatMouseState(line + used, sizeof line - static_cast<std::size_t>(used), *CSysMouse::getInstance());
  printLine(line);
}

namespace {
// Creates a test proc on its first registration.
template <typename Proc> sysProc* registerOnce(Proc*& proc) {
  if (proc == nullptr) {
    proc = new Proc();
  }
  return proc;
}
} // namespace

sysProc* sysRegisterMouseTest() { return registerOnce(g_mouseTest); }
sysProc* sysRegisterKbTest() { return registerOnce(g_kbTest); }
sysProc* sysRegisterPadTest() { return registerOnce(g_padTest); }

sysProc* sysRegisterInputTest() {
  if (g_inputTest == nullptr) {
    g_inputTest = new CInputTest();
    Radad::ttyPrintf(0, "****************InputTest Generate********************\n");
  }
  return g_inputTest;
}

void sysReleaseDevTestProcs() {
  delete g_mouseTest;
  delete g_kbTest;
  delete g_padTest;
  delete g_inputTest;
  g_mouseTest = nullptr;
  g_kbTest = nullptr;
  g_padTest = nullptr;
  g_inputTest = nullptr;
}
