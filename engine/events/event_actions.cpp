#include "engine/events/event_actions.h"

#include <cstddef>
#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/core/tty.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/data_member.h"
#include "engine/script/async_process.h"
#include "engine/script/scheduler.h"
#include "engine/script/value_wrapper.h"

namespace Radad::PEvent {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerMethodCallAction(PClassDescriptor& d) {
  static PClassDataMember binder(d, PCallBinder::staticClassDescriptor(), "m_callBinder",
                                 offsetof(PMethodCallEventAction, m_callBinder), 0);
}

void registerScriptCallAction(PClassDescriptor& d) {
  static PClassDataMember handler(d, PScripting::PScriptCallbackHandler::staticClassDescriptor(), "m_handler",
                                  offsetof(PScriptCallEventAction, m_handler), 0);
}
#pragma GCC diagnostic pop

const char* sourceNameOf(const PScripting::PScript& script) {
  const char* name = script.m_sourceName.c_str();
  return name != nullptr ? name : "";
}

// Binds every method-call action of a loaded list again (results ignored).
class PMethodCallActionDescriptor final : public PClassDescriptorConcrete<PMethodCallEventAction, PEventAction> {
public:
  PMethodCallActionDescriptor()
      : PClassDescriptorConcrete<PMethodCallEventAction, PEventAction>("PMethodCallEventAction",
                                                                       registerMethodCallAction) {}
  PResult fixupInstanceList(PInstanceList* list) override;
};

} // namespace

// ---- Method-call action ----

PMethodCallEventAction::~PMethodCallEventAction() = default;

PMethodCallEventAction& PMethodCallEventAction::operator=(const PMethodCallEventAction& other) {
  if (this == &other) {
    return *this;
  }
  m_callBinder.releaseBinding();
  m_callBinder.m_receiver = other.m_callBinder.m_receiver;
  m_callBinder.setMethod(other.m_callBinder.m_method);
  m_callBinder.m_boundMethod = other.m_callBinder.m_boundMethod;
  m_callBinder.m_arguments = other.m_callBinder.m_arguments;
  m_callBinder.m_returnValue = other.m_callBinder.m_returnValue;
  m_callBinder.m_cluster = nullptr;  // the wrappers stay the source's
  return *this;
}

void PMethodCallEventAction::triggerEvent(const PEventData&) {
  PCallBinder& binder = m_callBinder;
  const uint32_t count = binder.m_arguments.count();
  for (uint32_t i = 0; i < count; ++i) {
    PBinderValueWrapper* wrapper = binder.m_arguments[i];
    if (wrapper == nullptr || (wrapper->isPointer() && static_cast<PBinderValueWrapperPointer*>(wrapper)->m_pointer == nullptr)) {
      ttyPrintf(1, "Could not execute method call event action; argument %d not set.\n", static_cast<int>(i));
      return;
    }
  }
  PResult code = kResultOk;
  if (binder.m_boundMethod == nullptr) {
    code = kResultNullArgument;
  } else if (count > kBinderMaxParameters + 1) {
    code = kResultRefused;
  } else {
    void* addresses[kBinderMaxParameters + 1] = {};
    for (uint32_t i = 0; i < count; ++i) {
      addresses[i] = binder.m_arguments[i]->getArgumentAddress();
    }
    void* result = binder.m_returnValue != nullptr ? binder.m_returnValue->getResultAddress() : nullptr;
    if (binder.m_boundMethod->m_caller == nullptr) {
      code = kResultNullArgument;
    } else if ((binder.m_boundMethod->m_flags & kCallableNotBindable) != 0) {
      code = kResultRefused;
    } else {
      binder.m_boundMethod->m_caller->invoke(binder.m_receiver.m_base, addresses, result);
      return;
    }
  }
  ttyPrintf(1, "Could not execute method call event action (%d).\n", static_cast<int>(code));
}

PEventAction* PMethodCallEventAction::cloneToCluster(PCluster* cluster) {
  if (cluster == nullptr) {
    return nullptr;
  }
  auto* clone = clusterCreate<PMethodCallEventAction>(*cluster);
  if (clone == nullptr) {
    return nullptr;
  }
  clone->m_callBinder.copyIntoCluster(m_callBinder, *cluster);
  const char* method = clone->m_callBinder.m_method.c_str();
  if (method != nullptr && method[0] != '\0') {
    const PResult result = clone->m_callBinder.updateMethod(*cluster);
    if (result != kResultOk) {
      const PClassDescriptor* cls = clone->m_callBinder.m_receiver.m_class;
      const char* className = cls != nullptr && cls->m_name != nullptr ? cls->m_name : "<unknown>";
      ttyPrintf(1, "Cannot find PMethodCallEventAction method '%s' on class '%s' (Error %d)\n", method, className,
                static_cast<int>(result));
    }
  }
  return clone;
}

PResult PMethodCallActionDescriptor::fixupInstanceList(PInstanceList* list) {
  if (list == nullptr || list->m_cluster == nullptr) {
    return kResultOk;
  }
  PLiveObjectCursor cursor;
  beginLiveObjects(cursor, *list);
  while (cursor.m_remaining > 0) {
    static_cast<PMethodCallEventAction*>(static_cast<PBase*>(cursor.object()))->m_callBinder.updateMethod(*list->m_cluster);
    advanceLiveObjects(cursor, 1);
  }
  return kResultOk;
}

PClassDescriptor& PMethodCallEventAction::staticClassDescriptor() {
  static PMethodCallActionDescriptor d;
  return d;
}

// ---- Script-call action ----

PScriptCallEventAction::~PScriptCallEventAction() = default;

void PScriptCallEventAction::triggerEvent(const PEventData& event) {
  lua_State* privateState = nullptr;
  PScripting::PScript* script = PScripting::getScriptFromTypedObject(m_handler, &privateState);
  PScripting::PScheduler* scheduler = PEventConnectorComponent::GetScheduler();
  if (scheduler == nullptr) {
    ttyPrintf(3,
              "No scheduler is set; cannot handle event %s.\nPlease ensure that "
              "PEventConnectorComponent::SetScheduler() is called at before events are triggered.\n",
              event.m_eventName);
    return;
  }
  if (script == nullptr) {
    ttyPrintf(3, "No script set to handle event %s\n", event.m_eventName);
    return;
  }
  const char* entryPoint = m_handler.m_entryPoint.c_str();
  if (entryPoint == nullptr || entryPoint[0] == '\0') {
    ttyPrintf(3, "No entry point for script %s to handle event %s\n", sourceNameOf(*script), event.m_eventName);
    return;
  }
  PClassDescriptor* cls = event.m_eventClass;
  const uint32_t size = cls != nullptr ? cls->m_size : 0;
  const uint32_t alignment = cls != nullptr && cls->m_alignment != 0 ? cls->m_alignment : 1;
  void* block = PScripting::allocateAsyncProcess(scheduler->asyncProcessBuffer(), size + alignment);
  if (block == nullptr) {
    ttyPrintf(3, "Cannot allocate memory for event data in scheduler's async ring buffer; script will not run.\n");
    return;
  }
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  PEventData* copy = event.constructInPlace(reinterpret_cast<void*>(at));
  if (copy == nullptr) {
    ttyPrintf(3, "Error constructing object when handling event %s with script %s; script will not run.\n",
              event.m_eventName, sourceNameOf(*script));
    return;
  }
  const PResult copied = event.copyTo(*copy);
  if (copied != kResultOk) {
    ttyPrintf(3, "Error %d copying object when handling event %s with script %s; script will not run.\n",
              static_cast<int>(copied), event.m_eventName, sourceNameOf(*script));
    return;
  }
  scheduler->queueScript(script, static_cast<PBase*>(copy), cls, entryPoint, privateState);
}

PEventAction* PScriptCallEventAction::cloneToCluster(PCluster* cluster) {
  if (cluster == nullptr) {
    return nullptr;
  }
  auto* clone = clusterCreate<PScriptCallEventAction>(*cluster);
  if (clone == nullptr) {
    return nullptr;
  }
  clone->m_handler = m_handler;
  return clone;
}

PClassDescriptor& PScriptCallEventAction::staticClassDescriptor() {
  static PClassDescriptorConcrete<PScriptCallEventAction, PEventAction> d("PScriptCallEventAction",
                                                                          registerScriptCallAction);
  return d;
}

} // namespace Radad::PEvent
