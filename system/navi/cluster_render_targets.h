// Render targets of the loaded clusters.
#pragma once

#include <cstdint>

// Resizes every render target of the loaded clusters to size x size. No
// cluster holds one yet; the size is kept for targets loaded later.
void resizeClusterRenderTargets(uint32_t size);
// The last size asked for (0 before any call).
uint32_t clusterRenderTargetSize();
