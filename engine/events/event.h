// The event module (namespace Radad::PEvent): a component announces that
// something happened to its entity by name, and the entity's event connector
// runs the actions of every handler of that name.
//
// Two ways of delivery:
// - immediate (PEventConnectorComponent::triggerEvent): the raiser's thread
//   runs the actions with the raiser's own record before the call returns;
// - queued (queueEvent): the record is copied into one process-wide store and
//   the world update delivers it on the main thread (processQueuedEvents).
//
// Threads: queueEvent may run on several threads at once (animation work);
// the data area and the entry array are each reserved by compare-and-swap.
// processQueuedEvents must never overlap a queueEvent (debug builds assert
// it). triggerEvent and the handler arrays carry no lock: handlers are added
// and removed while no event is raised on that connector.
//
// Handlers, handler lists and actions are cluster objects. A connector owns
// its handlers and their actions only when m_cluster is set.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/framework/utility.h"
#include "engine/scene/entity.h"

namespace Radad {
class PCluster;
namespace PScripting {
class PScheduler;
}
} // namespace Radad

namespace Radad::PEvent {

constexpr uint32_t kEventNameBytes = 32;       // 31 characters and the NUL
constexpr uint32_t kQueueEntryCapacity = 256;  // entries of one delivery period
constexpr uint32_t kQueueDataCapacity = 14336; // bytes of copies of one delivery period

// The record an event carries. Every subclass's constructor sets m_eventClass
// to its own class, and overrides constructInPlace and copyTo.
class PEventData : public PBase {
public:
  // Name of 32 zero bytes, no entity, class PEventData.
  PEventData();
  // The queue runs it on its copies without freeing them.
  virtual ~PEventData();
  // An empty object of the same concrete class at memory; null for null memory.
  virtual PEventData* constructInPlace(void* memory) const;
  // Copies the 32 name bytes, the entity and the class into destination: 0.
  // A subclass also copies its own fields and may refuse with a code.
  virtual PResult copyTo(PEventData& destination) const;

  // Stores name cut to 31 characters, NUL padded (null stores an empty name).
  void setEventName(const char* name);
  const char* getEventName() const { return m_eventName; }
  const PEntity* getEntity() const { return m_eventEntity; }

  static PClassDescriptor& staticClassDescriptor();

  char m_eventName[kEventNameBytes];
  const PEntity* m_eventEntity = nullptr;
  PClassDescriptor* m_eventClass;

  PEventData(const PEventData&) = default;
  PEventData& operator=(const PEventData&) = default;
};
static_assert(sizeof(PEventData) == 56);

// What a handler does when its event fires (abstract).
class PEventAction : public PBase {
public:
  virtual ~PEventAction();
  // The class of the concrete action.
  virtual PClassDescriptor* getActionClassDescriptor() const = 0;
  // Performs the action for the event.
  virtual void triggerEvent(const PEventData& event) = 0;
  // A copy of the action created in cluster; null when creation fails.
  virtual PEventAction* cloneToCluster(PCluster* cluster) = 0;

  static PClassDescriptor& staticClassDescriptor();
};

// The actions to run for one event name.
class PEventHandler : public PBase {
public:
  PEventHandler() = default;
  // Frees the action array's storage and an owned name; the actions stay in
  // their cluster.
  virtual ~PEventHandler();
  PEventHandler(const PEventHandler&) = delete;
  // A value copy: the name duplicated, the same action pointers, the count.
  PEventHandler& operator=(const PEventHandler& other);
  // Runs every action from index 0 up (the count re-read after each).
  virtual void triggerEvent(const PEventData& event);

  // Whether the handler's name holds exactly these characters (an unnamed
  // handler matches nothing).
  bool matches(const char* name) const;
  // Stores an owned copy of name: false when it cannot be allocated.
  bool setEventName(const char* name);
  // The action at index as its PBase part (null for a null element) and its
  // class; index must be below the action count.
  PBase* getAction(uint32_t index) const;
  const PClassDescriptor* getActionClassDescriptor(uint32_t index) const;
  // Appends an action (storage grows by one): 0 or 13.
  PResult appendAction(PEventAction* action) { return m_actions.appendPointer(action); }

  static PClassDescriptor& staticClassDescriptor();

  PString m_eventName;
  PArray<PEventAction*> m_actions;
  uint32_t m_requestCount = 0;
};

// The event names a source can raise, one handler per name (addEventTypes).
class PEventHandlerList : public PBase {
public:
  PEventHandlerList() = default;
  // Frees the array's storage only.
  virtual ~PEventHandlerList();
  PEventHandlerList(const PEventHandlerList&) = delete;
  // A value copy: the same handler pointers.
  PEventHandlerList& operator=(const PEventHandlerList& other) = default;

  // The first handler of that name, else a new one made in cluster, named
  // and appended; its m_requestCount goes up by one. Null when it cannot be made.
  PEventHandler* addEventType(const char* name, PCluster& cluster);

  static PClassDescriptor& staticClassDescriptor();

  PArray<PEventHandler*> m_handlers;
};

// An entity's event handlers.
class PEventConnectorComponent : public PComponent {
public:
  PEventConnectorComponent();
  // With m_cluster set, deletes each handler's actions and the handler from
  // it; then frees the array and leaves the entity. Queued entries of the
  // deleted handlers are neutralised first.
  virtual ~PEventConnectorComponent();
  PEventConnectorComponent(const PEventConnectorComponent&) = delete;
  // A value copy shares the other's handlers without owning them: the
  // component links stay and m_cluster becomes null, so only one connector
  // ever deletes a handler.
  PEventConnectorComponent& operator=(const PEventConnectorComponent& other);

  // The first handler of that name, else a new one made in cluster and
  // appended (when the array can grow); null when it cannot be made.
  PEventHandler* getOrCreateEventHandler(const char* name, PCluster& cluster);
  // Unlists the first handler of that name; with a cluster, also deletes it
  // from there (its actions stay) after neutralising its queued entries.
  void removeEventHandler(const char* name, PCluster* cluster);
  // Immediate delivery: every matching handler, in array order.
  void triggerEvent(const PEventData& event);
  // Queued delivery: one copy and one entry per matching handler. 0 (also
  // when nothing matches); 13 when the data area or the entries are full or
  // the copy cannot be constructed; the copy's own error otherwise.
  PResult queueEvent(const PEventData& event);

  // Delivers the entries queued so far in order, destroys their copies and
  // empties the queue. Main thread; never while another thread queues.
  static void processQueuedEvents();
  // Sets the scheduler of script-call actions (null at start).
  static void SetScheduler(PScripting::PScheduler* scheduler);
  static PScripting::PScheduler* GetScheduler();

  // The first component of the entity whose class is exactly the connector's
  // (a subclass is not found); null for a null entity or none.
  static PEventConnectorComponent* findOnEntity(const PEntity* entity);

  static PClassDescriptor& staticClassDescriptor();

  PArray<PEventHandler*> m_handlers;
  PCluster* m_cluster = nullptr;  // owner of the handlers and actions when set
};

// Inspection of the process-wide queue (tools and tests).
uint32_t queuedEventCount();
uint32_t queuedEventBytes();

// The event module: registers the classes and sets up the queue's stores.
class PUtilityEvent final : public PUtility {
public:
  PUtilityEvent() : PUtility("Event") {}
  // Registers the seven classes; allocates the entry array (256 entries) and
  // the data area (14,336 bytes), freeing an earlier set-up's. When either
  // allocation fails nothing changes. 0 in every case.
  PResult initialize() override;
  // Frees both stores; both counts and capacities become 0. 0.
  PResult terminate() override;
};

// The module object linked by engine start-up.
PUtility& utilityEvent();

} // namespace Radad::PEvent
