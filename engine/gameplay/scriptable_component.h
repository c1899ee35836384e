// Radad::PGameplay::PScriptableComponent: the abstract base of components
// that run a script for their entity (scripted, timer and camera-controller
// components). It holds the script, the entry-point name, the scheduler that
// runs it and, for persistent scripts, the component's private script state,
// and answers the live replacement of its script (reloadScript). Owners start,
// stop and configure such components through the virtual operations below.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/scene/entity.h"
#include "engine/script/script.h"

struct lua_State;

namespace Radad::PScripting {
class PScheduler;
}

namespace Radad::PGameplay {

class alignas(16) PScriptableComponent : public PComponent {
public:
  PScriptableComponent();
  // A copy duplicates the entry point and shares script, scheduler and state;
  // the component links stay as they are.
  PScriptableComponent(const PScriptableComponent& other);
  PScriptableComponent& operator=(const PScriptableComponent& other);
  // Forgets script, scheduler and state, frees the entry point, leaves the entity.
  virtual ~PScriptableComponent();

  // Stores each argument that is not null: 0. Derived components register
  // their script runs here.
  virtual PResult start(PScripting::PScheduler* scheduler, PScripting::PScript* script, lua_State* state);
  // Forgets script, scheduler and state (the entry point stays).
  virtual void stop();
  // 1 for null, else stores it: 0.
  virtual PResult setScheduler(PScripting::PScheduler* scheduler);
  virtual PScripting::PScheduler* getScheduler() const { return m_scheduler; }
  // Stores the script (null allowed): 0.
  virtual PResult setScript(PScripting::PScript* script);
  virtual PScripting::PScript* getScript() const { return m_script; }
  // 1 for null, else stores it: 0.
  virtual PResult setScriptState(lua_State* state);
  virtual lua_State* getScriptState() const { return m_privateState; }
  // 19 when a script is set and the non-empty name is none of its
  // functions (the old name stays); else copies it (13 when that fails); a
  // null name clears it.
  virtual PResult setEntryPoint(const char* name);
  virtual const PString& getEntryPoint() const { return m_entryPoint; }
  // Whether the component runs; each derived component answers.
  virtual bool getIsRunning() const = 0;
  // The asset holding the script was replaced by newScript: the script's
  // "onReload" handles it in the private state, or the component restarts.
  virtual void reloadScript(PScripting::PScript* newScript);

  // The script and private state of a handler target that is a scriptable
  // component (installed with the script runtime's target resolver).
  static bool resolveTarget(const PTypedObject& target, PScripting::PScript** script, lua_State** state);
  // The component at a PBase address of a scriptable component class, or null.
  static PScriptableComponent* fromBase(void* base, const PClassDescriptor* cls);

  static PClassDescriptor& staticClassDescriptor();

  PString m_entryPoint;
  PScripting::PScript* m_script = nullptr;

protected:
  PBase* ownerBase() { return static_cast<PBase*>(static_cast<PComponent*>(this)); }

  PScripting::PScheduler* m_scheduler = nullptr;
  lua_State* m_privateState = nullptr;
};
static_assert(sizeof(PScriptableComponent) == 64 && alignof(PScriptableComponent) == 16);

} // namespace Radad::PGameplay
