#include "engine/framework/engine_startup.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_dependency_list.h"
#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "engine/framework/modules.h"
#include "engine/framework/typed_object_class.h"
#include "engine/framework/typed_base.h"
#include "engine/framework/utility.h"
#include "engine/job/thread_pool.h"
#include "engine/math/random_generator.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/registry.h"
#include "engine/render/gpu/d3d11_classes.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/scene/camera.h"
#include "engine/scene/components.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_matrix.h"
#include "engine/scene/world_matrix_controller.h"
#include "engine/world/world.h"

namespace Radad {

const char* const kEngineModuleOrder[kEngineModuleCount] = {
    "ObjectModel", "Animation",    "AnimationStateMachine", "Audio",          "Character",      "DeveloperExtensions",
    "DynamicGeometry", "Event",    "Game",                  "Gameplay",       "Geometry",       "Hierarchy",
    "Inputs",      "LOD",          "LevelLoader",           "Lightmaps",      "Navigation",     "OccluderGeometry",
    "PBR",         "Particle",     "Physics",               "PostProcessing", "Rendering",      "Scene",
    "Scripting",   "Serialization", "Sprite",               "StateMachine",   "Statistics",     "Terrain",
    "Text"};

namespace {

using ModuleAccessor = PUtility& (*)();

// The module objects in the order of kEngineModuleOrder. Every module uses the
// same priority, where the list puts the module linked last first: the order
// is fixed here rather than left to link or initialisation order.
constexpr ModuleAccessor kEngineModules[kEngineModuleCount] = {
    utilityObjectModel,
    PAnimation::utilityAnimation,
    PAnimationStateMachine::utilityAnimationStateMachine,
    PAudio::utilityAudio,
    PCharacter::utilityCharacter,
    PDeveloperExtensions::utilityDeveloperExtensions,
    PDynamicGeometry::utilityDynamicGeometry,
    PEvent::utilityEvent,
    PGame::utilityGame,
    PGameplay::utilityGameplay,
    PGeometry::utilityGeometry,
    PHierarchy::utilityHierarchy,
    PInputs::utilityInputs,
    PLOD::utilityLOD,
    PLevelLoader::utilityLevelLoader,
    PLightmaps::utilityLightmaps,
    PNavigation::utilityNavigation,
    POccluderGeometry::utilityOccluderGeometry,
    PPBR::utilityPBR,
    PParticle::utilityParticle,
    PPhysics::utilityPhysics,
    PPostProcessing::utilityPostProcessing,
    PRendering::utilityRendering,
    PScene::utilityScene,
    PScripting::utilityScripting,
    PSerialization::utilitySerialization,
    PSprite::utilitySprite,
    PStateMachine::utilityStateMachine,
    PStatistics::utilityStatistics,
    PTerrain::utilityTerrain,
    PText::utilityText,
};

using ClassAccessor = PClassDescriptor& (*)();

// The object model's core classes, registered before the modules initialise,
// in this order; the last, PWorldMatrixController, has no members, so its
// registration only enters it into the class lookup and its namespace.
constexpr ClassAccessor kCoreClasses[] = {
    PTypedBase::staticClassDescriptor,
    PCluster::staticClassDescriptor,
    PWorld::staticClassDescriptor,
    PEntity::staticClassDescriptor,
    PComponent::staticClassDescriptor,
    PWorldMatrix::staticClassDescriptor,
    PCamera::staticClassDescriptor,
    PCameraProjection::staticClassDescriptor,
    PCameraPerspective::staticClassDescriptor,
    PCameraOrthographic::staticClassDescriptor,
    stringClassDescriptor,
    PAssetReference::staticClassDescriptor,
    PAssetReferenceImport::staticClassDescriptor,
    typedObjectClassDescriptor,
    PClusterDependencyList::staticClassDescriptor,
    PInstancesComponent::staticClassDescriptor,
    PNameComponent::staticClassDescriptor,
    PRandom::PRandomGenerator::staticClassDescriptor,
    PWorldMatrixController::staticClassDescriptor,
};

// The renderer's device-layer classes, registered after the modules
// initialise, in this order. The five state description classes enter the
// class lookup only.
constexpr ClassAccessor kRendererClasses[] = {
    PRendering::PShaderPassStateD3D11::staticClassDescriptor,
    PRendering::PShaderPassD3D11::staticClassDescriptor,
    PRendering::PStreamInputDescD3D11::staticClassDescriptor,
    PRendering::PStreamInputLayoutD3D11::staticClassDescriptor,
    PRendering::PShaderProgramD3D11::staticClassDescriptor,
    PRendering::PShaderVertexProgramD3D11::staticClassDescriptor,
    PRendering::PShaderFragmentProgramD3D11::staticClassDescriptor,
    PRendering::PShaderGeometryProgramD3D11::staticClassDescriptor,
    PRendering::PShaderComputeProgramD3D11::staticClassDescriptor,
    PRendering::PShaderHullProgramD3D11::staticClassDescriptor,
    PRendering::PShaderDomainProgramD3D11::staticClassDescriptor,
    PDataBlockD3D11::staticClassDescriptor,
    PGeometry::PDataBlockBufferD3D11::staticClassDescriptor,
    PIndexDataBlockD3D11::staticClassDescriptor,
    PGeometry::PIndexDataBlockBufferD3D11::staticClassDescriptor,
    PMeshSegmentD3D11::staticClassDescriptor,
    PRendering::PSamplerStateD3D11::staticClassDescriptor,
    PRendering::PTexture2DD3D11::staticClassDescriptor,
    PRendering::PTexture2DArrayD3D11::staticClassDescriptor,
    PRendering::PTexture3DD3D11::staticClassDescriptor,
    PRendering::PTextureCubeMapD3D11::staticClassDescriptor,
    PRendering::PTextureCubeMapArrayD3D11::staticClassDescriptor,
    PRendering::PStructuredBufferD3D11::staticClassDescriptor,
    PRendering::PIndirectArgsBufferD3D11::staticClassDescriptor,
    PRendering::PConstantBufferD3D11::staticClassDescriptor,
    PRendering::rasterizerDescDescriptor,
    PRendering::depthStencilOpDescDescriptor,
    PRendering::depthStencilDescDescriptor,
    PRendering::renderTargetBlendDescDescriptor,
    PRendering::blendDescDescriptor,
    PRendering::PRenderTargetD3D11::staticClassDescriptor,
};

// The thread pool settings of the engine.
constexpr uint32_t kPoolScratchPerWorker = 0x40000;
constexpr uint32_t kPoolWorkerStack = 0x60000;
constexpr uint32_t kPoolBatchCapacity = 2048;

bool g_started = false;
bool g_startupFailed = false;
bool g_modulesLinked = false;
bool g_exitHandlerRegistered = false;
PUtility* const* g_applicationModules = nullptr;
uint32_t g_applicationModuleCount = 0;

// Whether the engine's modules stand in the list in the order of the table
// (other modules may stand between or behind them).
[[maybe_unused]] bool engineModulesInOrder() {
  uint32_t next = 0;
  for (const PUtility* module = PUtility::getModuleList(); module != nullptr; module = module->m_next) {
    if (next < kEngineModuleCount && module == &kEngineModules[next]()) {
      if (std::strcmp(module->m_name, kEngineModuleOrder[next]) != 0) {
        return false;
      }
      ++next;
    }
  }
  return next == kEngineModuleCount;
}

// Links the application's modules, then the engine's, each set from its last
// entry to its first: with equal priorities the module linked last stands
// first, so the list reads engine modules, then application modules, both in
// their given order.
void linkModules() {
  if (g_modulesLinked) {
    return;
  }
  g_modulesLinked = true;
  for (uint32_t i = g_applicationModuleCount; i-- > 0;) {
    if (g_applicationModules[i] != nullptr) {
      g_applicationModules[i]->link();
    }
  }
  for (uint32_t i = kEngineModuleCount; i-- > 0;) {
    kEngineModules[i]().link();
  }
  assert(engineModulesInOrder());
}

void exitHandler() { terminateEngine(); }

void collectClass(PClassDescriptor* cls, void* context) {
  static_cast<std::vector<PClassDescriptor*>*>(context)->push_back(cls);
}

PResult runStartup() {
  // The asset-reference registry's locks: made here at the latest (22 means
  // someone made them already).
  const PResult locks = PAssetReference::createRegistryLocks();
  if (locks != kResultOk && locks != kResultAlreadyCreated) {
    return locks;
  }

  PClassDescriptor& root = PBase::staticClassDescriptor();
  root.setFlags(kClassBaseRoot);
  root.registerClass();

  for (ClassAccessor accessor : kCoreClasses) {
    accessor().registerClass();
  }

  linkModules();
  for (PUtility* module = PUtility::getModuleList(); module != nullptr; module = module->m_next) {
    const PResult result = module->initialize();
    if (result != kResultOk) {
      ttyPrintf(1, "Engine module '%s' failed to initialize (%u)\n", module->m_name != nullptr ? module->m_name : "",
                result);
      return result;
    }
  }

  for (ClassAccessor accessor : kRendererClasses) {
    accessor().registerClass();
  }
  // The rest of the resource classes clusters name (textures, samplers,
  // effects); registering a class twice changes nothing.
  PRendering::registerGpuResourceClasses();

  if (PTimer::setupClock() != kResultOk) {
    return kResultNotSupported;
  }

  setThreadPoolScratchSizeSetting(kPoolScratchPerWorker);
  setThreadPoolStackSizeSetting(kPoolWorkerStack);
  setThreadPoolBatchCapacitySetting(kPoolBatchCapacity);
  const PResult poolResult = PThreadPool::getDefaultThreadPool()->initialize();
  if (poolResult != kResultOk) {
    return poolResult;
  }

  // The built-in types, every class of the global namespace made ready (each
  // non-abstract class constructed in its image buffers) and the numbering.
  const PResult registryResult = initializeClassRegistry();
  if (registryResult != kResultOk) {
    return registryResult;
  }

  if (!g_exitHandlerRegistered) {
    g_exitHandlerRegistered = std::atexit(exitHandler) == 0;
  }
  return kResultOk;
}

} // namespace

void setApplicationModules(PUtility* const* modules, uint32_t count) {
  if (g_modulesLinked) {
    return;
  }
  g_applicationModules = modules;
  g_applicationModuleCount = modules != nullptr ? count : 0;
}

PResult initializeEngine() {
  if (g_started) {
    return kResultOk;
  }
  // A failed start-up leaves its earlier steps in place: running them again
  // would initialise the modules and the pool a second time.
  if (g_startupFailed) {
    ttyPrintf(1, "Engine start-up failed before and is not run again\n");
    return kResultRefused;
  }
  const PResult result = runStartup();
  if (result != kResultOk) {
    g_startupFailed = true;
    return result;
  }
  g_started = true;
  return kResultOk;
}

void terminateEngine() {
  if (!g_started) {
    return;
  }
  // The modules terminate from the head of the list, in start-up order; their
  // results are not looked at.
  for (PUtility* module = PUtility::getModuleList(); module != nullptr; module = module->m_next) {
    module->terminate();
  }
  PTimer::shutdownClock();
  PThreadPool::getDefaultThreadPool()->terminate();

  PNamespace& global = GetGlobalNamespace();
  std::vector<PClassDescriptor*> classes;
  forEachClassOf(global, collectClass, &classes);
  for (PClassDescriptor* cls : classes) {
    removeFromNamespace(cls);
    cls->clearFlags(kClassRegistered);
  }
  global.m_state = 0;
  PAssetReference::closeRegistryLocks();
  g_started = false;
}

bool isEngineStarted() { return g_started; }

} // namespace Radad
