#include "engine/gameplay/particle_utilities.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "engine/reflection/class_templates.h"
#include "engine/renderer/render_state.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PParticle {

namespace {
constexpr uint32_t kGolden = 0x9E3779B9u;
}

float hashedRandom(uint32_t& counter) {
  uint32_t h = (counter ^ 0xBC602Fu) * kGolden;
  ++counter;
  h ^= (h << 6) | (h >> 26);
  h *= kGolden;
  const uint32_t u = h + ((h << 5) ^ (h >> 12));
  // Rounding to float can reach 2^32, so the draw can be exactly 1.
  return static_cast<float>(u) * 2.3283064365386963e-10f;
}

Vector4 randomPointInBox(uint32_t& counter, const Vector4& minimum, const Vector4& maximum) {
  Vector4 out;
  for (int k = 0; k < 3; ++k) {
    out.m_elements[k] = minimum.m_elements[k] + (maximum.m_elements[k] - minimum.m_elements[k]) * hashedRandom(counter);
  }
  out.m_elements[3] = 0.0f;
  return out;
}

Vector4 randomVec4InRange(uint32_t& counter, const Vector4& minimum, const Vector4& maximum) {
  Vector4 out;
  for (int k = 0; k < 4; ++k) {
    out.m_elements[k] = minimum.m_elements[k] + (maximum.m_elements[k] - minimum.m_elements[k]) * hashedRandom(counter);
  }
  return out;
}

void axisAngleRotation(Matrix3& output, float angle, const Vector3& axis) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1.0f - c;
  const float x = axis.m_elements[0], y = axis.m_elements[1], z = axis.m_elements[2];
  const float columns[3][3] = {{c + t * x * x, t * x * y + s * z, t * x * z - s * y},
                               {t * x * y - s * z, c + t * y * y, t * y * z + s * x},
                               {t * x * z + s * y, t * y * z - s * x, c + t * z * z}};
  for (int col = 2; col >= 0; --col) {
    for (int row = 0; row < 3; ++row) {
      output.m_elements[4 * col + row] = columns[col][row];
    }
    output.m_elements[4 * col + 3] = 0.0f;
  }
}

bool emitsFromMesh(const PEmitter& emitter) {
  for (const PEmitterEntry& entry : emitter.m_entries) {
    if (entry.m_meshSource != nullptr) {
      return true;
    }
  }
  return false;
}

PEmitterInstance::PEmitterInstance(PEmitter* emitter) : m_emitter(emitter) {
  m_meshInstance.m_mesh = emitter != nullptr ? emitter->m_mesh : nullptr;
}

namespace {

void setUpCommon(PEmitterInstance& copy, PWorldMatrix* matrix, const PEmitterInstance& source) {
  copy.m_localToWorldMatrix = matrix;
  copy.m_maxParticleCount = source.m_maxParticleCount;
  copy.m_playbackMode = source.m_playbackMode;
}

} // namespace

PResult PEmitterInstance::setUpFromMesh(PEmitterInstance& copy, PCluster*, const PRendering::PMesh* mesh,
                                        PWorldMatrix* matrix, const PEmitterInstance& source) {
  if (mesh == nullptr) {
    return kResultNotFound;
  }
  setUpCommon(copy, matrix, source);
  copy.m_meshInstance.m_mesh = mesh;
  return kResultOk;
}

PResult PEmitterInstance::setUpWithMaterial(PEmitterInstance& copy, PCluster*, PRendering::PMaterial* material,
                                            PWorldMatrix* matrix, const PEmitterInstance& source) {
  if (material == nullptr) {
    return kResultNotFound;
  }
  PArray<PRendering::PMaterial*> materials;
  const PResult r = materials.append(material);
  if (r != kResultOk) {
    return r;
  }
  setUpCommon(copy, matrix, source);
  copy.m_meshInstance.m_materials = static_cast<PArray<PRendering::PMaterial*>&&>(materials);
  return kResultOk;
}

PResult PEmitterList::add(PEmitterList& list, PEmitterInstance* instance) {
  if (instance == nullptr || instance->m_notAddable) {
    return kResultOutOfRange;
  }
  std::lock_guard<std::mutex> hold(list.m_lock);
  for (PEmitterInstance* present : list.m_instances) {
    if (present == instance) {
      return kResultOk;
    }
  }
  return list.m_instances.append(instance);
}

PResult PEmitterList::remove(PEmitterList& list, PEmitterInstance* instance) {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(list.m_lock);
      if (list.m_updating.load(std::memory_order_acquire) == 0) {
        const uint32_t n = list.m_instances.count();
        for (uint32_t i = 0; i < n; ++i) {
          if (list.m_instances[i] == instance) {
            list.m_instances[i] = list.m_instances[n - 1];
            return list.m_instances.resize(n - 1);
          }
        }
        return kResultNotFound;
      }
    }
    std::this_thread::yield();
  }
}

void PEmitterList::beginUpdate() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_updating.fetch_add(1, std::memory_order_acq_rel);
}

void PEmitterList::endUpdate() { m_updating.fetch_sub(1, std::memory_order_acq_rel); }

void copyEmitterInstancePortions(PEmitterInstancePortion* destination, const PEmitterInstancePortion* source,
                                 uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    PEmitterInstancePortion* d = ::new (static_cast<void*>(destination + i)) PEmitterInstancePortion;
    std::memcpy(d->m_fields, source[i].m_fields, sizeof(d->m_fields));
    std::memset(d->m_state, 0, sizeof(d->m_state));
  }
}

void copyNamedArrayObject(PEmitter& destination, const PEmitter& source) {
  destination.m_header = source.m_header;
  if (&destination != &source) {
    destination.m_entries = source.m_entries;
  }
  destination.m_mesh = source.m_mesh;
  destination.m_trailer = source.m_trailer;
}

namespace {
void registerNothing(PClassDescriptor&) {}
} // namespace

PClassDescriptor& PEmitter::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEmitter> descriptor("PEmitter", registerNothing);
  return descriptor;
}
PClassDescriptor& PEmitterInstance::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEmitterInstance> descriptor("PEmitterInstance", registerNothing);
  return descriptor;
}

} // namespace Radad::PParticle

namespace Radad::PRendering {

PResult unmapCurrentBuffer(PDynamicBufferSet& set) {
  const uint32_t records = set.m_records.count();
  if (set.m_currentIndex >= (records != 0 ? records : 1)) {
    return 3;
  }
  if (records == 0 || set.m_records[set.m_currentIndex].m_resource == nullptr) {
    return kResultMissing;
  }
  const PDynamicBufferRecord& record = set.m_records[set.m_currentIndex];
  lockDeviceContext();
  PMappableResource* resource =
      (set.m_flags & kDynamicBufferPrimary) != 0 ? record.m_resource : record.m_stagingResource;
  if (resource == nullptr) {
    unlockDeviceContext();
    return kResultMissing;
  }
  ++resource->m_unmapCount; // subresource 0 on the immediate context
  unlockDeviceContext();
  set.m_mapped = false;
  return kResultOk;
}

} // namespace Radad::PRendering
