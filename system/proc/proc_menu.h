// The developer menu ("ProcMenu"): lists the procs of one category at a time and
// switches to the one chosen with the pad.
#pragma once

#include <cstdint>

#include "system/proc/sys_proc.h"

// Pad bits the menu reads.
constexpr uint32_t kProcMenuPadChoose = 0x4;  // trigger
constexpr uint32_t kProcMenuPadUp = 0x1000;   // repeat
constexpr uint32_t kProcMenuPadNext = 0x2000; // repeat: next category
constexpr uint32_t kProcMenuPadDown = 0x4000; // repeat
constexpr uint32_t kProcMenuPadPrev = 0x8000; // repeat: previous category

class sysProcMenu : public sysProc {
public:
  // Halts the application's activity before the menu takes over.
  using StopActivityHook = void (*)();
  // Reads the system pad's repeat and trigger bits of this frame.
  using PadReader = void (*)(uint32_t* repeat, uint32_t* trigger);

  sysProcMenu();
  void run(MTCB* block) override;

  // Installs the hooks; null restores the defaults (no-op / no buttons).
  static void setStopActivityHook(StopActivityHook hook);
  static void setPadReader(PadReader reader);
  // The shown category and the cursor, kept between runs of the menu.
  static int32_t shownCategory();
  static int32_t cursor();
  static void setShownCategory(int32_t category);
  static void setCursor(int32_t cursor);

  sysProc* first; // first proc of the shown category
  int32_t count;  // procs in it

private:
  void takeCategory();
};
