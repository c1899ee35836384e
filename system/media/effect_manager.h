// The effect manager: owner of the effect library's allocator, its graphics
// device and its settings data, with its "bmManager" mutex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_runtime/core/effect_system.h"
#include "system/thread/sys_mutex.h"

struct EffectGraphicsDevice;

// Effect memory from the system heaps (area 25, "mem:EffectVram", once it exists).
class sysEffectAllocator final : public EffectAllocator {
public:
  void* allocate(std::size_t size, std::size_t alignment) override;
  void release(void* pointer) override;
};

class CEffectManager {
public:
  // Creates the "bmManager" mutex; keeps the allocator the library will use.
  explicit CEffectManager(EffectAllocator* allocator);
  // Ends the manager (see end) and frees the settings data.
  ~CEffectManager();
  CEffectManager(const CEffectManager&) = delete;
  CEffectManager& operator=(const CEffectManager&) = delete;

  // Destroys the graphics device and ends the effect library when it was started.
  void end();
  EffectAllocator* allocator() const { return m_allocator; }
  sysMutex& mutex() { return m_mutex; }
  // Closes "bmManager".
  void closeMutex() { m_mutex.close(); }

  // The library's graphics device (null until the application creates it).
  EffectGraphicsDevice* graphicsDevice = nullptr;
  // The loaded effect settings file ("/effb/sds.bin"), owned; freed through freeSettings.
  void* settingsData = nullptr;
  uint32_t settingsSize = 0;
  // Releases the settings data with the given release function (sysMemFree when null).
  void freeSettings(void (*release)(void*) = nullptr);

  // The one manager (null when none exists).
  static CEffectManager* getInstance();
  static void setInstance(CEffectManager* manager);

private:
  EffectAllocator* m_allocator;
  sysMutex m_mutex;
};
