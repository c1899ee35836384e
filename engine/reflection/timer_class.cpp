// The script class "PTimer": no data members, one static function "GetTime".
#include "engine/core/timer.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/timer_class.h"
#include "engine/script/scripting.h"

namespace Radad {

namespace {

// GetTime() -> seconds since engine start-up, as a single-precision number.
int32_t scriptGetTime(lua_State* state) {
  PScripting::pushScriptNumber(state, PTimer::GetTime());
  return 1;
}

void registerTimer(PClassDescriptor& d) {
  static PScriptFunctionCaller caller(scriptGetTime);
  static PClassCallable getTime;
  d.addFunction(getTime, "GetTime", &caller);
}

} // namespace

PClassDescriptor& timerClassDescriptor() {
  static PClassDescriptorConcrete<PTimer, PBase> descriptor("PTimer", registerTimer);
  return descriptor;
}

} // namespace Radad
