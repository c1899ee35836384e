#include "system/proc/proc_menu.h"

#include "system/proc/proc_manager.h"

namespace {

void noStopActivity() {}
void noButtons(uint32_t* repeat, uint32_t* trigger) {
  *repeat = 0;
  *trigger = 0;
}

sysProcMenu::StopActivityHook g_stopActivity = noStopActivity;
sysProcMenu::PadReader g_readPad = noButtons;
int32_t g_category = 0;
int32_t g_cursor = 0;

} // namespace

sysProcMenu::sysProcMenu() : sysProc("ProcMenu", 4096, false, 0, 0x100000), first(nullptr), count(0) {}

void sysProcMenu::setStopActivityHook(StopActivityHook hook) { g_stopActivity = hook != nullptr ? hook : noStopActivity; }
void sysProcMenu::setPadReader(PadReader reader) { g_readPad = reader != nullptr ? reader : noButtons; }
int32_t sysProcMenu::shownCategory() { return g_category; }
int32_t sysProcMenu::cursor() { return g_cursor; }
void sysProcMenu::setShownCategory(int32_t category) { g_category = category; }
void sysProcMenu::setCursor(int32_t cursor) { g_cursor = cursor; }

void sysProcMenu::takeCategory() {
  first = sysProc::categoryHead(g_category);
  count = 0;
  for (sysProc* p = first; p != nullptr; p = p->categoryNext) {
    ++count;
  }
}

void sysProcMenu::run(MTCB* /*block*/) {
  g_stopActivity();
  if (g_category < 0) {
    g_category = kCategoryCount - 1;
  } else if (g_category >= kCategoryCount) {
    g_category = 0;
  }
  takeCategory();
  if (g_cursor < 0) {
    g_cursor = count - 1;
  } else if (g_cursor >= count) {
    g_cursor = 0;
  }

  for (;;) {
    uint32_t repeat = 0;
    uint32_t trigger = 0;
    g_readPad(&repeat, &trigger);
    bool chosen = false;
    if (count > 0 && (repeat & kProcMenuPadUp) != 0) {
      if (--g_cursor < 0) {
        g_cursor = count - 1;
      }
    } else if (count > 0 && (repeat & kProcMenuPadDown) != 0) {
      if (++g_cursor >= count) {
        g_cursor = 0;
      }
    } else if ((repeat & kProcMenuPadPrev) != 0 || (repeat & kProcMenuPadNext) != 0) {
      g_category += (repeat & kProcMenuPadPrev) != 0 ? -1 : 1;
      g_category = (g_category + kCategoryCount) % kCategoryCount;
      g_cursor = 0;
      takeCategory();
    } else if ((trigger & kProcMenuPadChoose) != 0 && count > 0) {
      chosen = true;
    }
    if (chosen) {
      break;
    }
    MtWait(0);
    if (isStopped()) {
      break;
    }
  }

  sysProc* proc = first;
  for (int32_t i = 0; proc != nullptr && i < g_cursor; ++i) {
    proc = proc->categoryNext;
  }
  sysProcManager::changeProcTo(proc);
}
