// The two event actions: a stored call of one reflected method
// (PMethodCallEventAction, over a PCallBinder) and the queueing of one script
// entry point on the scheduler set with PEventConnectorComponent::SetScheduler
// (PScriptCallEventAction), which passes a copy of the event in the
// scheduler's asynchronous buffer to the script.
//
// Actions run on the thread that delivers their event; binders carry no lock.
#pragma once

#include "engine/events/event.h"
#include "engine/script/binder.h"
#include "engine/script/script.h"

namespace Radad::PEvent {

class PMethodCallEventAction final : public PEventAction {
public:
  PMethodCallEventAction() = default;
  // Destroys the binder (its wrappers leave their cluster).
  ~PMethodCallEventAction() override;
  PMethodCallEventAction(const PMethodCallEventAction&) = delete;
  // A value copy: receiver and method record as they are, the name
  // duplicated, the same wrapper pointers; the copy owns none of them (its
  // binder's m_cluster stays null), so only the source deletes them.
  PMethodCallEventAction& operator=(const PMethodCallEventAction& other);

  PClassDescriptor* getActionClassDescriptor() const override { return &staticClassDescriptor(); }
  // Calls the bound method with the stored arguments; the event is not used.
  // A pointer argument never set, or a wrapper missing from its place, prints
  // "argument %d not set" and nothing is called; an unbound or refused method
  // prints its code (1 or 20).
  void triggerEvent(const PEventData& event) override;
  // A new action in cluster whose binder copies this one's and is bound
  // there; an unbindable method is reported once and the clone returned
  // unbound. Null when the action cannot be made.
  PEventAction* cloneToCluster(PCluster* cluster) override;

  static PClassDescriptor& staticClassDescriptor();

  PCallBinder m_callBinder;
};

class PScriptCallEventAction final : public PEventAction {
public:
  PScriptCallEventAction() = default;
  ~PScriptCallEventAction() override;
  PScriptCallEventAction(const PScriptCallEventAction&) = delete;
  PScriptCallEventAction& operator=(const PScriptCallEventAction& other) = default;

  PClassDescriptor* getActionClassDescriptor() const override { return &staticClassDescriptor(); }
  // Copies the event into the scheduler's asynchronous buffer and queues the
  // entry point of the target's script with the copy (level-3 messages and
  // nothing queued when the scheduler, script, entry point or room is missing).
  void triggerEvent(const PEventData& event) override;
  // A new action in cluster with the same entry point and target; null when
  // it cannot be made.
  PEventAction* cloneToCluster(PCluster* cluster) override;

  static PClassDescriptor& staticClassDescriptor();

  PScripting::PScriptCallbackHandler m_handler;
};

} // namespace Radad::PEvent
