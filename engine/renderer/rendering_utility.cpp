// The rendering module's object in the engine's module list; the module has
// nothing to prepare at start-up or to release at termination yet.
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"

namespace Radad::PRendering {

namespace {

class PUtilityRendering final : public PUtility {
public:
  PUtilityRendering() : PUtility("Rendering") {}
};

} // namespace

PUtility& utilityRendering() {
  static PUtilityRendering utility;
  return utility;
}

} // namespace Radad::PRendering
