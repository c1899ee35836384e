// The engine's module objects (one Radad::PUtility per module). Engine
// start-up links them into the module list in the order of its table.
#pragma once

namespace Radad {

class PUtility;

// The object model's module ("ObjectModel").
PUtility& utilityObjectModel();

namespace PAnimation { PUtility& utilityAnimation(); }
namespace PAnimationStateMachine { PUtility& utilityAnimationStateMachine(); }
namespace PAudio { PUtility& utilityAudio(); }
namespace PCharacter { PUtility& utilityCharacter(); }
namespace PDeveloperExtensions { PUtility& utilityDeveloperExtensions(); }
namespace PDynamicGeometry { PUtility& utilityDynamicGeometry(); }
namespace PEvent { PUtility& utilityEvent(); }
namespace PGame { PUtility& utilityGame(); }
namespace PGameplay { PUtility& utilityGameplay(); }
namespace PGeometry { PUtility& utilityGeometry(); }
namespace PHierarchy { PUtility& utilityHierarchy(); }
namespace PInputs { PUtility& utilityInputs(); }
namespace PLOD { PUtility& utilityLOD(); }
namespace PLevelLoader { PUtility& utilityLevelLoader(); }
namespace PLightmaps { PUtility& utilityLightmaps(); }
namespace PNavigation { PUtility& utilityNavigation(); }
namespace POccluderGeometry { PUtility& utilityOccluderGeometry(); }
namespace PPBR { PUtility& utilityPBR(); }
namespace PParticle { PUtility& utilityParticle(); }
namespace PPhysics { PUtility& utilityPhysics(); }
namespace PPostProcessing { PUtility& utilityPostProcessing(); }
namespace PRendering { PUtility& utilityRendering(); }
namespace PScene { PUtility& utilityScene(); }
namespace PScripting { PUtility& utilityScripting(); }
namespace PSerialization { PUtility& utilitySerialization(); }
namespace PSprite { PUtility& utilitySprite(); }
namespace PStateMachine { PUtility& utilityStateMachine(); }
namespace PStatistics { PUtility& utilityStatistics(); }
namespace PTerrain { PUtility& utilityTerrain(); }
namespace PText { PUtility& utilityText(); }

} // namespace Radad
