#include "system/math/texture_cell.h"

void normaliseCellUv(const CellTexture* texture, TextureCell* cell) {
  if (texture == nullptr || cell == nullptr || texture->pixelData == nullptr) return;
  // The area in 64 bits: 65536 x 65536 must not wrap to 0.
  if (static_cast<uint64_t>(texture->width) * texture->height == 0) return;
  const float w = static_cast<float>(texture->width);
  const float h = static_cast<float>(texture->height);
  cell->u = {cell->u.x / w, cell->u.y / w, cell->u.z / w, cell->u.w / w};
  cell->v = {cell->v.x / h, cell->v.y / h, cell->v.z / h, cell->v.w / h};
}
