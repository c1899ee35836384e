// Radad::PGameplay::PScriptedComponent: the scriptable component that runs a
// script for its entity on its own. Once started with a scheduler and a
// script it schedules m_entryPoint every m_executionInterval frames, queues
// m_onLoadEntryPoint once on loading, runs m_onUnloadEntryPoint at once on
// unloading, and can be suspended and resumed from scripts. The scheduler does
// the runs; this component decides what is scheduled, in which state, and when
// it is taken off again. Every scheduler call names the component (its PBase
// part, class m_componentType) as the owner. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gameplay/scriptable_component.h"
#include "engine/reflection/builtin_types.h"

namespace Radad::PGameplay {

class PScriptedComponent : public PScriptableComponent {
public:
  PScriptedComponent();
  // A value copy duplicates the names and copies the settings and flags, but
  // never takes over a private state the other created: the copy does not own
  // it (m_ownsContext false), so only one component ever closes it.
  PScriptedComponent(const PScriptedComponent& other);
  PScriptedComponent& operator=(const PScriptedComponent& other);
  // unloadScript, then forgets script, scheduler and state and frees the names.
  ~PScriptedComponent() override;

  // Stores each argument that is not null, then loadScript(state).
  PResult start(PScripting::PScheduler* scheduler, PScripting::PScript* script, lua_State* state) override;
  // unloadScript, then forgets script, scheduler and state.
  void stop() override;
  // Stores the script; names of the component that equal the old script's
  // defaults are cleared when the script changes. Loads nothing: 0.
  PResult setScript(PScripting::PScript* script) override;
  bool getIsRunning() const override { return m_isRunning; }

  // Chooses the private state (given, created for a persistent script, or
  // none), adds the periodic entry, queues the on-load function and applies
  // m_suspendOnInitialization. 7 without scheduler or script, when a
  // persistent script's state cannot be made, or when m_entryPoint names no
  // function; the scheduler's code when it refuses; 0 when running.
  PResult loadScript(lua_State* state);
  // Runs the on-unload function, removes the periodic entry and closes an own
  // state: the scheduler's code, or 0 (also without scheduler or script).
  PResult unloadScript();
  // Stops the periodic entry without removing it (interval 0): 7 when not
  // running or without scheduler or script; else the scheduler's code.
  PResult suspendScript();
  // Restores m_executionInterval: 7 when running or without scheduler or
  // script; else the scheduler's code.
  PResult resumeScript();
  // True with a private state, else the script's m_isPersistent (false without script).
  bool getIsPersistent() const;

  bool ownsContext() const { return m_ownsContext; }

  static PClassDescriptor& staticClassDescriptor();

  PString m_onLoadEntryPoint;
  PString m_onUnloadEntryPoint;
  PUInt32 m_executionInterval = 1;
  bool m_isRunning = false;
  bool m_ownsContext = false;
  bool m_suspendOnInitialization = false;

private:
  // Whether the name is non-empty and one of the script's functions.
  bool namesFunction(const PString& name) const;
};

} // namespace Radad::PGameplay
