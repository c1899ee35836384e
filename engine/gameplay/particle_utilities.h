// Particle emission utilities and the emitter objects the cloner copies:
// the counter-hashed random draws of new particles, the axis-angle rotation,
// the release of a mapped dynamic buffer, the emitter copies used by
// reflection, the emitter kind test and set-up, and the list of emitter
// instances the world updates. Main thread, except the emitter list, whose
// removal waits for a running update.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/container/array.h"
#include "engine/core/result.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
class PWorldMatrix;
namespace PRendering {
class PMesh;
class PMaterial;
} // namespace PRendering
} // namespace Radad

namespace Radad::PParticle {

// One draw in [0, 1] from the counter's current value (exactly 1.0 is
// possible); the counter advances by one.
float hashedRandom(uint32_t& counter);
// x, y, z each min + (max - min) * draw (three draws); w = 0.
Vector4 randomPointInBox(uint32_t& counter, const Vector4& minimum, const Vector4& maximum);
// The same for all four lanes (four draws): a colour.
Vector4 randomVec4InRange(uint32_t& counter, const Vector4& minimum, const Vector4& maximum);
// R = c I + s [a]x + (1 - c) a a^T for a unit axis, as three columns.
void axisAngleRotation(Matrix3& output, float angle, const Vector3& axis);

// An emitter's spawn entry; an entry with a mesh source spawns from a mesh.
struct PEmitterEntry {
  const void* m_meshSource = nullptr;
};

class PEmitter : public PBase {
public:
  virtual ~PEmitter() = default;
  static PClassDescriptor& staticClassDescriptor();

  uint64_t m_header = 0;
  PArray<PEmitterEntry> m_entries;
  const PRendering::PMesh* m_mesh = nullptr;
  uint64_t m_trailer = 0;
};

// The kind test: true when one of the emitter's entries has a mesh source.
bool emitsFromMesh(const PEmitter& emitter);

// The mesh-instance part of an emitter instance.
struct PEmitterMeshPart {
  const PRendering::PMesh* m_mesh = nullptr;
  uint32_t m_flags = 0; // bit 0: drawn without a world matrix
  PArray<PRendering::PMaterial*> m_materials;
};

// A portion of an emitter instance's particles: 32 bytes of reflected fields,
// then run-time state.
struct PEmitterInstancePortion {
  uint8_t m_fields[32];
  uint64_t m_state[4];
};
static_assert(sizeof(PEmitterInstancePortion) == 64);

class PEmitterInstance : public PBase {
public:
  // Built in place for the emitter: zeroed state, 200 particles, a mesh part
  // for the emitter's mesh.
  explicit PEmitterInstance(PEmitter* emitter = nullptr);
  virtual ~PEmitterInstance() = default;

  static PClassDescriptor& staticClassDescriptor();

  // Prepares a copy from the source's mesh: the copy's mesh part draws that
  // mesh at the matrix. 19 without a mesh.
  static PResult setUpFromMesh(PEmitterInstance& copy, PCluster* cluster, const PRendering::PMesh* mesh,
                               PWorldMatrix* matrix, const PEmitterInstance& source);
  // Prepares a copy with one material: the copy's material list holds
  // exactly it. 19 without a material, 13 when out of memory.
  static PResult setUpWithMaterial(PEmitterInstance& copy, PCluster* cluster, PRendering::PMaterial* material,
                                   PWorldMatrix* matrix, const PEmitterInstance& source);

  PEmitter* m_emitter = nullptr;
  PWorldMatrix* m_localToWorldMatrix = nullptr;
  uint32_t m_maxParticleCount = 200;
  PEmitterMeshPart m_meshInstance;
  PEmitterInstance* m_linkedInstance = nullptr; // follows this instance's matrix
  uint8_t m_playbackMode = 0;
  bool m_notAddable = false; // refused by PEmitterList::add
  uint32_t m_state[8] = {};
};

// The emitter instances the world updates.
class PEmitterList {
public:
  // 0 when added or present; 5 when the instance is not addable; 13 when out
  // of memory.
  static PResult add(PEmitterList& list, PEmitterInstance* instance);
  // Waits until no update of the list runs, then removes: 0, 19 when absent.
  static PResult remove(PEmitterList& list, PEmitterInstance* instance);
  // Marks an update running (remove waits for it) and its end.
  void beginUpdate();
  void endUpdate();
  uint32_t count() const { return m_instances.count(); }
  PEmitterInstance* at(uint32_t index) const { return m_instances[index]; }

private:
  std::mutex m_lock;
  PArray<PEmitterInstance*> m_instances;
  std::atomic<uint32_t> m_updating{0};
};

// Constructs count portions from the source's: the first 32 bytes copied,
// the run-time state zeroed.
void copyEmitterInstancePortions(PEmitterInstancePortion* destination, const PEmitterInstancePortion* source,
                                 uint32_t count);
// Value copy of an emitter read from a script: the header word, the entries
// (unless both are the same object), the mesh and the trailer word.
void copyNamedArrayObject(PEmitter& destination, const PEmitter& source);

} // namespace Radad::PParticle

namespace Radad::PRendering {

// A GPU resource that can be mapped; the headless resource counts its unmaps.
struct PMappableResource {
  uint32_t m_unmapCount = 0;
};

struct PDynamicBufferRecord {
  PMappableResource* m_resource = nullptr;
  PMappableResource* m_stagingResource = nullptr;
};

// A multi-buffered dynamic buffer set.
struct PDynamicBufferSet {
  uint32_t m_currentIndex = 0;
  PArray<PDynamicBufferRecord> m_records;
  uint32_t m_flags = 0; // bit 0x20000: unmap the primary resource, else the staging one
  bool m_mapped = false;
};

constexpr uint32_t kDynamicBufferPrimary = 0x20000;

// Unmaps the current buffer under the device-context lock: 0; 3 when the
// current index is past the records; 21 when the record or the chosen
// resource is missing (the lock is not taken for a missing record).
PResult unmapCurrentBuffer(PDynamicBufferSet& set);

} // namespace Radad::PRendering
