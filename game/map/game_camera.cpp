#include "game/map/game_camera.h"

namespace {
CGameCamera* g_current = nullptr;
}

CGameCamera::~CGameCamera() {
  if (g_current == this) {
    g_current = nullptr;
  }
}

void CGameCamera::makeCurrent(bool /*view*/, bool /*projection*/) {
  g_current = this;
  ++madeCurrent;
}

CGameCamera* CGameCamera::current() { return g_current; }
