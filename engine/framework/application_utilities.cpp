// The engine modules the application object prepares in its constructor.
#include "engine/framework/application.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"

namespace Radad::PFramework {

namespace {

using UtilityAccessor = PUtility& (*)();
constexpr UtilityAccessor kApplicationUtilities[10] = {
    &utilityObjectModel,
    &PGeometry::utilityGeometry,
    &PRendering::utilityRendering,
    &PSerialization::utilitySerialization,
    &PInputs::utilityInputs,
    &PGame::utilityGame,
    &PDeveloperExtensions::utilityDeveloperExtensions,
    &PPostProcessing::utilityPostProcessing,
    &PEvent::utilityEvent,
    &PStatistics::utilityStatistics,
};

} // namespace

void initializeApplicationUtilities() {
  for (UtilityAccessor accessor : kApplicationUtilities) {
    if (utilitiesDisabled) {
      break;
    }
    accessor().initialize();
  }
}

} // namespace Radad::PFramework
