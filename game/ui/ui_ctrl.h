// The game main's UI controller: seven UI modes and the field HUD, as far as
// the game main asks them. No mode has screens yet: each answers canLeave true
// and records what the game main told it, so the mode machine's teardown and
// stop requests can be followed.
#pragma once

#include <cstdint>

class CUiModeCtrl {
public:
  virtual ~CUiModeCtrl() = default;
  // Loads what the mode needs once the game data exist (the world set-up).
  virtual void prepare() { ++prepares; }
  // True when the mode may be left now (teardown waits for every mode).
  virtual bool canLeave() { return leaveAllowed; }
  // Drops the mode's state for the title.
  virtual void releaseState() { ++releases; }
  // The mode's step on the game main's back job (a worker, during the render step).
  virtual void updateBack() {}

  bool leaveAllowed = true;
  uint32_t prepares = 0;
  uint32_t releases = 0;
};

class CUiCtrl {
public:
  static constexpr int32_t kModeCount = 7;

  CUiCtrl();
  ~CUiCtrl();

  // Stops (on) or resumes the UI for a reason (1: the field is being left).
  void setStopReason(int32_t reason, bool on);
  // Resets the controller once the modes are prepared and marks it ready.
  void reset();

  CUiModeCtrl* modes[kModeCount] = {}; // owned; an entry may be null
  CUiModeCtrl* fieldHud = nullptr;     // the mode container's field HUD (owned)
  uint32_t stopReasons = 0;            // bit per reason
  int32_t lastStopReason = 0;
  uint8_t pendingBattle = 0;
  bool ready = false;
};

// Refreshes the player's status panel (the panel is not built yet: refreshes
// are counted). Any thread.
void refreshPlayerStatusPanel();
uint32_t playerStatusPanelRefreshes();
