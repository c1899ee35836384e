// Radad::PUtility: one object per engine or game module, kept in one module
// list that engine start-up walks to initialise the modules and termination
// walks to shut them down.
//
// Modules do not link themselves during static initialisation (its order
// across translation units is unspecified here, and an unreferenced object of
// a static library is not linked at all): engine start-up links them from one
// explicit order table (see engine_startup.h).
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {

class PUtility {
public:
  static constexpr int32_t kDefaultPriority = 255;

  explicit PUtility(const char* name, int32_t priority = kDefaultPriority) : m_name(name), m_priority(priority) {}
  // Leaves the module list when still linked.
  virtual ~PUtility();
  PUtility(const PUtility&) = delete;
  PUtility& operator=(const PUtility&) = delete;

  // Prepares the module at engine start-up; a non-zero result stops start-up.
  virtual PResult initialize();
  // Shuts the module down at engine termination; the result is not looked at.
  virtual PResult terminate();

  // Inserts the module before the first listed module whose priority is not
  // lower than its own, so among equal priorities the one linked last stands
  // first. Nothing when it is linked already.
  void link();
  // Takes the module out of the list; nothing when it is not in it.
  void unlink();
  bool isLinked() const;

  // The head of the module list (null when empty).
  static PUtility* getModuleList();

  PUtility* m_next = nullptr;
  const char* m_name;
  int32_t m_priority;
};

} // namespace Radad
