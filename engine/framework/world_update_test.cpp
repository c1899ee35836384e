// The world update: the pass order with and without time, the physics
// substeps, the animation ring's refusals, the frame-data exchange that is not
// ready, world matrices over deep trees on a pool with small batches (against
// the same computation on one thread), and a kinematic body whose step reads a
// snapshot of its moving node.
#include "engine/framework/world_update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/animatable_component.h"
#include "engine/animation/animation_jobs.h"
#include "engine/events/event.h"
#include "engine/framework/application.h"
#include "engine/gameplay/camera_controller_component.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/spline_follower.h"
#include "engine/gameplay/timer_component.h"
#include "engine/hierarchy/octree.h"
#include "engine/job/job_test_fixtures.h"
#include "engine/job/thread_pool_work_stealing.h"
#include "engine/particle/particle_fx_instance.h"
#include "engine/physics/physics_objects.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/testsupport/world_builder.h"
#include "engine/world_rendering/frame_data_exchange.h"
#include "platform/physics/physics.h"

namespace Radad::PFramework {
namespace {

using TestSupport::EventNotes;
using TestSupport::PassLog;
using TestSupport::WorldBuilder;

// An application over a builder's world with a spatial partition.
class WorldApp : public PApplication {
public:
  PSpatialPartition* getSpatialPartition() override { return m_withPartition ? &m_partition : nullptr; }
  PSpatialPartition m_partition;
  bool m_withPartition = true;
};

Vector3 v(float x, float y, float z) {
  Vector3 r;
  r.m_elements[0] = x;
  r.m_elements[1] = y;
  r.m_elements[2] = z;
  return r;
}

class WorldUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    PEvent::utilityEvent().initialize();
    ASSERT_EQ(kResultOk, m_world.enterWorld(m_app.m_world));
    PWorldRendering::getFrameDataExchange().setHeld(false);
  }
  void TearDown() override {
    PWorldRendering::getFrameDataExchange().setHeld(false);
    PEvent::PEventConnectorComponent::processQueuedEvents();
    PEvent::utilityEvent().terminate();
  }
  // A connector on a new entity whose "Queued" events the notes keep, with
  // one event queued.
  void queueOne() {
    PEntity& entity = m_world.addEntity();
    PEvent::PEventConnectorComponent* connector = m_world.addConnector(entity);
    m_world.listen(*connector, "Queued", m_notes);
    PEvent::PEventData event;
    event.setEventName("Queued");
    event.m_eventEntity = &entity;
    ASSERT_EQ(kResultOk, connector->queueEvent(event));
  }

  WorldBuilder m_world;
  WorldApp m_app;
  EventNotes m_notes;
};

TEST_F(WorldUpdateTest, PassesRunInOrderAndATimeOfZeroSkipsTheTimedOnes) {
  PPhysics::PPhysicsWorld physics;
  ASSERT_EQ(kResultOk, physics.createHavokWorld());
  PScripting::PScheduler scheduler;
  m_app.m_physicsWorld = &physics;
  m_app.m_scheduler = &scheduler;
  struct Case {
    float timeStep;
    std::vector<std::string> passes;
  } const cases[] = {
      {0.016f,
       {"animation", "physics results", "events", "scheduler", "camera controllers", "attachables", "attach points",
        "triggers", "timers", "physics step", "spline followers", "particles", "sprite animation", "spatial partition",
        "world matrices", "render hand-off"}},
      {0.0f,
       {"camera controllers", "attachables", "attach points", "spatial partition", "world matrices",
        "render hand-off"}},
  };
  for (const Case& c : cases) {
    PassLog log;
    EXPECT_EQ(kResultOk, m_app.updateWorld(c.timeStep));
    EXPECT_EQ(log.m_passes, c.passes) << "time step " << c.timeStep;
  }
  physics.waitForStep();
  m_app.m_physicsWorld = nullptr;
  m_app.m_scheduler = nullptr;
}

TEST_F(WorldUpdateTest, ATimeOfZeroStillMovesAndRefreshesButStepsNothingTimed) {
  PEntity& entity = m_world.addEntity();
  PNode* node = m_world.create<PNode>();
  node->m_worldMatrix = m_world.addWorldMatrix();
  node->m_localMatrix[3][0] = 3.0f;
  m_world.addInstances(entity, node);
  auto* follower = m_world.addComponent<PGameplay::PSplineFollowerComponent>(entity);
  follower->m_spline = m_world.addSpline(true, {v(0, 0, 0), v(0, 0, 4), v(4, 0, 4)});
  auto* timer = m_world.addComponent<PGameplay::PTimerComponent>(entity);
  timer->m_timeOut = 1.0f;
  timer->reset();
  auto* effect = m_world.create<PParticle::PParticleFxInstance>();
  const double clock = PAnimation::globalAnimationClock();

  ASSERT_EQ(kResultOk, m_app.updateWorld(0.0f));
  EXPECT_EQ(follower->m_distanceTravelled, 0.0f);
  EXPECT_EQ(timer->m_timeRemaining, 1.0f);
  EXPECT_EQ(effect->m_updateCount, 0u);
  EXPECT_EQ(PAnimation::globalAnimationClock(), clock);
  EXPECT_EQ(m_app.m_partition.m_octrees[0].m_refreshCount, 1u);
  EXPECT_EQ(m_app.m_partition.m_octrees[1].m_refreshCount, 1u);
  EXPECT_EQ(node->m_worldMatrix->position()[0], 3.0f) << "world matrices are updated without time";

  ASSERT_EQ(kResultOk, m_app.updateWorld(0.25f));
  EXPECT_EQ(follower->m_distanceTravelled, 0.25f);
  EXPECT_EQ(timer->m_timeRemaining, 0.75f);
  EXPECT_EQ(effect->m_updateCount, 1u);
  EXPECT_EQ(PAnimation::globalAnimationClock(), clock + 0.25);
  EXPECT_EQ(m_app.m_partition.m_octrees[0].m_refreshCount, 2u);
  EXPECT_EQ(m_app.m_partition.m_octrees[1].m_refreshCount, 1u) << "the second octree only without time";
  EXPECT_EQ(m_app.m_partition.m_octrees[0].m_mergeCount, 2u);
  // A negative time step leaves the clock alone.
  ASSERT_EQ(kResultOk, m_app.updateWorld(-0.5f));
  EXPECT_EQ(PAnimation::globalAnimationClock(), clock + 0.25);
}

TEST_F(WorldUpdateTest, ThePhysicsSubstepIsHalfOrAQuarterOfTheTimeStep) {
  Platform::Physics::RecordingBackend backend;
  Platform::Physics::ScopedBackend scope(backend);
  PPhysics::PPhysicsWorld physics;
  ASSERT_EQ(kResultOk, physics.createHavokWorld());
  m_app.m_physicsWorld = &physics;
  const float edge = 1.0f / 30.0f;
  struct Case {
    float timeStep;
    float substep;
  } const cases[] = {{0.05f, 0.0125f}, {0.02f, 0.01f}, {edge, edge * 0.5f}, {0.034f, 0.034f * 0.25f}};
  for (const Case& c : cases) {
    ASSERT_EQ(kResultOk, m_app.updateWorld(c.timeStep));
    EXPECT_TRUE(physics.isStepInFlight());
  }
  // Each update with time waited for the step before and applied it.
  const uint32_t applied = physics.appliedStepCount();
  EXPECT_EQ(applied, 3u);
  ASSERT_EQ(kResultOk, m_app.updateWorld(0.0f));
  EXPECT_TRUE(physics.isStepInFlight()) << "a frame without time neither waits nor steps";
  EXPECT_EQ(physics.appliedStepCount(), applied);
  ASSERT_EQ(kResultOk, m_app.updateWorld(0.02f));
  EXPECT_EQ(physics.appliedStepCount(), applied + 1);
  physics.waitForStep();
  const std::vector<Platform::Physics::RecordedStep> steps = backend.steps();
  ASSERT_EQ(steps.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(steps[i].thread, PPhysics::kPhysicsStepThreadName) << "the full name, longer than the OS keeps";
    EXPECT_EQ(steps[i].timeStep, cases[i].timeStep);
    EXPECT_FLOAT_EQ(steps[i].substep, cases[i].substep) << cases[i].timeStep;
  }
  m_app.m_physicsWorld = nullptr;
}

TEST_F(WorldUpdateTest, AFailingNetworkEndsTheUpdateWith13BeforeEvents) {
  queueOne();
  auto* refusing = m_world.create<PAnimation::PAnimationNetworkInstance>();
  refusing->m_refusal = kResultOutOfRange;
  PassLog log;
  EXPECT_EQ(kResultOutOfMemory, m_app.updateWorld(0.1f));
  EXPECT_EQ(log.m_passes, std::vector<std::string>{"animation"});
  EXPECT_TRUE(m_notes.m_names.empty());
  // A network that finds the ring full while nothing is pending is skipped.
  refusing->m_refusal = kResultOutOfMemory;
  auto* fine = m_world.create<PAnimation::PAnimationNetworkInstance>();
  EXPECT_EQ(kResultOk, m_app.updateWorld(0.1f));
  EXPECT_EQ(fine->m_submissions, 1u);
  EXPECT_EQ(fine->m_job.m_evaluations, 1u);
  EXPECT_EQ(m_notes.m_names, std::vector<std::string>{"Queued"});
}

TEST_F(WorldUpdateTest, MoreThanARingOfAnimationWorkIsFlushedOnTheWay) {
  std::vector<PAnimation::PAnimatableComponent*> animated = m_world.createMany<PAnimation::PAnimatableComponent>(40);
  PBase set;
  for (PAnimation::PAnimatableComponent* c : animated) {
    c->m_animationSet = &set;
  }
  std::vector<PAnimation::PAnimationNetworkInstance*> networks =
      m_world.createMany<PAnimation::PAnimationNetworkInstance>(40);
  ASSERT_EQ(kResultOk, m_app.updateWorld(0.1f));
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(animated[i]->m_job.m_evaluations, 1u) << i;
    EXPECT_EQ(networks[i]->m_job.m_evaluations, 1u) << i;
  }
}

TEST_F(WorldUpdateTest, AnExchangeThatIsNotReadyGives21AndTheEventsWait) {
  queueOne();
  PWorldRendering::PFrameDataExchange& exchange = PWorldRendering::getFrameDataExchange();
  const uint32_t handOffs = exchange.handOffCount();
  exchange.setHeld(true);
  // Without time the first delivery does not run; without the exchange the second does not either.
  EXPECT_EQ(kResultMissing, m_app.updateWorld(0.0f));
  EXPECT_TRUE(m_notes.m_names.empty());
  EXPECT_EQ(exchange.handOffCount(), handOffs);
  exchange.setHeld(false);
  EXPECT_EQ(kResultOk, m_app.updateWorld(0.0f));
  EXPECT_EQ(m_notes.m_names, std::vector<std::string>{"Queued"});
  EXPECT_EQ(exchange.handOffCount(), handOffs + 1);
  EXPECT_EQ(exchange.lastRenderer(), m_app.m_renderer);
}

TEST_F(WorldUpdateTest, AnExchangeConsumedLaterIsReadyAgainOnlyThen) {
  PWorldRendering::PFrameDataExchange& exchange = PWorldRendering::getFrameDataExchange();
  exchange.setConsumeAtOnce(false);
  EXPECT_EQ(kResultOk, m_app.updateWorld(0.0f));
  EXPECT_EQ(kResultMissing, m_app.updateWorld(0.0f));
  exchange.consume();
  EXPECT_EQ(kResultOk, m_app.updateWorld(0.0f));
  exchange.consume();
  exchange.setConsumeAtOnce(true);
}

TEST_F(WorldUpdateTest, CameraControllersWithAScriptAreLeftToIt) {
  PPhysics::PPhysicsWorld physics;
  ASSERT_EQ(kResultOk, physics.createHavokWorld());
  PWorldMatrix* target = m_world.addWorldMatrix();
  target->m_matrix[2][0] = 6.0f;
  PScripting::PScript script;
  struct Case {
    bool scripted;
    float expectedX;
  } const cases[] = {{false, 6.0f}, {true, 0.0f}};
  for (const Case& c : cases) {
    PEntity& entity = m_world.addEntity();
    auto* camera = m_world.addComponent<PGameplay::PCameraControllerComponent>(entity);
    camera->m_followPhysics.m_world = &physics;
    camera->setFollowTarget(target);
    camera->m_script = c.scripted ? &script : nullptr;
    ASSERT_EQ(kResultOk, m_app.updateWorld(0.0f)) << "followed also without time";
    float rows[4][4];
    camera->m_controller.getMatrix(rows);
    EXPECT_EQ(rows[3][0], c.expectedX) << c.scripted;
    camera->m_script = nullptr;
    camera->setFollowTarget(nullptr);
  }
}

TEST_F(WorldUpdateTest, AttachPointsTakeTheirBonesWorldMatrixAlsoWithoutTime) {
  PGeometry::PMesh mesh;
  ASSERT_EQ(kResultOk, mesh.resizeSkeleton(2));
  mesh.m_matrixParents[1] = 0;
  mesh.m_defaultPose[0].m_elements[12] = 1.0f;
  mesh.m_defaultPose[1].m_elements[14] = 3.0f;
  PRendering::PMeshInstance* instance = m_world.cluster().createMeshInstance(&mesh);
  ASSERT_NE(instance, nullptr);
  PWorldMatrix* placed = m_world.addWorldMatrix();
  placed->m_matrix[2][1] = 10.0f;
  instance->setLocalToWorldMatrix(placed);
  auto* point = m_world.create<PRendering::PMeshInstanceAttachPoint>();
  point->m_source = instance;
  point->m_sourceMatrixIndex = 1;
  point->m_destination = m_world.addWorldMatrix();
  auto* idle = m_world.create<PRendering::PMeshInstanceAttachPoint>();  // nothing to take or write
  ASSERT_EQ(kResultOk, m_app.updateWorld(0.0f));
  EXPECT_EQ(point->m_destination->position()[0], 1.0f);
  EXPECT_EQ(point->m_destination->position()[1], 10.0f);
  EXPECT_EQ(point->m_destination->position()[2], 3.0f);
  EXPECT_EQ(idle->m_destination, nullptr);
  m_world.cluster().deleteObject(static_cast<PBase*>(instance));
}

// Every node's world matrix against its local matrices multiplied on one
// thread; trees of depth 8 spread over many jobs and batches of 8 jobs.
TEST(WorldMatrixJobs, DeepTreesOnAPoolMatchTheSingleThreadedResult) {
  WorldBuilder world;
  std::vector<PNode*> nodes = world.addNodeTrees(7, 8, 2);
  ASSERT_EQ(nodes.size(), 7u * 255u);
  uint32_t turn = 0;
  for (PNode* n : nodes) {
    // A small turn about y and a move per node, so order and ancestry matter.
    const float c = 0.8f;
    const float s = (turn++ % 2 == 0) ? 0.6f : -0.6f;
    const float local[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {1.0f, 0.5f, 0.25f, 1}};
    std::memcpy(n->m_localMatrix, local, sizeof local);
  }
  JobTest::PoolSettingsScope settings;
  PThreadPoolWorkStealing pool(4, 8);
  ASSERT_EQ(kResultOk, pool.initialize());
  for (int frame = 0; frame < 3; ++frame) {
    nodes[0]->m_localMatrix[3][1] = static_cast<float>(frame);
    updateWorldMatrices(world.world(), &pool);
    for (PNode* n : nodes) {
      float expected[4][4];
      n->computeWorldMatrix(expected);
      PWorldMatrix packed;
      packed.setMatrix(expected);
      ASSERT_EQ(0, std::memcmp(packed.m_matrix, n->m_worldMatrix->m_matrix, sizeof packed.m_matrix)) << frame;
    }
  }
  pool.terminate();
  // Without a pool the same runs on this thread.
  nodes[0]->m_localMatrix[3][1] = 9.0f;
  updateWorldMatrices(world.world(), nullptr);
  float expected[4][4];
  nodes.back()->computeWorldMatrix(expected);
  PWorldMatrix packed;
  packed.setMatrix(expected);
  EXPECT_EQ(0, std::memcmp(packed.m_matrix, nodes.back()->m_worldMatrix->m_matrix, sizeof packed.m_matrix));
}

TEST(WorldMatrixJobs, NodesAreComputedFromLocalMatricesAlone) {
  WorldBuilder world;
  std::vector<PNode*> chain = world.addNodeTrees(1, 4, 1, 2.0f);
  ASSERT_EQ(chain.size(), 4u);
  // A stale parent world matrix must not leak into the child's.
  chain[2]->m_worldMatrix->m_matrix[2][0] = 1000.0f;
  updateWorldMatrices(world.world(), nullptr);
  EXPECT_EQ(chain[3]->m_worldMatrix->position()[0], 8.0f);
  EXPECT_EQ(chain[2]->m_worldMatrix->position()[0], 6.0f);
}

// The step runs on the physics thread while the main thread moves the node;
// the step reads the target as it was when the step started.
TEST_F(WorldUpdateTest, AKinematicBodyFollowingAMovingNodeStepsOnASnapshot) {
  Platform::Physics::RecordingBackend backend;
  Platform::Physics::ScopedBackend scope(backend);
  PEntity& entity = m_world.addEntity();
  std::vector<PNode*> nodes = m_world.addNodeTrees(1, 3, 2);
  PNode* mover = nodes[0];
  m_world.addInstances(entity, mover);
  auto* follower = m_world.addComponent<PGameplay::PSplineFollowerComponent>(entity);
  follower->m_spline = m_world.addSpline(true, {v(0, 0, 0), v(0, 0, 8), v(8, 0, 8), v(8, 0, 0)});
  follower->m_speed = 3.0f;
  PPhysics::PPhysicsWorld* physics = m_world.addKinematicBodyOn(*nodes[1]);
  ASSERT_NE(physics, nullptr);
  m_app.m_physicsWorld = physics;
  std::vector<std::vector<float>> expected;
  for (int frame = 0; frame < 6; ++frame) {
    const float* m = &nodes[1]->m_worldMatrix->m_matrix[0][0];
    expected.emplace_back(m, m + 12);
    ASSERT_EQ(kResultOk, m_app.updateWorld(1.0f / 60.0f));
  }
  physics->waitForStep();
  const std::vector<Platform::Physics::RecordedStep> steps = backend.steps();
  ASSERT_EQ(steps.size(), 6u);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].targets, expected[i]) << "frame " << i;
  }
  EXPECT_NE(expected[0], expected[5]) << "the node moved";
  m_app.m_physicsWorld = nullptr;
}

} // namespace
} // namespace Radad::PFramework
