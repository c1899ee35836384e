#include "system/math/texture_cell.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

const TextureCell kPixelCell{{0.0f, 64.0f, 64.0f, 0.0f}, {0.0f, 0.0f, 32.0f, 32.0f}};

void expectCell(const TextureCell& c, const float (&u)[4], const float (&v)[4]) {
  EXPECT_EQ(c.u.x, u[0]);
  EXPECT_EQ(c.u.y, u[1]);
  EXPECT_EQ(c.u.z, u[2]);
  EXPECT_EQ(c.u.w, u[3]);
  EXPECT_EQ(c.v.x, v[0]);
  EXPECT_EQ(c.v.y, v[1]);
  EXPECT_EQ(c.v.z, v[2]);
  EXPECT_EQ(c.v.w, v[3]);
}

TEST(NormaliseCellUv, DividesByTheTextureSize) {
  const uint8_t pixels[1] = {};
  const CellTexture texture{pixels, 128, 64};
  TextureCell cell = kPixelCell;
  normaliseCellUv(&texture, &cell);
  expectCell(cell, {0.0f, 0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.5f});

  // 65536 x 65536 wraps to 0 in 32 bits but is a real area.
  const CellTexture huge{pixels, 65536, 65536};
  cell = kPixelCell;
  normaliseCellUv(&huge, &cell);
  expectCell(cell, {0.0f, 64.0f / 65536, 64.0f / 65536, 0.0f}, {0.0f, 0.0f, 32.0f / 65536, 32.0f / 65536});
}

TEST(NormaliseCellUv, LeavesCellWithoutPixelsOrArea) {
  const uint8_t pixels[1] = {};
  const CellTexture cases[] = {{nullptr, 128, 64}, {pixels, 0, 64}, {pixels, 128, 0}};
  for (const CellTexture& texture : cases) {
    TextureCell cell = kPixelCell;
    normaliseCellUv(&texture, &cell);
    expectCell(cell, {0.0f, 64.0f, 64.0f, 0.0f}, {0.0f, 0.0f, 32.0f, 32.0f});
  }
}

} // namespace
