#include "engine/inputs/input_map.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/container/string_helpers.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"

namespace Radad::PInputs {
namespace {

constexpr const char* kKindNames[kSourceKindCount] = {
    "Key", "JoypadButton", "JoypadAxis", "MouseButton", "MouseDeltaX", "MouseDeltaY", "MouseDeltaWheel",
    "MotionControllerButton", "TouchDragX", "TouchDragY", "TouchTwoFingerDragX", "TouchTwoFingerDragY",
    "TouchPinch", "TouchRotate", "MotionQuatX", "MotionQuatY", "MotionQuatZ", "MotionQuatW",
    "MotionAngularVelocityX", "MotionAngularVelocityY", "MotionAngularVelocityZ", "MotionLinearAccelerationX",
    "MotionLinearAccelerationY", "MotionLinearAccelerationZ", "VisionTrackerX", "VisionTrackerY", "VisionTrackerZ"};

constexpr const char* kClassNames[kSourceKindCount] = {
    "PInputSourceKey", "PInputSourceJoypadButton", "PInputSourceJoypadAxis", "PInputSourceMouseButton",
    "PInputSourceMouseDeltaX", "PInputSourceMouseDeltaY", "PInputSourceMouseDeltaWheel",
    "PInputSourceMotionControllerButton", "PInputSourceTouchDragX", "PInputSourceTouchDragY",
    "PInputSourceTouchTwoFingerDragX", "PInputSourceTouchTwoFingerDragY", "PInputSourceTouchPinch",
    "PInputSourceTouchRotate", "PInputSourceMotionQuatX", "PInputSourceMotionQuatY", "PInputSourceMotionQuatZ",
    "PInputSourceMotionQuatW", "PInputSourceMotionAngularVelocityX", "PInputSourceMotionAngularVelocityY",
    "PInputSourceMotionAngularVelocityZ", "PInputSourceMotionLinearAccelerationX",
    "PInputSourceMotionLinearAccelerationY", "PInputSourceMotionLinearAccelerationZ",
    "PInputSourceVisionTrackerX", "PInputSourceVisionTrackerY", "PInputSourceVisionTrackerZ"};

// The type semantic of each kind, looked up once.
PInputTypeSemantic* const* typeSemantics() {
  static PInputTypeSemantic* table[kSourceKindCount] = {};
  static const bool filled = [] {
    for (int32_t kind = 0; kind < kSourceKindCount; ++kind)
      table[kind] = findByName<PInputTypeSemantic>(kKindNames[kind]);
    return true;
  }();
  (void)filled;
  return table;
}

template <class T>
int32_t valueOf(const void* semantic) {
  if (semantic == nullptr)
    return 0;
  if constexpr (std::is_same_v<T, PInputAxisSemantic>)
    return static_cast<const T*>(semantic)->m_value;
  else
    return static_cast<const T*>(semantic)->getValue();
}

template <class T>
T* emptyOf() {
  return findByName<T>("Empty");
}

// Semantics each kind carries: how many are reflected and copied.
constexpr int32_t semanticCount(int32_t kind) {
  switch (kind) {
  case kSourceKey:
  case kSourceJoypadButton:
  case kSourceMouseDeltaX:
  case kSourceMouseDeltaY:
  case kSourceMouseDeltaWheel:
  case kSourceMotionControllerButton: return 2;
  case kSourceJoypadAxis:
  case kSourceMouseButton: return 1;
  default: return 0;
  }
}

void resolveKind(int32_t kind, PInputSource& s) {
  void*& first = s.m_semantics[0];
  void*& second = s.m_semantics[1];
  switch (kind) {
  case kSourceKey:
    if (valueOf<PInputKeySemantic>(first) < 30)
      first = emptyOf<PInputKeySemantic>();
    if (valueOf<PInputKeySemantic>(second) < 30)
      second = emptyOf<PInputKeySemantic>();
    s.m_primaryChannel = valueOf<PInputKeySemantic>(first);
    s.m_secondaryChannel = valueOf<PInputKeySemantic>(second);
    break;
  case kSourceJoypadButton:
    if (first != nullptr && valueOf<PInputJoypadButtonSemantic>(first) > 26)
      first = emptyOf<PInputJoypadButtonSemantic>();
    if (second != nullptr && valueOf<PInputJoypadButtonSemantic>(second) > 26)
      second = emptyOf<PInputJoypadButtonSemantic>();
    s.m_primaryChannel = valueOf<PInputJoypadButtonSemantic>(first);
    s.m_secondaryChannel = valueOf<PInputJoypadButtonSemantic>(second);
    break;
  case kSourceMotionControllerButton:
    if (first != nullptr && valueOf<PInputMotionControllerButtonSemantic>(first) > 29)
      first = emptyOf<PInputMotionControllerButtonSemantic>();
    if (second != nullptr && valueOf<PInputMotionControllerButtonSemantic>(second) > 29)
      second = emptyOf<PInputMotionControllerButtonSemantic>();
    s.m_primaryChannel = valueOf<PInputMotionControllerButtonSemantic>(first);
    s.m_secondaryChannel = valueOf<PInputMotionControllerButtonSemantic>(second);
    break;
  case kSourceMouseButton: {
    const int32_t v = valueOf<PInputMouseButtonSemantic>(first);
    if (first == nullptr || v < 11 || v > 18)
      first = emptyOf<PInputMouseButtonSemantic>();
    s.m_primaryChannel = valueOf<PInputMouseButtonSemantic>(first);
    break;
  }
  case kSourceJoypadAxis: s.m_primaryChannel = valueOf<PInputAxisSemantic>(first); break;
  case kSourceMouseDeltaX:
  case kSourceMouseDeltaY:
  case kSourceMouseDeltaWheel: {
    const int32_t button = valueOf<PInputMouseButtonSemantic>(first);
    if (first == nullptr || button < 11 || button > 18)
      first = emptyOf<PInputMouseButtonSemantic>();
    if (second == nullptr || valueOf<PInputKeySemantic>(second) < 30)
      second = emptyOf<PInputKeySemantic>();
    s.m_primaryChannel = valueOf<PInputMouseButtonSemantic>(first);
    s.m_secondaryChannel = valueOf<PInputKeySemantic>(second);
    break;
  }
  default: break;
  }
}

} // namespace

const char* sourceKindName(int32_t kind) { return kind >= 0 && kind < kSourceKindCount ? kKindNames[kind] : nullptr; }

PInputTypeSemantic* const* sourceKindTable() { return typeSemantics(); }

// ---- sources

template <int32_t Kind>
PInputSourceOf<Kind>::PInputSourceOf() {
  m_classDescriptor = &staticClassDescriptor();
  m_typeSemantic = typeSemantics()[Kind];
  if constexpr (Kind == kSourceKey || Kind == kSourceMouseButton || Kind == kSourceMouseDeltaX ||
                Kind == kSourceMouseDeltaY || Kind == kSourceMouseDeltaWheel || Kind == kSourceJoypadButton ||
                Kind == kSourceJoypadAxis || Kind == kSourceMotionControllerButton)
    resolveKind(Kind, *this);
}

template <int32_t Kind>
void PInputSourceOf<Kind>::resolveChannels() {
  resolveKind(Kind, *this);
}

template <int32_t Kind>
PInputSource* PInputSourceOf<Kind>::cloneInto(PCluster* cluster) const {
  if (cluster == nullptr)
    return nullptr;
  PInputSourceOf* copy = clusterCreate<PInputSourceOf>(*cluster);
  if (copy == nullptr)
    return nullptr;
  copy->m_id = m_id;
  copy->m_invert = m_invert;
  copy->m_scale = m_scale;
  for (int32_t i = 0; i < semanticCount(Kind); ++i)
    copy->m_semantics[i] = m_semantics[i];
  copy->resolveChannels();
  return copy;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace {
void registerSource(PClassDescriptor& d) {
  static PClassDataMember type(d, semanticDescriptor<PInputTypeSemantic>(), "m_typeSemantic",
                               offsetof(PInputSource, m_typeSemantic), kMemberPointer);
  static PClassDataMember id(d, PTypeDefault<PUInt32>::getType(), "m_id", offsetof(PInputSource, m_id), 0);
  static PClassDataMember invert(d, PTypeDefault<bool>::getType(), "m_invert", offsetof(PInputSource, m_invert), 0);
  static PClassDataMember scale(d, PTypeDefault<float>::getType(), "m_scale", offsetof(PInputSource, m_scale), 0);
}

constexpr int32_t kFirstSemantic = static_cast<int32_t>(offsetof(PInputSource, m_semantics));
constexpr int32_t kSecondSemantic = kFirstSemantic + static_cast<int32_t>(sizeof(void*));

template <int32_t Kind>
void registerKind(PClassDescriptor& d) {
  if constexpr (Kind == kSourceKey) {
    static PClassDataMember a(d, semanticDescriptor<PInputKeySemantic>(), "m_positiveKeySemantic", kFirstSemantic, kMemberPointer);
    static PClassDataMember b(d, semanticDescriptor<PInputKeySemantic>(), "m_negativeKeySemantic", kSecondSemantic, kMemberPointer);
  } else if constexpr (Kind == kSourceJoypadButton) {
    static PClassDataMember a(d, semanticDescriptor<PInputJoypadButtonSemantic>(), "m_positiveButtonSemantic", kFirstSemantic, kMemberPointer);
    static PClassDataMember b(d, semanticDescriptor<PInputJoypadButtonSemantic>(), "m_negativeButtonSemantic", kSecondSemantic, kMemberPointer);
  } else if constexpr (Kind == kSourceJoypadAxis) {
    static PClassDataMember a(d, semanticDescriptor<PInputAxisSemantic>(), "m_joypadAxisSemantic", kFirstSemantic, kMemberPointer);
  } else if constexpr (Kind == kSourceMouseButton) {
    static PClassDataMember a(d, semanticDescriptor<PInputMouseButtonSemantic>(), "m_mouseButtonSemantic", kFirstSemantic, kMemberPointer);
  } else if constexpr (Kind == kSourceMouseDeltaX || Kind == kSourceMouseDeltaY || Kind == kSourceMouseDeltaWheel) {
    static PClassDataMember a(d, semanticDescriptor<PInputMouseButtonSemantic>(), "m_modifierButtonSemantic", kFirstSemantic, kMemberPointer);
    static PClassDataMember b(d, semanticDescriptor<PInputKeySemantic>(), "m_modifierKeySemantic", kSecondSemantic, kMemberPointer);
  } else if constexpr (Kind == kSourceMotionControllerButton) {
    static PClassDataMember a(d, semanticDescriptor<PInputMotionControllerButtonSemantic>(), "m_positiveButtonSemantic", kFirstSemantic, kMemberPointer);
  } else {
    (void)d;
  }
}

template <class E>
void registerPointerArray(PClassDescriptor& d) {
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_count", 0, 0);
  static PClassDataMember elements(d, E::staticClassDescriptor(), "m_els", static_cast<int32_t>(sizeof(uint64_t)),
                                   kMemberPointer);
}

PClassDescriptor& sourceArrayDescriptor() {
  static PPointerArrayDescriptor<PInputSource> d("PArray<PInputSource *>", registerPointerArray<PInputSource>);
  return d;
}

PClassDescriptor& actionArrayDescriptor() {
  static PPointerArrayDescriptor<PInputAction> d("PArray<PInputAction *>", registerPointerArray<PInputAction>);
  return d;
}

void registerAction(PClassDescriptor& d) {
  static PClassDataMember name(d, stringClassDescriptor(), "m_name", offsetof(PInputAction, m_name), 0);
  static PClassDataMemberRadadArray sources(d, sourceArrayDescriptor(), PInputSource::staticClassDescriptor(),
                                            "m_inputSources", offsetof(PInputAction, m_inputSources), kMemberPointer,
                                            sizeof(PInputSource*));
  static PMethodCallerConcrete<decltype(&PInputAction::getInputAt)> getInputAt(&PInputAction::getInputAt);
  static PMethodCallerConcrete<decltype(&PInputAction::getInputType)> getInputType(&PInputAction::getInputType);
  static PClassCallable records[2];
  d.addMethod(records[0], "getInputAt", &getInputAt);
  d.addMethod(records[1], "getInputType", &getInputType);
}

void registerMap(PClassDescriptor& d) {
  static PClassDataMemberRadadArray actions(d, actionArrayDescriptor(), PInputAction::staticClassDescriptor(),
                                            "m_inputActions", offsetof(PInputMap, m_inputActions), kMemberPointer,
                                            sizeof(PInputAction*));
}
} // namespace
#pragma GCC diagnostic pop

PClassDescriptor& PInputSource::staticClassDescriptor() {
  static PClassDescriptorAbstract<PInputSource> d("PInputSource", registerSource);
  return d;
}

namespace {
// A loaded source holds its semantics but not their channel numbers: the
// after-load pass resolves them so that a loaded map fires.
template <int32_t Kind>
class PSourceDescriptor final : public PClassDescriptorConcrete<PInputSourceOf<Kind>, PInputSource> {
public:
  PSourceDescriptor() : PClassDescriptorConcrete<PInputSourceOf<Kind>, PInputSource>(kClassNames[Kind], registerKind<Kind>) {}
  PResult fixupInstanceList(PInstanceList* list) override {
    if (list == nullptr)
      return kResultOk;
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *list);
    while (cursor.m_remaining > 0) {
      static_cast<PInputSource*>(static_cast<PBase*>(cursor.object()))->resolveChannels();
      advanceLiveObjects(cursor, 1);
    }
    return kResultOk;
  }
};
} // namespace

template <int32_t Kind>
PClassDescriptor& PInputSourceOf<Kind>::staticClassDescriptor() {
  static PSourceDescriptor<Kind> d;
  return d;
}

template class PInputSourceOf<kSourceKey>;
template class PInputSourceOf<kSourceJoypadButton>;
template class PInputSourceOf<kSourceJoypadAxis>;
template class PInputSourceOf<kSourceMouseButton>;
template class PInputSourceOf<kSourceMouseDeltaX>;
template class PInputSourceOf<kSourceMouseDeltaY>;
template class PInputSourceOf<kSourceMouseDeltaWheel>;
template class PInputSourceOf<kSourceMotionControllerButton>;
template class PInputSourceOf<kSourceTouchDragX>;
template class PInputSourceOf<kSourceTouchDragY>;
template class PInputSourceOf<kSourceTouchTwoFingerDragX>;
template class PInputSourceOf<kSourceTouchTwoFingerDragY>;
template class PInputSourceOf<kSourceTouchPinch>;
template class PInputSourceOf<kSourceTouchRotate>;
template class PInputSourceOf<kSourceMotionQuatX>;
template class PInputSourceOf<kSourceMotionQuatY>;
template class PInputSourceOf<kSourceMotionQuatZ>;
template class PInputSourceOf<kSourceMotionQuatW>;
template class PInputSourceOf<kSourceMotionAngularVelocityX>;
template class PInputSourceOf<kSourceMotionAngularVelocityY>;
template class PInputSourceOf<kSourceMotionAngularVelocityZ>;
template class PInputSourceOf<kSourceMotionLinearAccelerationX>;
template class PInputSourceOf<kSourceMotionLinearAccelerationY>;
template class PInputSourceOf<kSourceMotionLinearAccelerationZ>;
template class PInputSourceOf<kSourceVisionTrackerX>;
template class PInputSourceOf<kSourceVisionTrackerY>;
template class PInputSourceOf<kSourceVisionTrackerZ>;

namespace {
template <int32_t... Kinds>
PClassDescriptor* classOf(int32_t kind, std::integer_sequence<int32_t, Kinds...>) {
  PClassDescriptor* result = nullptr;
  ((kind == Kinds ? (result = &PInputSourceOf<Kinds>::staticClassDescriptor(), 0) : 0), ...);
  return result;
}
template <int32_t... Kinds>
PInputSource* createOf(PCluster& cluster, int32_t kind, std::integer_sequence<int32_t, Kinds...>) {
  PInputSource* result = nullptr;
  ((kind == Kinds ? (result = clusterCreate<PInputSourceOf<Kinds>>(cluster), 0) : 0), ...);
  return result;
}
using AllKinds = std::make_integer_sequence<int32_t, kSourceKindCount>;
} // namespace

PClassDescriptor* sourceClassOf(int32_t kind) { return classOf(kind, AllKinds{}); }

PInputSource* createSource(PCluster* cluster, int32_t kind) {
  return cluster != nullptr ? createOf(*cluster, kind, AllKinds{}) : nullptr;
}

// ---- actions and maps

PInputAction::PInputAction(const PInputAction& other) : PBase() { *this = other; }

PInputAction& PInputAction::operator=(const PInputAction& other) {
  if (this == &other)
    return *this;
  setName(other.name());
  m_inputSources = other.m_inputSources; // the sources themselves are shared
  m_ownerCluster = other.m_ownerCluster;
  m_toggleLatch = other.m_toggleLatch;
  return *this;
}

PInputAction::~PInputAction() {
  if (m_ownerCluster != nullptr)
    for (PInputSource* source : m_inputSources)
      if (source != nullptr)
        m_ownerCluster->deleteObject(static_cast<PBase*>(source));
  m_inputSources.releaseStorage();
  releaseString(&m_name.m_buffer);
}

PResult PInputAction::setName(const char* name) {
  releaseString(&m_name.m_buffer);
  if (name == nullptr)
    return kResultOk;
  m_name = PCallerSupport::ownedString(name);
  return m_name.c_str() != nullptr ? kResultOk : kResultOutOfMemory;
}

PBase* PInputAction::getInputAt(uint32_t index) const {
  return index < m_inputSources.count() ? m_inputSources[index] : nullptr;
}

const PClassDescriptor* PInputAction::getInputType(uint32_t index) const {
  const PInputSource* source = index < m_inputSources.count() ? m_inputSources[index] : nullptr;
  return source != nullptr ? source->m_classDescriptor : nullptr;
}

PInputAction* PInputMap::findAction(const char* name) const {
  if (name == nullptr)
    return nullptr;
  for (PInputAction* action : m_inputActions)
    if (action != nullptr && action->name() != nullptr && std::strcmp(action->name(), name) == 0)
      return action;
  return nullptr;
}

PClassDescriptor& PInputAction::staticClassDescriptor() {
  static PClassDescriptorConcrete<PInputAction> d("PInputAction", registerAction);
  return d;
}

PClassDescriptor& PInputMap::staticClassDescriptor() {
  static PClassDescriptorConcrete<PInputMap> d("PInputMap", registerMap);
  return d;
}

PInputMap* cloneInputMap(const PInputMap* map, PCluster* cluster) {
  if (map == nullptr || cluster == nullptr)
    return nullptr;
  PInputMap* copy = clusterCreate<PInputMap>(*cluster);
  if (copy == nullptr)
    return nullptr;
  for (const PInputAction* action : map->m_inputActions) {
    if (action == nullptr)
      continue;
    PInputAction* newAction = clusterCreate<PInputAction>(*cluster);
    if (newAction == nullptr || newAction->setName(action->name()) != kResultOk ||
        copy->m_inputActions.append(newAction) != kResultOk)
      return nullptr;
    newAction->m_ownerCluster = cluster;
    for (const PInputSource* source : action->m_inputSources) {
      PInputSource* newSource = source != nullptr ? source->cloneInto(cluster) : nullptr;
      if (newSource == nullptr || newAction->m_inputSources.append(newSource) != kResultOk)
        return nullptr;
    }
  }
  return copy;
}

void registerInputClasses() {
  PInputSource::staticClassDescriptor().registerClass();
  const int32_t order[] = {kSourceKey, kSourceJoypadButton, kSourceJoypadAxis, kSourceMouseButton,
                           kSourceMouseDeltaX, kSourceMouseDeltaY, kSourceMouseDeltaWheel, kSourceTouchRotate,
                           kSourceTouchPinch, kSourceTouchTwoFingerDragX, kSourceTouchTwoFingerDragY,
                           kSourceTouchDragX, kSourceTouchDragY};
  for (int32_t kind : order)
    sourceClassOf(kind)->registerClass();
  for (int32_t kind = kSourceMotionQuatX; kind <= kSourceVisionTrackerZ; ++kind)
    sourceClassOf(kind)->registerClass();
  sourceClassOf(kSourceMotionControllerButton)->registerClass();
  sourceArrayDescriptor().registerClass();
  PInputAction::staticClassDescriptor().registerClass();
  actionArrayDescriptor().registerClass();
  PInputMap::staticClassDescriptor().registerClass();
}

} // namespace Radad::PInputs
