// The scripting module's object in the engine's module list: at start-up it
// registers the binder, value-wrapper and vector value classes, so they are
// made ready and numbered with the rest; nothing to release at termination.
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/script/value_wrapper.h"

namespace Radad::PScripting {

namespace {

class PUtilityScripting final : public PUtility {
public:
  PUtilityScripting() : PUtility("Scripting") {}
  PResult initialize() override {
    Radad::registerBinderClasses();
    return kResultOk;
  }
};

} // namespace

PUtility& utilityScripting() {
  static PUtilityScripting utility;
  return utility;
}

} // namespace Radad::PScripting
