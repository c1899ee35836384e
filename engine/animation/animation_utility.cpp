// The animation module's object in the engine's module list: it registers the
// animation network instance the world update evaluates.
#include "engine/animation/animation_jobs.h"
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/reflection/class_descriptor.h"

namespace Radad::PAnimation {

namespace {

class PUtilityAnimation final : public PUtility {
public:
  PUtilityAnimation() : PUtility("Animation") {}
  PResult initialize() override {
    PAnimationNetworkInstance::staticClassDescriptor().registerClass();
    return kResultOk;
  }
};

} // namespace

PUtility& utilityAnimation() {
  static PUtilityAnimation utility;
  return utility;
}

} // namespace Radad::PAnimation
