// The particle system's three per-application objects. Their contents belong
// to the particle system; the application only owns their storage.
#pragma once

#include <cstdint>

namespace Radad::PParticle {

struct alignas(16) PParticleAppObject {
  uint8_t m_bytes[192] = {};
};
static_assert(sizeof(PParticleAppObject) == 192);

constexpr uint32_t kParticleAppObjectCount = 3;

} // namespace Radad::PParticle
