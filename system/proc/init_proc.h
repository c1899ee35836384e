// The first proc the manager runs ("InitProc"); the game derives its own start proc from it.
#pragma once

#include "system/proc/sys_proc.h"

class CInitProc : public sysProc {
public:
  CInitProc();
  // Switches to the developer menu and ends.
  void run(MTCB* block) override;
};
