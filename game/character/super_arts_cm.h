// The super arts and finish arts modes of another co-op member's character
// (CChrObaseCm) on this machine: the mode runs on the character itself and
// its team members, and leaves the game main's shared state (event hold, HUD,
// sounds, the global finish-art state and the UI mode) as it is. The member's
// own machine ends its super art; here it also ends on its own once the
// remote time limit (one minute) has run out.
#pragma once

#include <cstdint>

#include "game/battle/super_arts.h"

class CSuperArtsCm final : public CSuperArts {
public:
  static constexpr float kRemoteTimeLimit = 3600.0f;

  // Clears both timers, ends the member effect and posts info message 1077
  // with its second output forced on.
  void end(CChrBase& chr) override;
  // Counts the remote time limit down by the frame step (a negative step
  // leaves it); true once below 0.0001 (stored as 0).
  bool isTimeUp(CChrBase& chr) override;
  // The colour effect for any character, on every team member not chained
  // (controller kind 7).
  void startMemberEffect(CChrBase& chr, bool strong, bool restart) override;
  int32_t takeEventHold(CChrBase& /*chr*/) override { return 0; }
  int32_t releaseEventHold(CChrBase& /*chr*/) override { return 0; }
  void checkEventHold(CChrBase& /*chr*/) override {}
  // Requests the status; when accepted sets the mode timer and the remote
  // time limit. 1 when accepted, else 0.
  int32_t begin(CChrBase& chr) override;
};

class CFinishArtsModeCm final : public CFinishArtsMode {
public:
  // The base end, then the character's target is cleared.
  void endMode(CChrBase& chr) override;
  // Another member's finish art never resets the global state or the UI.
  bool resetsGlobalState() const override { return false; }
};
