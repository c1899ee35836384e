#include "app/app_main.h"

#include "engine/core/tty.h"
#include "system/proc/proc_manager.h"

Radad::PResult CAppMain::boot() { return CAppMainBase::boot(); }

Radad::PResult CAppMain::initApplication() { return CAppMainBase::initApplication(); }

Radad::PResult CAppMain::animate() {
  const Radad::PResult result = CAppMainBase::animate();
  ++m_frames;
  if (verbose) {
    const char* proc = sysProcManager::getCurrentName();
    if (proc != m_lastProc && proc != nullptr) {
      const char* from = m_lastProc != nullptr ? m_lastProc : sysProcManager::getPreviousName();
      Radad::ttyPrintf(0, "proc: %s -> %s\n", from != nullptr ? from : "(none)", proc);
    }
    m_lastProc = proc;
    if (m_frames % 60 == 0) {
      Radad::ttyPrintf(0, "frame %llu\n", static_cast<unsigned long long>(m_frames));
    }
  }
  return result;
}

Radad::PResult CAppMain::exitApplication() {
  const Radad::PResult result = CAppMainBase::exitApplication();
  if (verbose) {
    Radad::ttyPrintf(0, "exit: vblank, render-mixing and input threads joined after %llu frames\n",
                     static_cast<unsigned long long>(m_frames));
  }
  return result;
}
