// The trigger demo: one cluster holds an owner entity with an event connector
// whose "TriggerEntered" handler runs a script through a script-call action,
// a trigger at the origin owned by that connector, a receiver with entry and
// exit scripts, and a quarry entity that walks across the trigger along x.
// Each frame runs what the world update runs for these classes, in its order:
// queued events, the script scheduler (with a pool of contexts), the trigger
// pass. The scripts' "print" lines (level 5) go to stderr:
//
//   frame 4: quarry at x = 0.40
//   entered 1
//   TriggerEntered event
//   ...
//   frame 6: quarry at x = 2.10
//   exited 0
#include <cstdio>
#include <lua5.2/lua.hpp>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/core/tty.h"
#include "engine/events/event.h"
#include "engine/events/event_actions.h"
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/trigger.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/registry.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"

using namespace Radad;

namespace {

constexpr const char* kSource = R"(
function onEntered(data) print('entered ' .. data.m_entryCount) end
function onExited(data) print('exited ' .. data.m_entryCount) end
function onTriggerEvent(event)
  if event:isEntering() then print('TriggerEntered event') end
end
)";

bool compileInto(PScripting::PScript& script, const char* source, const char* sourceName) {
  const std::vector<uint8_t> bytes = ScriptTest::compileChunk(source);
  if (bytes.empty()) {
    return false;
  }
  ScriptTest::setChunk(script, bytes, sourceName);
  const char* names[] = {"onEntered", "onExited", "onTriggerEvent"};
  return script.setFunctionNames(names, 3) == kResultOk;
}

// The object of a class created in the cluster, or null.
template <class T>
T* make(PCluster& cluster) {
  const PTypedObject made = cluster.create(&T::staticClassDescriptor());
  if (made.m_base == nullptr) {
    std::fprintf(stderr, "trigger_demo: cannot create %s\n", T::staticClassDescriptor().m_name);
    return nullptr;
  }
  return reinterpret_cast<T*>(static_cast<uint8_t*>(made.m_base) - T::staticClassDescriptor().m_offsetToBase);
}

void aim(PScripting::PScriptCallbackHandler& handler, PScripting::PScript& script, const char* entryPoint) {
  resetTaggedPointer(&handler.m_entryPoint.m_buffer, PCallerSupport::ownedString(entryPoint).m_buffer);
  handler.m_handler.m_base = static_cast<PBase*>(&script);
  handler.m_handler.m_class = &PScripting::PScript::staticClassDescriptor();
}

} // namespace

int main() {
  stringClassDescriptor().registerClass();
  // The modules register their classes before the registry's start-up steps.
  if (PScripting::utilityScripting().initialize() != kResultOk || PEvent::utilityEvent().initialize() != kResultOk ||
      PGameplay::utilityGameplay().initialize() != kResultOk || initializeClassRegistry() != kResultOk) {
    std::fprintf(stderr, "trigger_demo: the modules did not start\n");
    return 1;
  }
  PScripting::PScript script;
  PScripting::PScheduler scheduler;
  if (!compileInto(script, kSource, "trigger_demo/zone.lua") || scheduler.setContextPool(2, 1u << 20) != kResultOk ||
      scheduler.asyncProcessBuffer().setStorage(1u << 16) != kResultOk) {
    std::fprintf(stderr, "trigger_demo: the scheduler could not be prepared\n");
    return 1;
  }
  PEvent::PEventConnectorComponent::SetScheduler(&scheduler);

  int status = 1;
  {
    PCluster cluster;
    PEntity* owner = make<PEntity>(cluster);
    PEvent::PEventConnectorComponent* connector = make<PEvent::PEventConnectorComponent>(cluster);
    PEvent::PScriptCallEventAction* action = make<PEvent::PScriptCallEventAction>(cluster);
    PGameplay::PTrigger* trigger = make<PGameplay::PTrigger>(cluster);
    PWorldMatrix* triggerMatrix = make<PWorldMatrix>(cluster);
    PGameplay::PTriggerReceiverComponent* receiver = make<PGameplay::PTriggerReceiverComponent>(cluster);
    PEntity* walker = make<PEntity>(cluster);
    PWorldMatrix* walkerMatrix = make<PWorldMatrix>(cluster);
    PGameplay::PQuarryComponent* quarry = make<PGameplay::PQuarryComponent>(cluster);
    PEvent::PEventHandler* handler = nullptr;
    if (owner != nullptr && connector != nullptr && action != nullptr && trigger != nullptr && triggerMatrix != nullptr &&
        receiver != nullptr && walker != nullptr && walkerMatrix != nullptr && quarry != nullptr) {
      owner->addComponent(*connector);
      owner->addComponent(*receiver);
      handler = connector->getOrCreateEventHandler("TriggerEntered", cluster);
    }
    if (handler != nullptr && handler->appendAction(action) == kResultOk) {
      aim(action->m_handler, script, "onTriggerEvent");
      aim(receiver->m_entryHandler, script, "onEntered");
      aim(receiver->m_exitHandler, script, "onExited");
      trigger->m_localToWorldMatrix = triggerMatrix;
      trigger->setOwner(connector);
      trigger->addReceiver(receiver);
      walker->setWorldMatrix(walkerMatrix);
      walker->addComponent(*quarry);
      for (int k = 0; k < 3; ++k) {
        quarry->m_min.m_elements[k] = -0.25f;
        quarry->m_size.m_elements[k] = 0.5f;
      }
      // Start where the pass would otherwise compare with identity placements.
      walkerMatrix->m_matrix[2][0] = -3.0f;
      quarry->m_previousLocalToWorldMatrix = *walkerMatrix;
      PCluster* clusters[] = {&cluster};
      for (int frame = 1; frame <= 10; ++frame) {
        walkerMatrix->m_matrix[2][0] = -3.0f + 0.85f * static_cast<float>(frame);
        std::fprintf(stderr, "frame %d: quarry at x = %.2f\n", frame, static_cast<double>(walkerMatrix->m_matrix[2][0]));
        PEvent::PEventConnectorComponent::processQueuedEvents();
        scheduler.update();
        PGameplay::updateTriggers(clusters, 1, &scheduler);
      }
      // The last frame's queued scripts.
      scheduler.update();
      walker->setWorldMatrix(nullptr);
      status = 0;
    }
    cluster.destroyInstanceLists();
  }
  PEvent::PEventConnectorComponent::SetScheduler(nullptr);
  scheduler.clear();
  PEvent::utilityEvent().terminate();
  PScripting::utilityScripting().terminate();
  return status;
}
