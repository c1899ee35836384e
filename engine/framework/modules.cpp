// The module objects of the engine's modules that have little or nothing to
// prepare at start-up or to release at termination yet, and
// the accessors of the module objects that live with their modules elsewhere.
#include "engine/framework/modules.h"

#include "engine/cluster/cluster_loader.h"
#include "engine/framework/utility.h"
#include "engine/gameplay/spawner.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/hierarchy/hierarchy_utility.h"

namespace Radad {

namespace {

class PUtilityObjectModel final : public PUtility {
public:
  PUtilityObjectModel() : PUtility("ObjectModel") {}
};

} // namespace

PUtility& utilityObjectModel() {
  static PUtilityObjectModel utility;
  return utility;
}

namespace PAnimationStateMachine {
namespace {
class PUtilityAnimationStateMachine final : public PUtility {
public:
  PUtilityAnimationStateMachine() : PUtility("AnimationStateMachine") {}
};
} // namespace
PUtility& utilityAnimationStateMachine() {
  static PUtilityAnimationStateMachine utility;
  return utility;
}
} // namespace PAnimationStateMachine

namespace PAudio {
namespace {
class PUtilityAudio final : public PUtility {
public:
  PUtilityAudio() : PUtility("Audio") {}
};
} // namespace
PUtility& utilityAudio() {
  static PUtilityAudio utility;
  return utility;
}
} // namespace PAudio

namespace PCharacter {
namespace {
class PUtilityCharacter final : public PUtility {
public:
  PUtilityCharacter() : PUtility("Character") {}
};
} // namespace
PUtility& utilityCharacter() {
  static PUtilityCharacter utility;
  return utility;
}
} // namespace PCharacter

namespace PDeveloperExtensions {
namespace {
class PUtilityDeveloperExtensions final : public PUtility {
public:
  PUtilityDeveloperExtensions() : PUtility("DeveloperExtensions") {}
};
} // namespace
PUtility& utilityDeveloperExtensions() {
  static PUtilityDeveloperExtensions utility;
  return utility;
}
} // namespace PDeveloperExtensions

namespace PDynamicGeometry {
namespace {
class PUtilityDynamicGeometry final : public PUtility {
public:
  PUtilityDynamicGeometry() : PUtility("DynamicGeometry") {}
};
} // namespace
PUtility& utilityDynamicGeometry() {
  static PUtilityDynamicGeometry utility;
  return utility;
}
} // namespace PDynamicGeometry

namespace PEvent {
namespace {
class PUtilityEvent final : public PUtility {
public:
  PUtilityEvent() : PUtility("Event") {}
};
} // namespace
PUtility& utilityEvent() {
  static PUtilityEvent utility;
  return utility;
}
} // namespace PEvent

namespace PGame {
namespace {
class PUtilityGame final : public PUtility {
public:
  PUtilityGame() : PUtility("Game") {}
};
} // namespace
PUtility& utilityGame() {
  static PUtilityGame utility;
  return utility;
}
} // namespace PGame

namespace PGameplay {
namespace {
// Registers the gameplay classes that exist so far: the spawner, whose
// registration adds its static script functions.
class PUtilityGameplay final : public PUtility {
public:
  PUtilityGameplay() : PUtility("Gameplay") {}
  PResult initialize() override {
    PSpawner::staticClassDescriptor().registerClass();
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
namespace {
class PUtilityGeometry final : public PUtility {
public:
  PUtilityGeometry() : PUtility("Geometry") {}
};
} // namespace
PUtility& utilityGeometry() {
  static PUtilityGeometry utility;
  return utility;
}
} // namespace PGeometry

namespace PInputs {
namespace {
class PUtilityInputs final : public PUtility {
public:
  PUtilityInputs() : PUtility("Inputs") {}
};
} // namespace
PUtility& utilityInputs() {
  static PUtilityInputs utility;
  return utility;
}
} // namespace PInputs

namespace PLOD {
namespace {
class PUtilityLOD final : public PUtility {
public:
  PUtilityLOD() : PUtility("LOD") {}
};
} // namespace
PUtility& utilityLOD() {
  static PUtilityLOD utility;
  return utility;
}
} // namespace PLOD

namespace PLevelLoader {
namespace {
class PUtilityLevelLoader final : public PUtility {
public:
  PUtilityLevelLoader() : PUtility("LevelLoader") {}
};
} // namespace
PUtility& utilityLevelLoader() {
  static PUtilityLevelLoader utility;
  return utility;
}
} // namespace PLevelLoader

namespace PLightmaps {
namespace {
class PUtilityLightmaps final : public PUtility {
public:
  PUtilityLightmaps() : PUtility("Lightmaps") {}
};
} // namespace
PUtility& utilityLightmaps() {
  static PUtilityLightmaps utility;
  return utility;
}
} // namespace PLightmaps

namespace PNavigation {
namespace {
class PUtilityNavigation final : public PUtility {
public:
  PUtilityNavigation() : PUtility("Navigation") {}
};
} // namespace
PUtility& utilityNavigation() {
  static PUtilityNavigation utility;
  return utility;
}
} // namespace PNavigation

namespace POccluderGeometry {
namespace {
class PUtilityOccluderGeometry final : public PUtility {
public:
  PUtilityOccluderGeometry() : PUtility("OccluderGeometry") {}
};
} // namespace
PUtility& utilityOccluderGeometry() {
  static PUtilityOccluderGeometry utility;
  return utility;
}
} // namespace POccluderGeometry

namespace PPBR {
namespace {
class PUtilityPBR final : public PUtility {
public:
  PUtilityPBR() : PUtility("PBR") {}
};
} // namespace
PUtility& utilityPBR() {
  static PUtilityPBR utility;
  return utility;
}
} // namespace PPBR

namespace PParticle {
namespace {
class PUtilityParticle final : public PUtility {
public:
  PUtilityParticle() : PUtility("Particle") {}
};
} // namespace
PUtility& utilityParticle() {
  static PUtilityParticle utility;
  return utility;
}
} // namespace PParticle

namespace PPostProcessing {
namespace {
class PUtilityPostProcessing final : public PUtility {
public:
  PUtilityPostProcessing() : PUtility("PostProcessing") {}
};
} // namespace
PUtility& utilityPostProcessing() {
  static PUtilityPostProcessing utility;
  return utility;
}
} // namespace PPostProcessing

namespace PScene {
namespace {
class PUtilityScene final : public PUtility {
public:
  PUtilityScene() : PUtility("Scene") {}
};
} // namespace
PUtility& utilityScene() {
  static PUtilityScene utility;
  return utility;
}
} // namespace PScene

namespace PSprite {
namespace {
class PUtilitySprite final : public PUtility {
public:
  PUtilitySprite() : PUtility("Sprite") {}
};
} // namespace
PUtility& utilitySprite() {
  static PUtilitySprite utility;
  return utility;
}
} // namespace PSprite

namespace PStateMachine {
namespace {
class PUtilityStateMachine final : public PUtility {
public:
  PUtilityStateMachine() : PUtility("StateMachine") {}
};
} // namespace
PUtility& utilityStateMachine() {
  static PUtilityStateMachine utility;
  return utility;
}
} // namespace PStateMachine

namespace PStatistics {
namespace {
class PUtilityStatistics final : public PUtility {
public:
  PUtilityStatistics() : PUtility("Statistics") {}
};
} // namespace
PUtility& utilityStatistics() {
  static PUtilityStatistics utility;
  return utility;
}
} // namespace PStatistics

namespace PTerrain {
namespace {
class PUtilityTerrain final : public PUtility {
public:
  PUtilityTerrain() : PUtility("Terrain") {}
};
} // namespace
PUtility& utilityTerrain() {
  static PUtilityTerrain utility;
  return utility;
}
} // namespace PTerrain

namespace PText {
namespace {
class PUtilityText final : public PUtility {
public:
  PUtilityText() : PUtility("Text") {}
};
} // namespace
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
