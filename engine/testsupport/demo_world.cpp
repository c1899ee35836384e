#include "engine/testsupport/demo_world.h"

#include <cstdio>

#include "engine/core/tty.h"
#include "engine/events/event.h"
#include "engine/framework/application.h"
#include "engine/gameplay/camera_controller_component.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/spline_follower.h"
#include "engine/gameplay/timer_component.h"
#include "engine/gameplay/trigger.h"
#include "engine/physics/physics_objects.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"
#include "engine/testsupport/world_builder.h"

namespace Radad::TestSupport {

namespace {

constexpr const char* kSource = "function onTimer(timer) print('tick') end\n";

Vector3 v(float x, float y, float z) {
  Vector3 r;
  r.m_elements[0] = x;
  r.m_elements[1] = y;
  r.m_elements[2] = z;
  return r;
}

} // namespace

// Keeps the script's printed lines (level 5) in the log; other messages go
// on to the sink that was installed before.
struct DemoLogSink final : PTTYCallback {
  int32_t print(uint32_t level, const char* text) override {
    if (level != 5) {
      return m_previous != nullptr ? m_previous->print(level, text) : 0;
    }
    if (m_log != nullptr) {
      std::string line(text);
      while (!line.empty() && line.back() == '\n') {
        line.pop_back();
      }
      m_log->push_back("frame " + std::to_string(*m_frame) + ": " + line);
    }
    return 0;
  }
  bool isLevelEnabled(uint32_t level) override {
    return level == 5 || (m_previous != nullptr && m_previous->isLevelEnabled(level));
  }
  PTTYCallback* m_previous = nullptr;
  std::vector<std::string>* m_log = nullptr;
  const uint32_t* m_frame = nullptr;
};

struct DemoWorld::Parts {
  WorldBuilder world;
  PScripting::PScript script;
  PScripting::PScheduler scheduler;
  PPhysics::PPhysicsWorld physics;
  PNode* node = nullptr;
  PGameplay::PTimerComponent* timer = nullptr;
  PGameplay::PCameraControllerComponent* camera = nullptr;
  EventNotes timerNotes;
  EventNotes triggerNotes;
  std::vector<std::string> log;
  uint32_t frame = 0;
  DemoLogSink sink;
  PTTYCallback* previousSink = nullptr;
  PFramework::PApplication* application = nullptr;
  std::pair<std::vector<std::string>*, const uint32_t*> eventContext{&log, &frame};
  bool ok = false;
};

namespace {

void noteEvent(const PEvent::PEventData& event, void* context) {
  auto* parts = static_cast<std::pair<std::vector<std::string>*, const uint32_t*>*>(context);
  parts->first->push_back("frame " + std::to_string(*parts->second) + ": " + event.getEventName());
}

} // namespace

DemoWorld::DemoWorld() : m_parts(std::make_unique<Parts>()) {
  Parts& p = *m_parts;
  p.sink.m_log = &p.log;
  p.sink.m_frame = &p.frame;
  p.previousSink = ttyGetCallback();
  p.sink.m_previous = p.previousSink;
  ttySetCallback(&p.sink);

  ScriptTest::makeScript(p.script, kSource, "world_demo/timer.lua");
  const char* names[] = {"onTimer"};
  if (p.script.setFunctionNames(names, 1) != kResultOk || p.scheduler.setContextPool(1, 1u << 20) != kResultOk ||
      p.physics.createHavokWorld() != kResultOk) {
    return;
  }
  // The mover: a node carried round the square by a follower; its entity is
  // placed by the node's world matrix and carries the quarry.
  PEntity& mover = p.world.addEntity(false);
  p.node = p.world.create<PNode>();
  PWorldMatrix* nodeMatrix = p.world.addWorldMatrix();
  PGameplay::PSpline* square = p.world.addSpline(true, {v(0, 0, 0), v(0, 0, 8), v(8, 0, 8), v(8, 0, 0)});
  if (p.node == nullptr || nodeMatrix == nullptr || square == nullptr) {
    return;
  }
  p.node->m_worldMatrix = nodeMatrix;
  mover.setWorldMatrix(nodeMatrix);
  p.world.addInstances(mover, p.node);
  auto* follower = p.world.addComponent<PGameplay::PSplineFollowerComponent>(mover);
  auto* quarry = p.world.addComponent<PGameplay::PQuarryComponent>(mover);
  if (follower == nullptr || quarry == nullptr) {
    return;
  }
  follower->m_spline = square;
  follower->m_speed = 8.0f;
  for (int k = 0; k < 3; ++k) {
    quarry->m_min.m_elements[k] = -0.25f;
    quarry->m_size.m_elements[k] = 0.5f;
  }
  quarry->m_previousLocalToWorldMatrix = *nodeMatrix;

  // The trigger: a box of side 3 round the corner (8, 0, 8), owned by a connector.
  PEntity& owner = p.world.addEntity(false);
  PEvent::PEventConnectorComponent* ownerConnector = p.world.addConnector(owner);
  auto* trigger = p.world.create<PGameplay::PTrigger>();
  PWorldMatrix* triggerMatrix = p.world.addWorldMatrix();
  if (ownerConnector == nullptr || trigger == nullptr || triggerMatrix == nullptr) {
    return;
  }
  const float box[4][4] = {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {8, 0, 8, 1}};
  triggerMatrix->setMatrix(box);
  trigger->m_localToWorldMatrix = triggerMatrix;
  trigger->m_previousLocalToWorldMatrix = *triggerMatrix;
  trigger->setOwner(ownerConnector);
  p.triggerNotes.m_onEvent = noteEvent;
  p.triggerNotes.m_context = &p.eventContext;
  p.world.listen(*ownerConnector, "TriggerEntered", p.triggerNotes);
  p.world.listen(*ownerConnector, "TriggerExited", p.triggerNotes);

  // The timer: 2 s, re-armed by its own event, its script printing "tick".
  PEntity& clock = p.world.addEntity();
  PEvent::PEventConnectorComponent* clockConnector = p.world.addConnector(clock);
  p.timer = p.world.addComponent<PGameplay::PTimerComponent>(clock);
  if (clockConnector == nullptr || p.timer == nullptr) {
    return;
  }
  resetTaggedPointer(&p.timer->m_entryPoint.m_buffer, PCallerSupport::ownedString("onTimer").m_buffer);
  p.timer->m_timeOut = 2.0f;
  p.timer->start(&p.scheduler, &p.script, nullptr);
  p.timerNotes.m_onEvent = noteEvent;
  p.timerNotes.m_context = &p.eventContext;
  p.world.listen(*clockConnector, "TimerElapsed", p.timerNotes);

  // The camera: follows the node's world matrix with a physics world to probe.
  PEntity& viewer = p.world.addEntity();
  p.camera = p.world.addComponent<PGameplay::PCameraControllerComponent>(viewer);
  if (p.camera == nullptr) {
    return;
  }
  p.camera->m_followPhysics.m_world = &p.physics;
  p.camera->setFollowTarget(nodeMatrix);
  p.ok = true;
}

DemoWorld::~DemoWorld() {
  Parts& p = *m_parts;
  if (p.application != nullptr) {
    p.world.leaveWorld();
    p.application->m_scheduler = nullptr;
  }
  p.scheduler.clear();
  ttySetCallback(p.previousSink == ttyDefaultCallback() ? nullptr : p.previousSink);
}

bool DemoWorld::ok() const { return m_parts->ok; }

void DemoWorld::attach(PFramework::PApplication& application) {
  m_parts->application = &application;
  if (m_parts->world.enterWorld(application.m_world) != kResultOk) {
    m_parts->ok = false;
  }
  application.m_scheduler = &m_parts->scheduler;
}

void DemoWorld::setFrame(uint32_t frame) {
  m_parts->frame = frame;
  // A timer that fired in the frame before is armed again.
  if (m_parts->timer != nullptr && !(m_parts->timer->m_timeRemaining > 0.0f)) {
    m_parts->timer->reset();
  }
}

const std::vector<std::string>& DemoWorld::log() const { return m_parts->log; }

void DemoWorld::positions(float (&node)[3], float (&camera)[3]) const {
  const float* n = m_parts->node != nullptr && m_parts->node->m_worldMatrix != nullptr
                       ? m_parts->node->m_worldMatrix->position()
                       : nullptr;
  float rows[4][4] = {};
  if (m_parts->camera != nullptr) {
    m_parts->camera->m_controller.getMatrix(rows);
  }
  for (int i = 0; i < 3; ++i) {
    node[i] = n != nullptr ? n[i] : 0.0f;
    camera[i] = rows[3][i];
  }
}

} // namespace Radad::TestSupport
