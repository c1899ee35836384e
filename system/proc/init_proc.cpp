#include "system/proc/init_proc.h"

#include "system/proc/proc_manager.h"

CInitProc::CInitProc() : sysProc("InitProc", 0x4000, false, 0, 0x100000) {}

void CInitProc::run(MTCB* /*block*/) { sysProcManager::changeProc("ProcMenu"); }
