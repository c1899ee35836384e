// The script class "PTimer": no data members, one static function "GetTime".
#include "engine/core/timer.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"
#include "engine/reflection/timer_class.h"
#include "engine/script/scripting.h"

namespace Radad {

namespace {

void registerTimer(PClassDescriptor& d) {
  static PFunctionCallerConcrete<decltype(&PTimer::GetTime)> caller(&PTimer::GetTime);
  static PClassCallable getTime;
  d.addFunction(getTime, "GetTime", &caller);
}

} // namespace

PClassDescriptor& timerClassDescriptor() {
  static PClassDescriptorConcrete<PTimer, PBase> descriptor("PTimer", registerTimer);
  return descriptor;
}

} // namespace Radad
