#include "engine/framework/engine_startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/framework/utility.h"
#include "engine/framework/worker_count.h"
#include "engine/hierarchy/octree.h"
#include "engine/job/thread_pool.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"
#include "engine/world/world.h"
#include "engine/world_rendering/lightmap_calculator.h"
#include "platform/os/os.h"

namespace Radad {
namespace {

// Start-up and termination change process-wide state for good (the class
// registry, the default pool, the module list), so every scenario runs in a
// fresh child process: the child checks, prints what failed to stderr and
// exits with the number of failed checks.
int32_t g_failures = 0;

void check(bool ok, const char* what, int32_t line) {
  if (!ok) {
    std::fprintf(stderr, "line %d: %s\n", line, what);
    ++g_failures;
  }
}
#define CHILD_CHECK(condition) check((condition), #condition, __LINE__)

[[noreturn]] void finishChild() { std::exit(g_failures == 0 ? 0 : 1); }

#define RUN_IN_CHILD(scenario) EXPECT_EXIT((scenario(), finishChild()), ::testing::ExitedWithCode(0), "")

// Records initialize and terminate calls of the test modules in order.
std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}

class RecordingModule final : public PUtility {
public:
  RecordingModule(const char* name, PResult result = kResultOk) : PUtility(name), m_result(result) {}
  PResult initialize() override {
    events().push_back(std::string("init ") + m_name);
    return m_result;
  }
  PResult terminate() override {
    events().push_back(std::string("term ") + m_name);
    std::fprintf(stderr, "module %s terminated\n", m_name);
    return kResultOk;
  }

private:
  PResult m_result;
};

std::vector<std::string> moduleNames() {
  std::vector<std::string> names;
  for (const PUtility* module = PUtility::getModuleList(); module != nullptr; module = module->m_next) {
    names.push_back(module->m_name);
  }
  return names;
}

// A class whose construction start-up observes (it builds the default image).
int32_t g_probeConstructions = 0;
struct StartupProbe : PBase {
  StartupProbe() { ++g_probeConstructions; }
  int32_t m_value = 7;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<StartupProbe> d("StartupProbe", nullptr);
    return d;
  }
};

void collect(PClassDescriptor* cls, void* context) {
  static_cast<std::vector<PClassDescriptor*>*>(context)->push_back(cls);
}

std::vector<PClassDescriptor*> globalClasses() {
  std::vector<PClassDescriptor*> classes;
  forEachClassOf(GetGlobalNamespace(), collect, &classes);
  return classes;
}

// The list is ordered by ascending priority; among equal priorities the
// module linked last stands first. Runs in this process: nothing else here
// uses the module list.
TEST(PUtilityTest, LinksByPriorityWithTheLastLinkedFirstAmongEquals) {
  PUtility a("A");
  PUtility b("B");
  PUtility low("Low", 10);
  PUtility high("High", 300);
  a.link();
  b.link();
  high.link();
  low.link();
  a.link();  // linked already: stays where it is
  EXPECT_EQ((std::vector<std::string>{"Low", "B", "A", "High"}), moduleNames());
  b.unlink();
  EXPECT_FALSE(b.isLinked());
  EXPECT_EQ((std::vector<std::string>{"Low", "A", "High"}), moduleNames());
  {
    PUtility gone("Gone", 255);
    gone.link();
    EXPECT_EQ((std::vector<std::string>{"Low", "Gone", "A", "High"}), moduleNames());
  }
  // A destroyed module has left the list.
  EXPECT_EQ((std::vector<std::string>{"Low", "A", "High"}), moduleNames());
  EXPECT_EQ(kResultOk, a.initialize());
  EXPECT_EQ(kResultOk, a.terminate());
}

class EngineStartupTest : public ::testing::Test {
protected:
  // The child is a new run of this program, not a copy of a process that may
  // have other tests' threads and registry state.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void startAndStopInOrder() {
  RecordingModule first("First");
  RecordingModule second("Second");
  PUtility* const modules[] = {&first, &second};
  setApplicationModules(modules, 2);
  StartupProbe::staticClassDescriptor().registerClass();

  CHILD_CHECK(!isEngineStarted());
  terminateEngine();  // not started: nothing
  CHILD_CHECK(events().empty());

  CHILD_CHECK(initializeEngine() == kResultOk);
  CHILD_CHECK(isEngineStarted());

  // The module list: the engine's modules in table order, then the application's.
  std::vector<std::string> expected(kEngineModuleOrder, kEngineModuleOrder + kEngineModuleCount);
  expected.push_back("First");
  expected.push_back("Second");
  CHILD_CHECK(moduleNames() == expected);
  CHILD_CHECK((events() == std::vector<std::string>{"init First", "init Second"}));
  CHILD_CHECK(PSerialization::PUtilitySerialization::isReady());
  CHILD_CHECK(PHierarchy::octreeClassRegistrationCount() == 1);
  CHILD_CHECK(PHierarchy::octreePoolClearCount() == 0);
  CHILD_CHECK(PAssetReference::registryLocksCreated());

  // Pool settings, registry state and numbering.
  CHILD_CHECK(getThreadPoolBatchCapacitySetting() == 2048);
  CHILD_CHECK(getThreadPoolScratchSizeSetting() == 0x40000);
  CHILD_CHECK(getThreadPoolStackSizeSetting() == 0x60000);
  CHILD_CHECK(GetGlobalNamespace().m_state == 2);
  const std::vector<PClassDescriptor*> registered = globalClasses();
  CHILD_CHECK(numberedClassCount() == registered.size());
  CHILD_CHECK(PCluster::staticClassDescriptor().hasFlags(kClassRegistered | kClassReady));
  CHILD_CHECK(PCluster::staticClassDescriptor().m_classIndex >= 0);
  // The core classes are in the global namespace.
  for (const char* name : {"PBase", "PTypedBase", "PCluster", "PWorld", "PEntity", "PString", "PAssetReference", "PSpawner"}) {
    CHILD_CHECK(GetGlobalNamespace().getClassDescriptor(name) != nullptr);
  }
  PClassDescriptor* typed = GetGlobalNamespace().getClassDescriptor("PTypedBase");
  CHILD_CHECK(typed != nullptr && typed->hasFlags(kClassAbstract) && typed->findDataMember("m_classDescriptor") != nullptr);
  PClassDescriptor& probe = StartupProbe::staticClassDescriptor();
  CHILD_CHECK(probe.hasFlags(kClassReady));
  CHILD_CHECK(probe.m_classIndex >= 0);
  CHILD_CHECK(g_probeConstructions >= 1);
  for (PClassDescriptor* cls : registered) {
    CHILD_CHECK(cls->hasFlags(kClassRegistered));
  }

  // A second start-up changes nothing.
  const int32_t constructions = g_probeConstructions;
  CHILD_CHECK(initializeEngine() == kResultOk);
  CHILD_CHECK(events().size() == 2);
  CHILD_CHECK(PHierarchy::octreeClassRegistrationCount() == 1);
  CHILD_CHECK(g_probeConstructions == constructions);

  // Termination: modules from the head of the list (start-up order), every
  // class unregistered, state 0.
  terminateEngine();
  CHILD_CHECK(!isEngineStarted());
  CHILD_CHECK((events() == std::vector<std::string>{"init First", "init Second", "term First", "term Second"}));
  CHILD_CHECK(!PSerialization::PUtilitySerialization::isReady());
  CHILD_CHECK(PHierarchy::octreePoolClearCount() == 1);
  CHILD_CHECK(!PAssetReference::registryLocksCreated());
  CHILD_CHECK(GetGlobalNamespace().m_state == 0);
  CHILD_CHECK(globalClasses().empty());
  // (A module's terminate may take its own classes out before; the classes
  // termination itself unlinks end unregistered.)
  for (PClassDescriptor* cls : {&PBase::staticClassDescriptor(), &PCluster::staticClassDescriptor(),
                                &PWorld::staticClassDescriptor(), &probe}) {
    CHILD_CHECK(!cls->hasFlags(kClassRegistered));
  }

  // Twice: nothing the second time.
  terminateEngine();
  CHILD_CHECK(events().size() == 4);
  CHILD_CHECK(PHierarchy::octreePoolClearCount() == 1);
}

TEST_F(EngineStartupTest, StartsAndStopsModulesInTableOrder) { RUN_IN_CHILD(startAndStopInOrder); }

// Whether every named class stands in the global namespace, registered.
bool allRegistered(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    PClassDescriptor* cls = GetGlobalNamespace().getClassDescriptor(name.c_str());
    if (cls == nullptr || !cls->hasFlags(kClassRegistered)) {
      std::fprintf(stderr, "not registered: %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

void registersCoreAndRendererClasses() {
  CHILD_CHECK(initializeEngine() == kResultOk);
  const std::vector<std::string> core = {
      "PTypedBase",     "PCluster",          "PWorld",                 "PEntity",
      "PComponent",     "PWorldMatrix",      "PCamera",                "PCameraProjection",
      "PCameraPerspective", "PCameraOrthographic", "PString",         "PAssetReference",
      "PAssetReferenceImport", "PTypedObject", "PClusterDependencyList", "PInstancesComponent",
      "PNameComponent", "PRandomGenerator", "PWorldMatrixController"};
  CHILD_CHECK(allRegistered(core));
  const std::vector<std::string> renderer = {
      "PShaderPassStateD3D11", "PShaderPassD3D11", "PStreamInputDescD3D11", "PStreamInputLayoutD3D11",
      "PShaderProgramD3D11", "PShaderVertexProgramD3D11", "PShaderFragmentProgramD3D11",
      "PShaderGeometryProgramD3D11", "PShaderComputeProgramD3D11", "PShaderHullProgramD3D11",
      "PShaderDomainProgramD3D11", "PDataBlockD3D11", "PDataBlockBufferD3D11", "PIndexDataBlockD3D11",
      "PIndexDataBlockBufferD3D11", "PMeshSegmentD3D11", "PSamplerStateD3D11", "PTexture2DD3D11",
      "PTexture2DArrayD3D11", "PTexture3DD3D11", "PTextureCubeMapD3D11", "PTextureCubeMapArrayD3D11",
      "PStructuredBufferD3D11", "PIndirectArgsBufferD3D11", "PConstantBufferD3D11", "PRenderTargetD3D11"};
  CHILD_CHECK(allRegistered(renderer));
  // The module objects register the physics, sprite, particle, spline,
  // locator and cloning classes; no descriptor was asked for before.
  const std::vector<std::string> modules = {
      "PPhysicsMaterial", "PPhysicsShape", "PPhysicsBox", "PPhysicsCapsule", "PPhysicsCylinder",
      "PPhysicsPlane", "PPhysicsSphere", "PPhysicsTaperedCapsule", "PPhysicsTaperedCylinder", "PPhysicsMesh",
      "PPhysicsRigidBodyBase", "PPhysicsRigidBody", "PPhysicsModel", "PPhysicsWorld",
      "PSpriteCollection", "PSpriteAttributes", "PSubTextureInfo", "PTextureAtlasInfo", "PSpriteAnimationInfo",
      "PSpriteAnimationInfoInstance", "PEmitter", "PEmitterInstance", "PSpline", "PLocator",
      "PCloneHistoryBase", "PCloneHistory", "PMaterialSet", "PAttachableComponent", "PTimerComponent",
      "PSplineFollowerComponent", "PAnimator", "PAnimatorComponent", "PAnimatorEventData", "PWorldMatrixFlyController",
      "PCameraControllerComponent", "PAnimationNetworkInstance", "PAnimationStateMachineState",
      "PAnimationStateMachineStateClip", "PParticleFxInstance"};
  CHILD_CHECK(allRegistered(modules));
  // The lightmap module lists its two calculators.
  CHILD_CHECK(PLightmaps::findLightmapResolutionCalculator("Fixed") != nullptr);
  CHILD_CHECK(PLightmaps::findLightmapResolutionCalculator("TexelsPerUnit") != nullptr);
  for (const std::string& name : modules) {
    CHILD_CHECK(findClassByName(name.c_str()) != nullptr);
  }
  // Registered with their members, methods and bases.
  PClassDescriptor* body = GetGlobalNamespace().getClassDescriptor("PPhysicsRigidBody");
  PClassDescriptor* bodyBase = GetGlobalNamespace().getClassDescriptor("PPhysicsRigidBodyBase");
  CHILD_CHECK(body != nullptr && bodyBase != nullptr && body->isTypeOf(*bodyBase));
  PClassDescriptor* sprites = GetGlobalNamespace().getClassDescriptor("PSpriteAttributes");
  CHILD_CHECK(sprites != nullptr && sprites->findDataMember("m_alpha") != nullptr);
  // A class joins the list right after its parent (at the front without
  // one), so classes of one parent stand in the reverse of their
  // registration: the sprite module registers its PBase classes in this order.
  std::vector<std::string> listed;
  forEachClassOf(
      GetGlobalNamespace(),
      [](PClassDescriptor* cls, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(cls->m_name != nullptr ? cls->m_name : "");
      },
      &listed);
  const char* const spriteOrder[] = {"PSpriteCollection", "PSpriteAttributes", "PTextureAtlasInfo",
                                     "PSpriteAnimationInfo", "PSpriteAnimationInfoInstance"};
  size_t previous = listed.size();
  for (const char* name : spriteOrder) {
    const size_t at = static_cast<size_t>(std::find(listed.begin(), listed.end(), name) - listed.begin());
    CHILD_CHECK(at < previous);
    previous = at;
  }
  PClassDescriptor* subTexture = GetGlobalNamespace().getClassDescriptor("PSubTextureInfo");
  CHILD_CHECK(subTexture != nullptr && subTexture->findDataMember("m_textureSizeY") != nullptr);
  PClassDescriptor* locator = GetGlobalNamespace().getClassDescriptor("PLocator");
  CHILD_CHECK(locator != nullptr && locator->findDataMember("m_shapeTypes") != nullptr);

  // The state description classes are known by name but stand in no namespace.
  for (const char* name : {"CD3D11_RASTERIZER_DESC", "D3D11_DEPTH_STENCILOP_DESC", "CD3D11_DEPTH_STENCIL_DESC",
                           "D3D11_RENDER_TARGET_BLEND_DESC", "CD3D11_BLEND_DESC"}) {
    CHILD_CHECK(findClassByName(name) != nullptr);
    CHILD_CHECK(GetGlobalNamespace().getClassDescriptor(name) == nullptr);
  }

  // The concrete classes got default images from their constructors; the
  // device layers sit between the common texture fields and the loaded kinds.
  PClassDescriptor* perspective = GetGlobalNamespace().getClassDescriptor("PCameraPerspective");
  PClassDescriptor* projection = GetGlobalNamespace().getClassDescriptor("PCameraProjection");
  CHILD_CHECK(perspective != nullptr && projection != nullptr && perspective->hasFlags(kClassReady));
  CHILD_CHECK(projection != nullptr && projection->hasFlags(kClassAbstract));
  if (perspective != nullptr && perspective->m_defaultBuffer != nullptr) {
    const PClassDataMember* fov = perspective->findDataMember("m_FOV");
    const PClassDataMember* farPlane = perspective->findDataMember("m_farPlane");
    CHILD_CHECK(fov != nullptr && farPlane != nullptr);
    if (fov != nullptr && farPlane != nullptr) {
      float value = 0.0f;
      std::memcpy(&value, perspective->m_defaultBuffer + fov->m_offset, sizeof value);
      CHILD_CHECK(value > 0.785f && value < 0.786f);
    }
  }
  PClassDescriptor* texture2D = GetGlobalNamespace().getClassDescriptor("PTexture2D");
  PClassDescriptor* texture2DD3D11 = GetGlobalNamespace().getClassDescriptor("PTexture2DD3D11");
  CHILD_CHECK(texture2D != nullptr && texture2DD3D11 != nullptr && texture2D->isTypeOf(*texture2DD3D11));
  PClassDescriptor* dependencies = GetGlobalNamespace().getClassDescriptor("PClusterDependencyList");
  CHILD_CHECK(dependencies != nullptr && dependencies->findDataMember("m_dependencyList") != nullptr);
  terminateEngine();
}

TEST_F(EngineStartupTest, RegistersCoreAndRendererClasses) { RUN_IN_CHILD(registersCoreAndRendererClasses); }

void failingModuleStopsStartup() {
  RecordingModule before("Before");
  RecordingModule failing("Failing", kResultOutOfRange);
  RecordingModule after("After");
  PUtility* const modules[] = {&before, &failing, &after};
  setApplicationModules(modules, 3);
  // Left pending when the clock is never set up.
  Platform::Os::injectFault(Platform::Os::Fault::TimerPeriod, 1);

  CHILD_CHECK(initializeEngine() == kResultOutOfRange);
  CHILD_CHECK(!isEngineStarted());
  CHILD_CHECK((events() == std::vector<std::string>{"init Before", "init Failing"}));
  CHILD_CHECK(!Platform::Os::requestTimerPeriod(5));
  CHILD_CHECK(getThreadPoolBatchCapacitySetting() != 2048);
  // The modules before the failing one stay initialised.
  CHILD_CHECK(PSerialization::PUtilitySerialization::isReady());

  // A second attempt is refused without initialising anything again.
  CHILD_CHECK(initializeEngine() == kResultRefused);
  CHILD_CHECK(events().size() == 2);
  CHILD_CHECK(PHierarchy::octreeClassRegistrationCount() == 1);
  // Not started: termination does nothing.
  terminateEngine();
  CHILD_CHECK(events().size() == 2);
}

TEST_F(EngineStartupTest, FailingModuleStopsStartupAndRetryIsRefused) { RUN_IN_CHILD(failingModuleStopsStartup); }

void clockMissing() {
  Platform::Os::injectFault(Platform::Os::Fault::TimerPeriod, 1);
  Platform::Os::injectFault(Platform::Os::Fault::CounterFrequency, 1);
  CHILD_CHECK(initializeEngine() == kResultNotSupported);
  CHILD_CHECK(!isEngineStarted());
  CHILD_CHECK(getThreadPoolBatchCapacitySetting() != 2048);
  CHILD_CHECK(initializeEngine() == kResultRefused);
}

TEST_F(EngineStartupTest, MissingClockGives23) { RUN_IN_CHILD(clockMissing); }

void poolFailure() {
  PFramework::setWorkerCountSetting(2);
  Platform::Os::injectFault(Platform::Os::Fault::ThreadCreate, 1);
  CHILD_CHECK(initializeEngine() == kResultFailed);
  CHILD_CHECK(!isEngineStarted());
  // Numbering never ran.
  CHILD_CHECK(GetGlobalNamespace().m_state == 0);
  CHILD_CHECK(initializeEngine() == kResultRefused);
}

TEST_F(EngineStartupTest, PoolFailureIsReturnedAndRetryIsRefused) { RUN_IN_CHILD(poolFailure); }

// Start-up registers termination to run at exit: an application that returns
// without terminating still gets its modules terminated.
void exitWithoutTerminating() {
  static RecordingModule last("Last");
  static PUtility* const modules[] = {&last};
  setApplicationModules(modules, 1);
  CHILD_CHECK(initializeEngine() == kResultOk);
}

TEST_F(EngineStartupTest, TerminationRunsAtExit) {
  EXPECT_EXIT((exitWithoutTerminating(), finishChild()), ::testing::ExitedWithCode(0), "module Last terminated");
}

} // namespace
} // namespace Radad
