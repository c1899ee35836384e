#include "system/thread/vblank_event.h"

#include <atomic>
#include <cstring>

namespace {

CVblankEvent::FlipCallback g_flipCallbacks[CVblankEvent::kCallbackCount] = {};
CVblankEvent::VblankCallback g_vblankCallbacks[CVblankEvent::kCallbackCount] = {};
std::atomic<CVblankEvent::Callback> g_onFlip{nullptr};
std::atomic<CVblankEvent::Callback> g_onVblank{nullptr};

void forwardFlip(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  if (CVblankEvent::Callback hook = g_onFlip.load(std::memory_order_acquire))
    hook(a, b, c, d);
}

void forwardVblank(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  if (CVblankEvent::Callback hook = g_onVblank.load(std::memory_order_acquire))
    hook(a, b, c, d);
}

void copyName(char (&out)[16], const char* name) {
  std::strncpy(out, name, sizeof(out) - 1);
  out[sizeof(out) - 1] = '\0';
}

} // namespace

CVblankEvent::~CVblankEvent() {
  stop();
}

bool CVblankEvent::start() {
  return sysThread::start("VblankThread", 0, 0x10000, 0, 0, kSysThreadWakeMax);
}

void CVblankEvent::stop() {
  join(true);
}

void CVblankEvent::run() {}

int CVblankEvent::addFlipCallback() {
  for (int i = 0; i < kCallbackCount; ++i) {
    FlipCallback& entry = g_flipCallbacks[i];
    if (entry.function)
      continue;
    copyName(entry.name, "main flip cb");
    entry.function = &forwardFlip;
    entry.user = 0;
    return i;
  }
  return -1;
}

int CVblankEvent::addVblankCallback() {
  for (int i = 0; i < kCallbackCount; ++i) {
    VblankCallback& entry = g_vblankCallbacks[i];
    if (entry.function)
      continue;
    copyName(entry.name, "main vblank cb");
    entry.function = &forwardVblank;
    entry.parameter = 0;
    entry.user = 0;
    return i;
  }
  return -1;
}

int CVblankEvent::removeFlipCallback(int index) {
  if (static_cast<unsigned>(index) >= kCallbackCount)
    return -1;
  if (g_flipCallbacks[index].function)
    g_flipCallbacks[index] = FlipCallback{};
  return 0;
}

int CVblankEvent::removeVblankCallback(int index) {
  if (static_cast<unsigned>(index) >= kCallbackCount)
    return -1;
  if (g_vblankCallbacks[index].function)
    g_vblankCallbacks[index] = VblankCallback{};
  return 0;
}

const CVblankEvent::FlipCallback& CVblankEvent::flipCallback(int index) {
  return g_flipCallbacks[static_cast<unsigned>(index) % kCallbackCount];
}

const CVblankEvent::VblankCallback& CVblankEvent::vblankCallback(int index) {
  return g_vblankCallbacks[static_cast<unsigned>(index) % kCallbackCount];
}

void CVblankEvent::setVblankForwarders(Callback onFlip, Callback onVblank) {
  g_onFlip.store(onFlip, std::memory_order_release);
  g_onVblank.store(onVblank, std::memory_order_release);
}
