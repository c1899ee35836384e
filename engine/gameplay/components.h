// The components that take part in triggers: a quarry gives its entity a box
// in the entity's local space, which triggers detect; a trigger receiver is
// listed by triggers, counts the quarries inside and names the scripts to run
// on entry and exit, which receive a PTriggerReceiverTypeCallbackData.
// Components come from clusters (or the cloner); only the trigger pass, on the
// main thread, changes them after loading.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/builtin_types.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/script.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PGameplay {

class PTrigger;
class PQuarryComponent;

// Position of the first string that is the same text pointer as text or has
// the same characters; an element without characters matches only by
// pointer. -1 when none matches or the array is empty.
int32_t findStringIndex(const PArray<PString>& array, const char* text);

class PTriggerReceiverComponent : public PComponent {
public:
  PTriggerReceiverComponent();
  // Copies every field, the component links included; the entry-point names
  // are copied into storage of the destination's own.
  PTriggerReceiverComponent(const PTriggerReceiverComponent& other);
  PTriggerReceiverComponent& operator=(const PTriggerReceiverComponent& other);
  // Frees owned entry-point names (the handlers do), then leaves the entity.
  ~PTriggerReceiverComponent() = default;

  static PClassDescriptor& staticClassDescriptor();

  PScripting::PScript* m_script = nullptr;  // not read by the trigger pass
  uint32_t m_entryCount = 0;                // quarries reported inside and not yet outside
  PScripting::PScriptCallbackHandler m_entryHandler;
  PScripting::PScriptCallbackHandler m_exitHandler;
};
static_assert(sizeof(PTriggerReceiverComponent) == 88);

// What a receiver's entry or exit script receives. Made in the scheduler's
// asynchronous buffer (at 16-byte alignment) and kept as long as it keeps them.
class PTriggerReceiverTypeCallbackData : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  PTypedObject m_triggerReceiverComponent;  // the receiver and its m_componentType
  PTrigger* m_trigger = nullptr;
  PQuarryComponent* m_quarryComponent = nullptr;
  PUInt32 m_entryCount = 0;  // the receiver's count after the change that caused the call
};
static_assert(sizeof(PTriggerReceiverTypeCallbackData) == 40);

class alignas(16) PQuarryComponent : public PComponent {
public:
  PQuarryComponent();

  static PClassDescriptor& staticClassDescriptor();

  PWorldMatrix m_previousLocalToWorldMatrix;  // the entity's placement at the last trigger pass
  Vector3 m_min;                              // local box: m_min to m_min + m_size
  Vector3 m_size;
};
static_assert(sizeof(PQuarryComponent) == 112 && alignof(PQuarryComponent) == 16);

} // namespace Radad::PGameplay
