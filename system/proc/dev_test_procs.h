// Developer input test procs: "MouseTest", "KbTest", "PadTest" and "InputTest"
// print their device's state every frame until Escape has been held for one
// second, then return to the previous proc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/proc/sys_proc.h"

struct CSysPadState;
struct CSysKeyboardState;
class CSysMouse;

// One line (with its newline) describing a device state; the length written,
// cut to fit size. The replay tool prints the same lines.
int32_t sysFormatPadState(char* out, std::size_t size, const CSysPadState& state);
int32_t sysFormatKeyboardState(char* out, std::size_t size, const CSysKeyboardState& state);
int32_t sysFormatMouseState(char* out, std::size_t size, const CSysMouse& mouse);
// The current input device (0 keyboard and mouse, 1 pad) and its previous value.
int32_t sysFormatInputDevice(char* out, std::size_t size, int32_t current, int32_t previous);

class CDevInputTestProc : public sysProc {
public:
  static constexpr int32_t kWorkSize = 0x8000;
  static constexpr int32_t kOrder = 2;
  static constexpr float kExitHoldSeconds = 1.0f;

  CDevInputTestProc(const char* name, bool listed);
  // Prints one state line per frame until finished, then changes back.
  void run(MTCB* block) override;
  // Frames printed by the last run.
  int32_t framesShown() const { return m_frames; }

protected:
  // Prints this frame's state.
  virtual void testFrame() = 0;
  // Escape held for a second in a row (frame time of the application clock).
  bool finished();

private:
  float m_escapeHeld = 0.0f;
  int32_t m_frames = 0;
};

class CMouseTest : public CDevInputTestProc {
public:
  CMouseTest() : CDevInputTestProc("MouseTest", false) {}
  void run(MTCB* block) override;

protected:
  void testFrame() override;
};

class CKbTest : public CDevInputTestProc {
public:
  CKbTest() : CDevInputTestProc("KbTest", false) {}

protected:
  void testFrame() override;
};

class CPadTest : public CDevInputTestProc {
public:
  CPadTest() : CDevInputTestProc("PadTest", false) {}

protected:
  void testFrame() override;
};

// Listed in the proc menu's first category.
class CInputTest : public CDevInputTestProc {
public:
  CInputTest() : CDevInputTestProc("InputTest", true) {}

protected:
  void testFrame() override;
};

// Start-up registration: each creates its proc once and returns it.
sysProc* sysRegisterMouseTest();
sysProc* sysRegisterKbTest();
sysProc* sysRegisterPadTest();
// Also prints "****************InputTest Generate********************\n".
sysProc* sysRegisterInputTest();
// Destroys the four procs (tests; the program keeps them to the end).
void sysReleaseDevTestProcs();
