// The effect library's graphics device: the layer through which particle
// nodes reach the renderer. It holds the device and context it was given and
// draws nothing yet.
#pragma once

class EffectAllocator;

struct EffectGraphicsDevice {
  EffectAllocator* allocator;
  void* device;
  void* immediateContext;
};

// Creates the device through the allocator; null without an allocator or when allocation fails.
EffectGraphicsDevice* createEffectGraphicsDevice(EffectAllocator* allocator, void* device, void* immediateContext);
// Frees a device made by createEffectGraphicsDevice; null is ignored.
void destroyEffectGraphicsDevice(EffectGraphicsDevice* device);
