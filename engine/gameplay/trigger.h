// Triggers: box-shaped regions of the world. Once a frame the trigger pass
// (updateTriggers) tests every quarry against every placed trigger; when a
// quarry's box starts or stops overlapping a trigger's box between the last
// pass and this one, the trigger raises "TriggerEntered" or "TriggerExited" on
// its owner's entity and tells each receiver, which counts the quarries inside
// and queues its entry or exit script on the scheduler.
//
// Triggers come from clusters (or the cloner) and carry a kind (PTriggerType)
// that game code and scripts test by name. Main thread only, no locks.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/sharray.h"
#include "engine/core/result.h"
#include "engine/events/event.h"
#include "engine/scene/world_matrix.h"

namespace Radad {
class PCluster;
class PNamedSemanticDescriptor;
namespace PScripting {
class PScheduler;
}
namespace PEvent {
class PEventHandlerList;
}
} // namespace Radad

namespace Radad::PGameplay {

class PQuarryComponent;
class PTriggerReceiverComponent;
struct PQuarryVolumes;
struct POrientedBox;

// A trigger kind: a named semantic whose registry grows at run time. The
// static "UnsetTrigger" is the kind of every new trigger; kinds made at run
// time come from free lists tagged "PTriggerType" that are never returned.
struct PTriggerType {
  const char* m_name;
  PTriggerType* m_next;             // registry link, newest first
  uint8_t m_createdAtRunTime;       // 1 for records made by findOrCreate

  // 17 for a record without a name, 18 when a kind of exactly that name is
  // registered; otherwise links the record at the head: 0.
  static PResult registerSemantic(PTriggerType& record);
  // The first kind whose name equals name ignoring case, else a new kind with
  // a copy of the name. Null for a null name, for a new name of 64 characters
  // or more, and when a free list cannot grow.
  static PTriggerType* findOrCreate(const char* name);
  // findOrCreate into *out: 0, or 19 when it gives null.
  static PResult find(PTriggerType** out, const char* name);
  // The "UnsetTrigger" record.
  static PTriggerType& unsetTrigger();
  // The newest registered kind.
  static PTriggerType* first();
  // The named-semantic type "PTriggerType" (lookups ignore case and create).
  static PNamedSemanticDescriptor& staticDescriptor();
};
static_assert(sizeof(PTriggerType) == 24);

class alignas(16) PTrigger : public PBase {
public:
  PTrigger();
  // Frees the receiver array's storage when the array owns it.
  ~PTrigger() = default;

  // Script methods.
  // True when the kind's name equals name exactly (false for null or no name).
  bool isTriggerType(const char* name) const;
  bool getEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
  // Adds "TriggerEntered", then "TriggerExited" to the list with the cluster.
  void addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster);

  // 18 when the receiver is listed already; fills the first empty slot or
  // grows the array by one (13 when that fails): 0.
  PResult addReceiver(PTriggerReceiverComponent* receiver);
  // The component whose entity receives the trigger's events (engine side
  // only; null: the trigger raises no events, its receivers still run).
  void setOwner(PComponent* owner) { m_owner = owner; }
  PComponent* getOwner() const { return m_owner; }

  // One quarry against this trigger for the current pass; scheduler may be null.
  void update(PQuarryComponent& quarry, const PQuarryVolumes& volumes, PScripting::PScheduler* scheduler);
  // What an enabled trigger does when the quarry entered or left it: the
  // event on the owner's entity, then the receivers. True when an event was
  // delivered (its actions may have changed any trigger at once).
  bool raise(PQuarryComponent& quarry, bool entering, PScripting::PScheduler* scheduler);
  // The unit cube of the trigger placed by its previous and current matrices.
  void buildBoxes(POrientedBox& previous, POrientedBox& current) const;

  static PClassDescriptor& staticClassDescriptor();

  PTriggerType* m_type;
  PSharray<PTriggerReceiverComponent*> m_triggerReceivers;
  PWorldMatrix* m_localToWorldMatrix = nullptr;
  PWorldMatrix m_previousLocalToWorldMatrix;
  bool m_enabled = true;

private:
  PComponent* m_owner = nullptr;
};
static_assert(sizeof(PTrigger) == 96);

// The event a trigger raises on its owner's entity.
class PTriggerEventData final : public PEvent::PEventData {
public:
  PTriggerEventData();
  PEvent::PEventData* constructInPlace(void* memory) const override;
  PResult copyTo(PEvent::PEventData& destination) const override;

  // Script methods.
  PTrigger* getTrigger() const { return m_trigger; }
  PQuarryComponent* getQuarry() const { return m_quarry; }
  bool isEntering() const { return m_entering; }
  bool isExiting() const { return !m_entering; }

  static PClassDescriptor& staticClassDescriptor();

  PTrigger* m_trigger = nullptr;
  PQuarryComponent* m_quarry = nullptr;
  bool m_entering = false;
};
static_assert(sizeof(PTriggerEventData) == 80);

// The descriptor of PTrigger's receiver array ("PSharray<PTriggerReceiverComponent *>").
PClassDescriptor& receiverArrayDescriptor();

// The pass over given quarries and triggers: every quarry against every
// trigger whose matrix is set, quarry by quarry; then each placed trigger and
// each quarry with a placed entity remembers its placement for the next pass.
void updateTriggers(PQuarryComponent* const* quarries, uint32_t quarryCount, PTrigger* const* triggers,
                    uint32_t triggerCount, PScripting::PScheduler* scheduler);
// The pass over the instances of the loaded clusters (classes matched
// exactly), as the world update runs it.
void updateTriggers(PCluster* const* clusters, uint32_t clusterCount, PScripting::PScheduler* scheduler);

} // namespace Radad::PGameplay
