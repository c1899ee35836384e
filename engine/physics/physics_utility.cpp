// The physics module's object in the engine's module list; the module has
// nothing to prepare at start-up or to release at termination yet.
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"

namespace Radad::PPhysics {

namespace {

class PUtilityPhysics final : public PUtility {
public:
  PUtilityPhysics() : PUtility("Physics") {}
};

} // namespace

PUtility& utilityPhysics() {
  static PUtilityPhysics utility;
  return utility;
}

} // namespace Radad::PPhysics
