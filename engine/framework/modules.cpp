// The module objects of the engine's modules that have little or nothing to
// prepare at start-up or to release at termination yet (a plain PUtility of
// the module's name when there is nothing), and the accessors of the module
// objects that live with their modules elsewhere.
#include "engine/framework/modules.h"
#include "engine/text/bitmap_font.h"

#include "engine/cluster/cluster_loader.h"
#include "engine/framework/framework_reflection.h"
#include "engine/framework/framework_routines.h"
#include "engine/framework/utility.h"
#include "engine/animation/anim_state_machine.h"
#include "engine/animation/animation_jobs.h"
#include "engine/gameplay/animator_component.h"
#include "engine/gameplay/attachable_component.h"
#include "engine/gameplay/camera_controller_component.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/spline_follower.h"
#include "engine/gameplay/timer_component.h"
#include "engine/particle/particle_fx_instance.h"
#include "engine/scene/world_matrix_controller.h"
#include "engine/world_rendering/lightmap_calculator.h"
#include "engine/gameplay/scripted_component.h"
#include "engine/gameplay/spawner.h"
#include "engine/gameplay/trigger.h"
#include "engine/inputs/input_map.h"
#include "engine/inputs/input_semantics.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/hierarchy/hierarchy_utility.h"
#include "engine/cloning/clone_history.h"
#include "engine/gameplay/locator.h"
#include "engine/gameplay/particle_utilities.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/sprite.h"
#include "engine/physics/physics_objects.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/render/mesh.h"
#include "engine/renderer/render_state.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace Radad {

PUtility& utilityObjectModel() {
  static PUtility utility("ObjectModel");
  return utility;
}

namespace PAnimationStateMachine {
namespace {
// Registers the state base and the clip state (its "setSpeed").
class PUtilityAnimationStateMachine final : public PUtility {
public:
  PUtilityAnimationStateMachine() : PUtility("AnimationStateMachine") {}
  PResult initialize() override {
    PAnimationStateMachineState::staticClassDescriptor().registerClass();
    PAnimationStateMachineStateClip::staticClassDescriptor().registerClass();
    return kResultOk;
  }
};
} // namespace
PUtility& utilityAnimationStateMachine() {
  static PUtilityAnimationStateMachine utility;
  return utility;
}
} // namespace PAnimationStateMachine

namespace PAudio {
PUtility& utilityAudio() {
  static PUtility utility("Audio");
  return utility;
}
} // namespace PAudio

namespace PCharacter {
PUtility& utilityCharacter() {
  static PUtility utility("Character");
  return utility;
}
} // namespace PCharacter

namespace PDeveloperExtensions {
PUtility& utilityDeveloperExtensions() {
  static PUtility utility("DeveloperExtensions");
  return utility;
}
} // namespace PDeveloperExtensions

namespace PDynamicGeometry {
PUtility& utilityDynamicGeometry() {
  static PUtility utility("DynamicGeometry");
  return utility;
}
} // namespace PDynamicGeometry

// PEvent::utilityEvent is the event module's own (engine/events/event.cpp).

namespace PGame {
namespace {
// Registers the game configuration, which asset data can carry.
class PUtilityGame final : public PUtility {
public:
  PUtilityGame() : PUtility("Game") {}
  PResult initialize() override {
    registerGameConfigClass();
    return kResultOk;
  }
};
} // namespace
PUtility& utilityGame() {
  static PUtilityGame utility;
  return utility;
}
} // namespace PGame

namespace PGameplay {
namespace {
// Registers the gameplay classes in a fixed order (the first registration
// of a method name wins): the spawner, whose registration adds its static
// script functions, then the component base, the script-driven
// components and the trigger classes; then the spline and the locator with
// its shape kinds, and the classes the cloner copies through (the clone
// histories and the material set); then the components the world update
// steps: attachable, timer, spline follower, the animator with its component
// and event, and the camera controller after its fly controller.
class PUtilityGameplay final : public PUtility {
public:
  PUtilityGameplay() : PUtility("Gameplay") {}
  PResult initialize() override {
    PClassDescriptor* const classes[] = {
        &PSpawner::staticClassDescriptor(),
        &PComponent::staticClassDescriptor(),
        &PScriptableComponent::staticClassDescriptor(),
        &PScriptedComponent::staticClassDescriptor(),
        &PTriggerReceiverComponent::staticClassDescriptor(),
        &PTriggerReceiverTypeCallbackData::staticClassDescriptor(),
        &PQuarryComponent::staticClassDescriptor(),
        &PTrigger::staticClassDescriptor(),
        &PTriggerEventData::staticClassDescriptor(),
        &PSpline::staticClassDescriptor(),
        &PLocator::staticClassDescriptor(),
        &PCloning::PCloneHistoryBase::staticClassDescriptor(),
        &PCloning::PCloneHistory::staticClassDescriptor(),
        &PRendering::PMaterialSet::staticClassDescriptor(),
        &PAttachableComponent::staticClassDescriptor(),
        &PTimerComponent::staticClassDescriptor(),
        &PSplineFollowerComponent::staticClassDescriptor(),
        &PAnimator::staticClassDescriptor(),
        &PAnimatorComponent::staticClassDescriptor(),
        &PAnimatorEventData::staticClassDescriptor(),
        &PWorldMatrixFlyController::staticClassDescriptor(),
        &PCameraControllerComponent::staticClassDescriptor(),
    };
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    PTriggerType::staticDescriptor();
    PLocatorShapeType::staticDescriptor();
    return kResultOk;
  }
};
} // namespace
PUtility& utilityGameplay() {
  static PUtilityGameplay utility;
  return utility;
}
} // namespace PGameplay

namespace PGeometry {
PUtility& utilityGeometry() {
  static PUtility utility("Geometry");
  return utility;
}
} // namespace PGeometry

namespace PInputs {
namespace {
// Registers the input classes (sources, actions, maps), then the input
// vocabularies, building the channel semantic's type, which no lookup requests
// on its own before input maps load; then the framework's device classes (the
// motion-controller device and the vision trackers).
class PUtilityInputs final : public PUtility {
public:
  PUtilityInputs() : PUtility("Inputs") {}
  PResult initialize() override {
    registerInputClasses();
    registerInputSemantics();
    semanticDescriptor<PInputChannelSemantic>();
    PFramework::registerFrameworkDeviceClasses();
    return kResultOk;
  }
};
} // namespace
PUtility& utilityInputs() {
  static PUtilityInputs utility;
  return utility;
}
} // namespace PInputs

namespace PLOD {
PUtility& utilityLOD() {
  static PUtility utility("LOD");
  return utility;
}
} // namespace PLOD

namespace PLevelLoader {
PUtility& utilityLevelLoader() {
  static PUtility utility("LevelLoader");
  return utility;
}
} // namespace PLevelLoader

namespace PLightmaps {
namespace {

// A calculator giving every surface the same resolution.
class PFixedResolutionCalculator final : public PLightmapResolutionCalculator {
public:
  PFixedResolutionCalculator() : PLightmapResolutionCalculator("Fixed") {}
  uint32_t calculateResolution(float) const override { return m_resolution; }
  uint32_t m_resolution = 64;
};

// A calculator giving a surface texels in proportion to its size.
class PTexelsPerUnitCalculator final : public PLightmapResolutionCalculator {
public:
  PTexelsPerUnitCalculator() : PLightmapResolutionCalculator("TexelsPerUnit") {}
  uint32_t calculateResolution(float surfaceArea) const override {
    const float side = surfaceArea > 0.0f ? std::sqrt(surfaceArea) * m_texelsPerUnit : 0.0f;
    return side < 1.0f ? 1u : side > 4096.0f ? 4096u : static_cast<uint32_t>(side);
  }
  float m_texelsPerUnit = 16.0f;
};

// The lightmap module: registers its classes and lists its two calculators
// ("Fixed", then "TexelsPerUnit" at the head), each once by name.
class PUtilityLightmaps final : public PUtility {
public:
  PUtilityLightmaps() : PUtility("Lightmaps") {}
  PResult initialize() override {
    registerLightmapClasses();
    if (findLightmapResolutionCalculator(m_fixed.m_name) == nullptr) {
      m_fixed.link();
    }
    if (findLightmapResolutionCalculator(m_texelsPerUnit.m_name) == nullptr) {
      m_texelsPerUnit.link();
    }
    return kResultOk;
  }
  PResult terminate() override {
    m_fixed.unlink();
    m_texelsPerUnit.unlink();
    return kResultOk;
  }

private:
  PFixedResolutionCalculator m_fixed;
  PTexelsPerUnitCalculator m_texelsPerUnit;
};

} // namespace
PUtility& utilityLightmaps() {
  static PUtilityLightmaps utility;
  return utility;
}
} // namespace PLightmaps

namespace PNavigation {
PUtility& utilityNavigation() {
  static PUtility utility("Navigation");
  return utility;
}
} // namespace PNavigation

namespace POccluderGeometry {
PUtility& utilityOccluderGeometry() {
  static PUtilityOccluderGeometry utility;
  return utility;
}
} // namespace POccluderGeometry

namespace PPBR {
PUtility& utilityPBR() {
  static PUtility utility("PBR");
  return utility;
}
} // namespace PPBR

namespace PParticle {
namespace {
// Registers the emitter, the emitter instance and the placed effect.
class PUtilityParticle final : public PUtility {
public:
  PUtilityParticle() : PUtility("Particle") {}
  PResult initialize() override {
    PClassDescriptor* const classes[] = {
        &PEmitter::staticClassDescriptor(),
        &PEmitterInstance::staticClassDescriptor(),
        &PParticleFxInstance::staticClassDescriptor(),
    };
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    return kResultOk;
  }
};
} // namespace
PUtility& utilityParticle() {
  static PUtilityParticle utility;
  return utility;
}
} // namespace PParticle

namespace PPhysics {
namespace {
// Registers the physics classes, bases before the classes built on them:
// the material, the shape base and its eight kinds, the rigid-body base and
// the rigid body, the model and the world.
class PUtilityPhysics final : public PUtility {
public:
  PUtilityPhysics() : PUtility("Physics") {}
  PResult initialize() override {
    PClassDescriptor* const classes[] = {
        &PPhysicsMaterial::staticClassDescriptor(),
        &PPhysicsShape::staticClassDescriptor(),
        &PPhysicsBox::staticClassDescriptor(),
        &PPhysicsCapsule::staticClassDescriptor(),
        &PPhysicsCylinder::staticClassDescriptor(),
        &PPhysicsPlane::staticClassDescriptor(),
        &PPhysicsSphere::staticClassDescriptor(),
        &PPhysicsTaperedCapsule::staticClassDescriptor(),
        &PPhysicsTaperedCylinder::staticClassDescriptor(),
        &PPhysicsMesh::staticClassDescriptor(),
        &PPhysicsRigidBodyBase::staticClassDescriptor(),
        &PPhysicsRigidBody::staticClassDescriptor(),
        &PPhysicsModel::staticClassDescriptor(),
        &PPhysicsWorld::staticClassDescriptor(),
    };
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    return kResultOk;
  }
};
} // namespace
PUtility& utilityPhysics() {
  static PUtilityPhysics utility;
  return utility;
}
} // namespace PPhysics

namespace PPostProcessing {
PUtility& utilityPostProcessing() {
  static PUtility utility("PostProcessing");
  return utility;
}
} // namespace PPostProcessing

namespace PScene {
PUtility& utilityScene() {
  static PUtility utility("Scene");
  return utility;
}
} // namespace PScene

namespace PSprite {
namespace {

// Buffers in each ring of the quad: a new request writes the next one while
// the GPU may still read the last.
constexpr uint32_t kQuadRingSize = 3;
constexpr uint32_t kQuadVertexSize = 8;  // x, y as floats
constexpr uint32_t kQuadVertexCount = 4;
// Top left, bottom left, top right, bottom right of a unit square centred on
// the origin, in strip order.
constexpr float kQuadVertices[kQuadVertexCount][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
constexpr uint16_t kQuadIndices[4] = {0, 1, 2, 3};

// Registers the sprite classes in this order: the collection, the attribute
// record, the sub-texture record, the atlas, the animation info and the
// animated sprite. Owns the quad every sprite collection draws with, freed at
// terminate.
class PUtilitySprite final : public PUtility {
public:
  PUtilitySprite() : PUtility("Sprite") {}
  PResult initialize() override {
    PClassDescriptor* const classes[] = {
        &PSpriteCollection::staticClassDescriptor(),
        &PSpriteAttributes::staticClassDescriptor(),
        &PSubTextureInfo::staticClassDescriptor(),
        &PTextureAtlasInfo::staticClassDescriptor(),
        &PSpriteAnimationInfo::staticClassDescriptor(),
        &PSpriteAnimationInfoInstance::staticClassDescriptor(),
    };
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    return kResultOk;
  }
  PResult terminate() override {
    m_quadMesh.release();
    return kResultOk;
  }

  PGeometry::PMesh* quadMesh();

private:
  PGeometry::PMesh m_quadMesh;
};

// Maps the next buffer of a block's ring (making the buffers first).
template <typename Block>
uint8_t* mapNextQuadBuffer(Block& block, uint32_t* index) {
  uint8_t* mapped = nullptr;
  if (block.mapNext(&mapped) != kResultOk) {
    return nullptr;
  }
  *index = (block.m_ring.current() + 1) % block.m_ring.count();
  return mapped;
}

PGeometry::PMesh* PUtilitySprite::quadMesh() {
  if (m_quadMesh.resizeSegments(1) != kResultOk) {
    return nullptr;
  }
  PGeometry::PMeshSegment& segment = *m_quadMesh.segment(0);
  segment.m_primitiveType = PGeometry::kPrimitiveTriangleStrip;
  if (segment.m_vertexBlockCount != 1) {
    std::unique_ptr<PGeometry::PVertexDataBlock[]> blocks = PGeometry::constructDataBlockArray(1, 1);
    if (!blocks) {
      return nullptr;
    }
    segment.m_vertexBlocks = std::move(blocks);
    segment.m_vertexBlockCount = 1;
  }
  PGeometry::PVertexDataBlock& vertices = segment.m_vertexBlocks[0];
  PGeometry::PDataBlock& vertexBlock = vertices.m_block;
  if (vertices.resizeStreams(1) == kResultOk) {
    vertexBlock.m_elementSize = kQuadVertexSize;
    vertexBlock.m_elementCount = kQuadVertexCount;
  }
  const uint32_t vertexBytes = vertexBlock.m_elementSize * vertexBlock.m_elementCount;
  if (vertexBytes != vertexBlock.m_byteSize) {
    vertexBlock.unbind();
    vertexBlock.m_byteSize = vertexBytes;
  }
  vertexBlock.m_ringSize = kQuadRingSize;
  if (vertices.m_streamCount != 0) {
    vertices.m_streams[0] = {PGeometry::kDataTypeFloat2, 0, 1};
  }

  PGeometry::PIndexDataBlock& indexBlock = segment.m_indexData;
  indexBlock.m_indexCount = 4;
  indexBlock.m_indexType = PGeometry::PIndexDataBlock::kIndexType16;
  indexBlock.m_firstVertex = 0;
  indexBlock.m_lastVertex = kQuadVertexCount - 1;
  const uint32_t indexBytes = 4 * PGeometry::getDataTypeSize(PGeometry::PIndexDataBlock::kIndexType16);
  if (indexBytes != indexBlock.m_byteSize) {
    indexBlock.unbind();
    indexBlock.m_byteSize = indexBytes;
  }
  indexBlock.m_ringSize = kQuadRingSize;

  // Index block, then vertex block: each request writes the next buffer of
  // each ring. A block that cannot be mapped (no device) keeps what it had.
  uint32_t indexRing = 0;
  uint32_t vertexRing = 0;
  uint8_t* const indexData = mapNextQuadBuffer(indexBlock, &indexRing);
  uint8_t* const vertexData = mapNextQuadBuffer(vertexBlock, &vertexRing);
  if (vertexData != nullptr) {
    std::memcpy(vertexData, kQuadVertices, sizeof(kQuadVertices));
    vertexBlock.unmap(vertexRing);
  }
  if (indexData != nullptr) {
    std::memcpy(indexData, kQuadIndices, sizeof(kQuadIndices));
    PRendering::lockDeviceContext();
    indexBlock.unmap(indexRing);
    PRendering::unlockDeviceContext();
  }
  return &m_quadMesh;
}

PUtilitySprite& spriteModule() {
  static PUtilitySprite utility;
  return utility;
}

} // namespace
PUtility& utilitySprite() { return spriteModule(); }
PGeometry::PMesh* getSpriteQuadMesh() { return spriteModule().quadMesh(); }
} // namespace PSprite

namespace PStateMachine {
PUtility& utilityStateMachine() {
  static PUtility utility("StateMachine");
  return utility;
}
} // namespace PStateMachine

namespace PStatistics {
PUtility& utilityStatistics() {
  static PUtility utility("Statistics");
  return utility;
}
} // namespace PStatistics

namespace PTerrain {
PUtility& utilityTerrain() {
  static PUtility utility("Terrain");
  return utility;
}
} // namespace PTerrain

namespace PText {
PUtility& utilityText() {
  static PUtilityText utility;
  return utility;
}
} // namespace PText

namespace PHierarchy {
PUtility& utilityHierarchy() { return PUtilityHierarchy::instance(); }
} // namespace PHierarchy

namespace PSerialization {
PUtility& utilitySerialization() { return PUtilitySerialization::getUtility(); }
} // namespace PSerialization

} // namespace Radad
