#include "system/render/sys_fade.h"

namespace {
CSysFade* g_fade = nullptr;
} // namespace

CSysFade::CSysFade()
    : sysMtClass(true), setting(6), timer(999000000), level(0.0f), state(0), colour(0), alpha(-1.0f), screenWidth(1920),
      screenHeight(1080), rounds(0) {}

CSysFade::~CSysFade() {
  if (g_fade == this) {
    g_fade = nullptr;
  }
}

void CSysFade::run(MTCB* block) {
  while ((block->flags & kMtStopRequested) == 0) {
    ++rounds;
    MtWait(1);
  }
}

bool CSysFade::startTask() { return start("SysFade", 2048, 144); }

CSysFade* CSysFade::getInstance() { return g_fade; }
void CSysFade::setInstance(CSysFade* fade) { g_fade = fade; }
