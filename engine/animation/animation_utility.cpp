// The animation module's object in the engine's module list; the module has
// nothing to prepare at start-up or to release at termination yet.
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"

namespace Radad::PAnimation {

PUtility& utilityAnimation() {
  static PUtility utility("Animation");
  return utility;
}

} // namespace Radad::PAnimation
