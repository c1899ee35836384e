// The scripting module's object in the engine's module list: at start-up it
// registers the binder, value-wrapper and vector value classes and the script
// classes, fills the table of libraries "require" opens by name and installs
// the module finder; at termination it frees the library table.
#include <lua5.2/lua.hpp>

#include "engine/framework/modules.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/async_process.h"
#include "engine/script/script_caller.h"
#include "engine/script/value_wrapper.h"

namespace Radad::PScripting {

PResult PUtilityScripting::initialize() {
  Radad::registerBinderClasses();
  PScript::staticClassDescriptor().registerClass();
  PScheduler::staticClassDescriptor().registerClass();
  PScriptCallbackHandler::staticClassDescriptor().registerClass();
  registerScriptCallerClasses();
  registerAsyncProcessClasses();
  static const PScriptLibrary kLibraries[] = {{LUA_MATHLIBNAME, luaopen_math},
                                              {LUA_BITLIBNAME, luaopen_bit32},
                                              {LUA_STRLIBNAME, luaopen_string},
                                              {LUA_COLIBNAME, luaopen_coroutine}};
  for (const PScriptLibrary& library : kLibraries) {
    const PResult appended = appendScriptLibrary(library.m_name, library.m_open);
    if (appended != kResultOk) {
      return appended;
    }
  }
  setModuleFinder(findScriptBySourceName);
  return kResultOk;
}

PResult PUtilityScripting::terminate() {
  clearScriptLibraries();
  return kResultOk;
}

PUtility& utilityScripting() {
  static PUtilityScripting utility;
  return utility;
}

} // namespace Radad::PScripting
