#include "engine/gameplay/scriptable_component.h"

#include <lua5.2/lua.hpp>

#include <cstring>

#include "engine/container/string_helpers.h"
#include "engine/core/tty.h"
#include "engine/gameplay/components.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/async_process.h"
#include "engine/script/scheduler.h"

namespace Radad::PGameplay {

PScriptableComponent::PScriptableComponent() { m_componentType = &staticClassDescriptor(); }

PScriptableComponent::PScriptableComponent(const PScriptableComponent& other) : PComponent(other) { *this = other; }

PScriptableComponent& PScriptableComponent::operator=(const PScriptableComponent& other) {
  if (this != &other) {
    PComponent::operator=(other);
    uintptr_t copy = 0;
    assignString(&copy, other.m_entryPoint.m_buffer);
    releaseString(&m_entryPoint.m_buffer);
    m_entryPoint.m_buffer = copy;
    m_script = other.m_script;
    m_scheduler = other.m_scheduler;
    m_privateState = other.m_privateState;
  }
  return *this;
}

PScriptableComponent::~PScriptableComponent() {
  m_script = nullptr;
  m_scheduler = nullptr;
  m_privateState = nullptr;
  releaseString(&m_entryPoint.m_buffer);
  m_entryPoint.m_buffer = 0;
}

PResult PScriptableComponent::start(PScripting::PScheduler* scheduler, PScripting::PScript* script, lua_State* state) {
  if (scheduler != nullptr) {
    m_scheduler = scheduler;
  }
  if (script != nullptr) {
    m_script = script;
  }
  if (state != nullptr) {
    m_privateState = state;
  }
  return kResultOk;
}

void PScriptableComponent::stop() {
  m_script = nullptr;
  m_scheduler = nullptr;
  m_privateState = nullptr;
}

PResult PScriptableComponent::setScheduler(PScripting::PScheduler* scheduler) {
  if (scheduler == nullptr) {
    return kResultNullArgument;
  }
  m_scheduler = scheduler;
  return kResultOk;
}

PResult PScriptableComponent::setScript(PScripting::PScript* script) {
  m_script = script;
  return kResultOk;
}

PResult PScriptableComponent::setScriptState(lua_State* state) {
  if (state == nullptr) {
    return kResultNullArgument;
  }
  m_privateState = state;
  return kResultOk;
}

PResult PScriptableComponent::setEntryPoint(const char* name) {
  if (name != nullptr && name[0] != '\0' && m_script != nullptr && m_script->findEntryPoint(name) < 0) {
    return kResultNotFound;
  }
  uintptr_t copy = 0;
  if (name != nullptr && name[0] != '\0') {
    copy = reinterpret_cast<uintptr_t>(duplicateMemory(name, std::strlen(name) + 1));
    if (copy == 0) {
      return kResultOutOfMemory;
    }
  }
  releaseString(&m_entryPoint.m_buffer);
  m_entryPoint.m_buffer = copy;
  return kResultOk;
}

void PScriptableComponent::reloadScript(PScripting::PScript* newScript) {
  if (newScript == nullptr) {
    return;
  }
  const char* newSource = newScript->m_sourceName.c_str();
  const char* currentSource = m_script != nullptr ? m_script->m_sourceName.c_str() : nullptr;
  // A component without a script yet names an empty current source.
  ttyPrintf(0, "PScriptableComponent::reloadScript %s (for %s)\n", newSource != nullptr ? newSource : "",
            currentSource != nullptr ? currentSource : "");
  lua_State* state = m_privateState;
  if (state == nullptr) {
    return;
  }
  bool handled = false;
  if (m_script != nullptr && findStringIndex(m_script->m_functionNames, "onReload") >= 0) {
    char module[256];
    PScripting::moduleNameFromPath(newSource != nullptr ? newSource : "", module, sizeof module);
    // Both strings live only during the call.
    PString source;
    source.m_buffer = newScript->m_sourceName.m_buffer;
    PString moduleName;
    moduleName.m_buffer = reinterpret_cast<uintptr_t>(duplicateMemory(module, std::strlen(module) + 1));
    lua_getglobal(state, "onReload");
    PScripting::pushRadadObject(state, ownerBase(), m_componentType);
    PScripting::pushRadadObject(state, &source, &stringClassDescriptor());
    PScripting::pushRadadObject(state, &moduleName, &stringClassDescriptor());
    const int code = lua_pcall(state, 3, 1, 0);
    if (code != LUA_OK) {
      const char* text = lua_tostring(state, -1);
      ttyPrintf(3, "execute: lua_pcall failed - error code: %d\n%s\n", code, text != nullptr ? text : "");
    } else {
      handled = lua_isboolean(state, -1) && lua_toboolean(state, -1) != 0;
    }
    lua_pop(state, 1);
    releaseString(&moduleName.m_buffer);
  }
  if (handled) {
    return;
  }
  stop();
  start(nullptr, nullptr, nullptr);
}

PScriptableComponent* PScriptableComponent::fromBase(void* base, const PClassDescriptor* cls) {
  if (base == nullptr || cls == nullptr || !cls->isTypeOf(staticClassDescriptor())) {
    return nullptr;
  }
  return static_cast<PScriptableComponent*>(static_cast<PComponent*>(static_cast<PBase*>(base)));
}

bool PScriptableComponent::resolveTarget(const PTypedObject& target, PScripting::PScript** script, lua_State** state) {
  PScriptableComponent* component = fromBase(target.m_base, target.m_class);
  if (component == nullptr) {
    return false;
  }
  *script = component->getScript();
  if (state != nullptr) {
    *state = component->getScriptState();
  }
  return true;
}

namespace {

void registerScriptable(PClassDescriptor& d) {
  using S = PScriptableComponent;
  static PClassDataMember entry(d, stringClassDescriptor(), "m_entryPoint", compiledMemberOffset(&S::m_entryPoint), 0);
  static PClassDataMember script(d, PScripting::PScript::staticClassDescriptor(), "m_script",
                                 compiledMemberOffset(&S::m_script), kMemberPointer);
}

} // namespace

PClassDescriptor& PScriptableComponent::staticClassDescriptor() {
  static PClassDescriptorAbstract<PScriptableComponent, PComponent> descriptor("PScriptableComponent",
                                                                              registerScriptable);
  // Handler targets that are scriptable components name their script.
  static const bool resolverInstalled = [] {
    PScripting::setScriptTargetResolver(&PScriptableComponent::resolveTarget);
    return true;
  }();
  (void)resolverInstalled;
  return descriptor;
}

} // namespace Radad::PGameplay
