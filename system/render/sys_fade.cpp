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
    step();
    MtWait(1);
  }
}

void CSysFade::request(int32_t frames, int32_t level_, uint32_t colour_) {
  colour = colour_;
  target = static_cast<float>(level_ < 0 ? 0 : (level_ > 255 ? 255 : level_));
  if (frames <= 0 || target == level) {
    level = target;
    state = level > 0.0f ? 1 : 0;
    stepPerFrame = 0.0f;
    return;
  }
  stepPerFrame = (target - level) / static_cast<float>(frames);
  state = target < level ? 2 : 3;
}

void CSysFade::step() {
  if (!isMoving()) {
    return;
  }
  level += stepPerFrame;
  if ((stepPerFrame < 0.0f && level <= target) || (stepPerFrame >= 0.0f && level >= target)) {
    level = target;
    state = level > 0.0f ? 1 : 0;
  }
}

bool CSysFade::startTask() { return start("SysFade", 2048, 144); }

CSysFade* CSysFade::getInstance() { return g_fade; }
void CSysFade::setInstance(CSysFade* fade) { g_fade = fade; }
