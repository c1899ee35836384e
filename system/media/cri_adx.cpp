#include "system/media/cri_adx.h"

#include <atomic>

namespace {
// The archive layer starts and stops on the main thread; the loading thread reads.
std::atomic<bool> g_exist{false};
} // namespace

void sysCreateSoundCompanions() { g_exist.store(true, std::memory_order_release); }
void sysDestroySoundCompanions() { g_exist.store(false, std::memory_order_release); }
bool sysSoundCompanionsExist() { return g_exist.load(std::memory_order_acquire); }
