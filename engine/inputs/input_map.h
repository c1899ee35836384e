// Input maps: named actions, each driven by a list of sources. A source reads
// one channel of one device (keyboard, pad, mouse, touch, motion, tracker);
// the channels are named by the input vocabularies (input_semantics.h) and
// cached as numbers by resolveChannels. Maps, actions and sources are
// reflected engine objects living in clusters. Evaluation is the input
// mapper's (engine/framework/input_mapper.h). One thread uses a map at a time.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/inputs/input_semantics.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PCluster;
} // namespace Radad

namespace Radad::PInputs {

// The 27 source kinds, in the order of their type semantics.
enum PInputSourceKind : int32_t {
  kSourceKey,
  kSourceJoypadButton,
  kSourceJoypadAxis,
  kSourceMouseButton,
  kSourceMouseDeltaX,
  kSourceMouseDeltaY,
  kSourceMouseDeltaWheel,
  kSourceMotionControllerButton,
  kSourceTouchDragX,
  kSourceTouchDragY,
  kSourceTouchTwoFingerDragX,
  kSourceTouchTwoFingerDragY,
  kSourceTouchPinch,
  kSourceTouchRotate,
  kSourceMotionQuatX,
  kSourceMotionQuatY,
  kSourceMotionQuatZ,
  kSourceMotionQuatW,
  kSourceMotionAngularVelocityX,
  kSourceMotionAngularVelocityY,
  kSourceMotionAngularVelocityZ,
  kSourceMotionLinearAccelerationX,
  kSourceMotionLinearAccelerationY,
  kSourceMotionLinearAccelerationZ,
  kSourceVisionTrackerX,
  kSourceVisionTrackerY,
  kSourceVisionTrackerZ,
  kSourceKindCount,
};

// The type-semantic name of a kind ("Key", "JoypadButton", ...); null outside.
const char* sourceKindName(int32_t kind);
// The kind a type semantic names; -1 for null or an unknown name.
int32_t sourceKindOf(const PInputTypeSemantic* semantic);

// One physical input of an action. The concrete kinds below are the class
// PInputSourceTemplate<Kind>; kinds with semantics fill m_semantics[0..1].
class PInputSource : public PBase {
public:
  virtual ~PInputSource() = default;
  // Validates the kind's semantics (replacing invalid ones by "Empty") and
  // caches their channel numbers.
  virtual void resolveChannels() {}
  // A new source of the same kind in the cluster with the same id, invert,
  // scale and semantics, its channels resolved; null when it cannot be made.
  virtual PInputSource* cloneInto(PCluster* cluster) const = 0;

  static PClassDescriptor& staticClassDescriptor();

  const PClassDescriptor* m_classDescriptor = nullptr;
  PInputTypeSemantic* m_typeSemantic = nullptr;
  uint32_t m_id = 0;
  bool m_invert = false;
  float m_scale = 1.0f;
  int32_t m_primaryChannel = 0;
  int32_t m_secondaryChannel = 0;
  // The kind's semantics (their classes depend on the kind).
  void* m_semantics[2] = {};
};

// A concrete source kind.
template <int32_t Kind>
class PInputSourceOf final : public PInputSource {
public:
  PInputSourceOf();
  void resolveChannels() override;
  PInputSource* cloneInto(PCluster* cluster) const override;
  static PClassDescriptor& staticClassDescriptor();
};

using PInputSourceKey = PInputSourceOf<kSourceKey>;
using PInputSourceJoypadButton = PInputSourceOf<kSourceJoypadButton>;
using PInputSourceJoypadAxis = PInputSourceOf<kSourceJoypadAxis>;
using PInputSourceMouseButton = PInputSourceOf<kSourceMouseButton>;
using PInputSourceMouseDeltaX = PInputSourceOf<kSourceMouseDeltaX>;
using PInputSourceMouseDeltaY = PInputSourceOf<kSourceMouseDeltaY>;
using PInputSourceMouseDeltaWheel = PInputSourceOf<kSourceMouseDeltaWheel>;
using PInputSourceMotionControllerButton = PInputSourceOf<kSourceMotionControllerButton>;

// The class descriptor of a kind ("PInputSourceKey", ...); null outside.
PClassDescriptor* sourceClassOf(int32_t kind);
// A new source of a kind in the cluster (channels resolved); null on failure.
PInputSource* createSource(PCluster* cluster, int32_t kind);

class PInputAction : public PBase {
public:
  PInputAction() = default;
  PInputAction(const PInputAction& other);
  PInputAction& operator=(const PInputAction& other);
  // Deletes the sources from m_ownerCluster when set, then frees the array
  // and an owned name.
  virtual ~PInputAction();

  const char* name() const { return m_name.c_str(); }
  // Sets an owned copy of the name (13 when out of memory).
  PResult setName(const char* name);
  // The source at index, null when the entry is null or index is past the end.
  PBase* getInputAt(uint32_t index) const;
  // The class of the source at index, null likewise.
  const PClassDescriptor* getInputType(uint32_t index) const;

  static PClassDescriptor& staticClassDescriptor();

  PString m_name;
  PArray<PInputSource*> m_inputSources;
  PCluster* m_ownerCluster = nullptr;
  uint8_t m_toggleLatch = 0;
};

// A data-driven input map (loaded from clusters or built by scripts).
class PInputMap : public PBase {
public:
  // The first action named exactly name; null entries and unnamed actions
  // are skipped.
  PInputAction* findAction(const char* name) const;

  static PClassDescriptor& staticClassDescriptor();

  PArray<PInputAction*> m_inputActions;
};

// A deep copy of a map into a cluster: new actions and cloned sources (the
// actions own them through the cluster). Null when anything cannot be made.
PInputMap* cloneInputMap(const PInputMap* map, PCluster* cluster);

// Registers every input class and the seven vocabularies (the "Inputs"
// module's initialisation); repeated calls change nothing.
void registerInputClasses();

} // namespace Radad::PInputs
