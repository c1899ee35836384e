#include "system/media/effect_manager.h"

#include "effect_runtime/device/graphics_device.h"
#include "system/memory/heap.h"

namespace {
CEffectManager* g_manager = nullptr;
// Heap area of effect memory ("mem:EffectVram").
constexpr int kEffectArea = 25;
} // namespace

void* sysEffectAllocator::allocate(std::size_t size, std::size_t alignment) {
  return sysMemAlloc(size, static_cast<int>(alignment < 16 ? 16 : alignment), kEffectArea, -1);
}

void sysEffectAllocator::release(void* pointer) { sysMemFree(pointer); }

CEffectManager::CEffectManager(EffectAllocator* allocator) : m_allocator(allocator) { m_mutex.create("bmManager"); }

CEffectManager::~CEffectManager() {
  end();
  freeSettings();
  m_mutex.close();
  if (g_manager == this) {
    g_manager = nullptr;
  }
}

void CEffectManager::end() {
  destroyEffectGraphicsDevice(graphicsDevice);
  graphicsDevice = nullptr;
  EffectSystemEnd();
}

void CEffectManager::freeSettings(void (*release)(void*)) {
  if (settingsData != nullptr) {
    (release != nullptr ? release : sysMemFree)(settingsData);
  }
  settingsData = nullptr;
  settingsSize = 0;
}

CEffectManager* CEffectManager::getInstance() { return g_manager; }
void CEffectManager::setInstance(CEffectManager* manager) { g_manager = manager; }
