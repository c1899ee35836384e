#include "effect_runtime/device/graphics_device.h"

#include <new>

#include "effect_runtime/core/effect_system.h"

EffectGraphicsDevice* createEffectGraphicsDevice(EffectAllocator* allocator, void* device, void* immediateContext) {
  if (allocator == nullptr) {
    return nullptr;
  }
  void* storage = allocator->allocate(sizeof(EffectGraphicsDevice), alignof(EffectGraphicsDevice));
  if (storage == nullptr) {
    return nullptr;
  }
  return new (storage) EffectGraphicsDevice{allocator, device, immediateContext};
}

void destroyEffectGraphicsDevice(EffectGraphicsDevice* device) {
  if (device == nullptr) {
    return;
  }
  EffectAllocator* allocator = device->allocator;
  device->~EffectGraphicsDevice();
  allocator->release(device);
}
