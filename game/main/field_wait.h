// The field sequences' unbounded wait: a frame at a time while busy() holds.
// It never gives up (the work it waits for must finish: the back job and the
// loaders make the steps it depends on), but it says every few hundred
// frames which wait is pending, so a headless run that hangs says why.
#pragma once

#include "game/main/field_world.h"
#include "game/main/game_spine.h"

constexpr int32_t kFieldWaitLogFrames = 300;

template <class Busy>
int32_t CGameMain::fieldWaitWhile(const char* what, Busy busy) {
  CFieldNeighbours* neighbours = fieldNeighbours();
  int32_t frames = 0;
  while (busy()) {
    neighbours->waitFrame();
    ++frames;
    if (frames % kFieldWaitLogFrames == 0) {
      neighbours->waitPending(what, frames);
    }
  }
  return frames;
}
