// The super arts and finish arts battle modes of a character. When the local
// player's character runs them they also drive the game main's shared state
// (an event hold, the HUD, sounds, the closing action, the global finish-art
// state and the UI mode); the game main reads what they asked through
// battleModeGameEffects. The co-op variants for other members' characters
// (game/character/super_arts_cm.h) leave that state alone.
//
// Frame thread, inside the owning character's status steps.
#pragma once

#include <cstdint>

#include "game/character/status/chr_status_base.h"

class CChrBase;

// What the battle modes asked of the game main's shared state (counted).
struct BattleModeGameEffects {
  int32_t eventHoldsTaken = 0;
  int32_t eventHoldsReleased = 0;
  int32_t eventHoldChecks = 0;
  int32_t hudUpdates = 0;
  int32_t soundCues = 0;
  int32_t closingActions = 0;
  int32_t finishArtResets = 0;
  int32_t uiSwitches = 0;
  // The game main's super-art time has run out.
  bool superArtTimeUp = false;
};
// The game main's record (one per process; frame thread).
BattleModeGameEffects& battleModeGameEffects();
void resetBattleModeGameEffects();

// The info message posted when a super art ends.
constexpr int32_t kSuperArtsEndInfo = 1077;

class CSuperArts : public TChrStatusBase<CChrBase> {
public:
  static constexpr float kModeTime = 300.0f;
  static constexpr float kEffectTime = 30.0f;
  static constexpr int32_t kTeamMemberMax = 30;
  static constexpr int32_t kEventHoldKind = 5;
  ~CSuperArts() override = default;

  // End: clears the mode timer, ends the member effect, releases the event
  // hold, drives the HUD, sound and closing action, posts info message 1077.
  virtual void end(CChrBase& chr);
  // The mode has run out (the game main's super-art time).
  virtual bool isTimeUp(CChrBase& chr);
  // Starts the colour effect on the team members (restart ends the running
  // one first): for a player-controlled character only, on team members that
  // are player-controlled or the local player's character.
  virtual void startMemberEffect(CChrBase& chr, bool strong, bool restart);
  // Takes the game main's event hold for the mode timer; 1 when taken.
  virtual int32_t takeEventHold(CChrBase& chr);
  // Releases the event hold; 1 when one was held.
  virtual int32_t releaseEventHold(CChrBase& chr);
  // The per-frame check of the event hold.
  virtual void checkEventHold(CChrBase& chr);
  // Begin: requests the status; when accepted sets the mode timer, takes the
  // event hold and updates the HUD. 1 when accepted, else 0.
  virtual int32_t begin(CChrBase& chr);
  // Ends the colour effect on the team members when it runs.
  void endMemberEffect(CChrBase& chr);

  float modeTimer = 0.0f;
  float effectTimer = 0.0f;
  int32_t eventHoldId = -1;
  uint8_t memberEffect = 0;
  // The time limit of another member's super art (its co-op variant runs it).
  float remoteTimeLimit = 0.0f;

protected:
  // The colour effect on the team members member accepts (controller kind 7
  // never, members without a model never); sets the flag and the effect timer.
  void applyMemberEffect(CChrBase& chr, bool strong, bool restart, bool (*accept)(const CChrBase& member));
};

// The finish arts mode: the participants the hit path asks about, and its
// end. The game main's object is the global one; each other member's
// character holds a co-op variant of its own.
class CFinishArtsMode {
public:
  static constexpr int32_t kParticipantMax = 8;
  virtual ~CFinishArtsMode() = default;

  bool isActive() const { return m_active; }
  void setActive(bool active) { m_active = active; }
  // Adds a participant; false when the list is full.
  bool addParticipant(const CChrBase* chr);
  void clearParticipants() { m_count = 0; }
  // True when chr, or the character it is a part of, takes part.
  bool isParticipant(const CChrBase* chr) const;

  // End of the mode: releases the event hold and restores the character;
  // when resetsGlobalState answers true, also resets the global finish-art
  // state and switches the UI back.
  virtual void endMode(CChrBase& chr);
  // Whether ending the mode resets the global finish-art state and the UI.
  virtual bool resetsGlobalState() const { return true; }

private:
  const CChrBase* m_participants[kParticipantMax] = {};
  int32_t m_count = 0;
  bool m_active = false;
};
