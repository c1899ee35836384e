// Conversion of a texture cell's corner coordinates from pixels to the 0-1
// range of the texture.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

// What the conversion needs to know of a texture.
struct CellTexture {
  const void* pixelData; // null while the texture has no pixels
  uint32_t width;
  uint32_t height;
};

// One cell: the u and v coordinates of its four corners.
struct alignas(16) TextureCell {
  float4 u;
  float4 v;
};

// Divides the four u values by the width and the four v values by the height
// when the texture has pixel data and a non-zero area; else leaves the cell as is.
void normaliseCellUv(const CellTexture* texture, TextureCell* cell);
