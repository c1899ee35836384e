#include "game/data/constant_tables.h"

#include <array>
#include <cstddef>

namespace {

// cos(k × π/16) for k = 0..8; the other angles follow by symmetry.
constexpr double kCosSixteenths[9] = {
    1.0,
    0.98078528040323044913,
    0.92387953251128675613,
    0.83146961230254523708,
    0.70710678118654752440,
    0.55557023301960222474,
    0.38268343236508977173,
    0.19509032201612826785,
    0.0,
};

// cos(k × π/16) for any k.
constexpr double cosSixteenths(int32_t k) {
  k = ((k % 32) + 32) % 32;
  if (k <= 8) {
    return kCosSixteenths[k];
  }
  if (k <= 16) {
    return -kCosSixteenths[16 - k];
  }
  if (k <= 24) {
    return -kCosSixteenths[k - 16];
  }
  return kCosSixteenths[32 - k];
}
constexpr double sinSixteenths(int32_t k) { return cosSixteenths(8 - k); }

constexpr std::array<GameVec4, kAreaCylinderStripCount> buildCylinderStrip() {
  std::array<GameVec4, kAreaCylinderStripCount> strip{};
  // Segment i of 32 is the angle i × 11.25° = i × π/16.
  for (int32_t i = 0; i <= kAreaCylinderSegments; ++i) {
    const float x = static_cast<float>(0.5 * cosSixteenths(i));
    const float z = static_cast<float>(0.5 * sinSixteenths(i));
    strip[static_cast<std::size_t>(2 * i)] = {x, 0.5f, z, 1.0f};
    strip[static_cast<std::size_t>(2 * i + 1)] = {x, -0.5f, z, 1.0f};
  }
  return strip;
}

} // namespace

constinit const std::array<GameVec4, kAreaCylinderStripCount> areaCylinderStrip = buildCylinderStrip();

constinit GamePoint2 menuPagePositions[kMenuPageCount] = {
    {960, 540}, {960, 540}, {960, 540}, {960, 540}, {960, 540}, {960, 540}, {960, 540}, {2950, 2950}, {960, 540},
};
