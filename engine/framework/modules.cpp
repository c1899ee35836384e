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
#include "engine/gameplay/components.h"
#include "engine/gameplay/scripted_component.h"
#include "engine/gameplay/spawner.h"
#include "engine/gameplay/trigger.h"
#include "engine/inputs/input_map.h"
#include "engine/inputs/input_semantics.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/hierarchy/hierarchy_utility.h"

namespace Radad {

PUtility& utilityObjectModel() {
  static PUtility utility("ObjectModel");
  return utility;
}

namespace PAnimationStateMachine {
PUtility& utilityAnimationStateMachine() {
  static PUtility utility("AnimationStateMachine");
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
// components and the trigger classes.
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
    };
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    PTriggerType::staticDescriptor();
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
PUtility& utilityLightmaps() {
  static PUtility utility("Lightmaps");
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
PUtility& utilityParticle() {
  static PUtility utility("Particle");
  return utility;
}
} // namespace PParticle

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
PUtility& utilitySprite() {
  static PUtility utility("Sprite");
  return utility;
}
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
