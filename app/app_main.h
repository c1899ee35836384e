// The game's application class. Until the game's own steps arrive it is the
// least class over the system's application base: it completes the chain and
// reports the proc changes and the frame count when asked to.
#pragma once

#include <cstdint>

#include "system/app/app_main_base.h"

class CAppMain : public CAppMainBase {
public:
  CAppMain() = default;

  Radad::PResult boot() override;
  Radad::PResult initApplication() override;
  Radad::PResult animate() override;
  Radad::PResult exitApplication() override;

  // Prints proc changes, a frame counter every 60 frames and the exit steps.
  bool verbose = false;

private:
  const char* m_lastProc = nullptr;
  uint64_t m_frames = 0;
};
