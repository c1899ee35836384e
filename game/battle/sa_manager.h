// The world's skill-action plays: 128 play slots found by play id. A play
// steps one frame at a time from its owner's late update; what a step does
// (the play's actions and their windows) comes with the skill plays
// themselves, so a play here counts its steps and frames and carries the
// fields the characters read and write while it runs.
//
// The manager knows the skill actions it can play by (action id, value): each
// known action gives a non-zero answer, its three frame windows and its play
// data; startPlay copies them into the new play.
//
// Threads: any character's phase job looks plays up; findPlayIndex,
// getPlay, getPlayById, knows, startPlay and stopPlay take the manager's lock
// ("SaManager"). A play is stepped and written only by its owner's job.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "game/battle/util_handle.h"

struct SKILL_DATA;

// A frame window of a play: from start to end (frames); an end of 0 leaves
// the window open.
struct CSaPlayWindow {
  float start = 0.0f;
  float end = 0.0f;
};

// The play data: a kind byte and entries with a 16-bit id. Kinds 2, 12 and
// 13 ask the play's step check for each entry used.
struct CSaPlayData {
  static constexpr int32_t kMaxEntries = 16;
  uint8_t kind = 0;
  int32_t count = 0;
  uint16_t ids[kMaxEntries] = {};
};

// A linked entry handed to a play: a skill to use later, marked for automatic
// use, with its two marker bytes and its time.
struct CSaLinkedEntry {
  uint16_t skillId = 0;
  uint8_t autoUse = 0;
  uint8_t markers[2] = {};
  float time = 0.0f;
};

// A branch entry of a play's current action: the event code that raises it,
// the skill it branches to, the follow-up skill with the window that admits
// it (kind 0 none, 1-4; two window flags, two bounds in frames) and its mark.
struct CSaBranchEntry {
  int32_t triggerCode = 0;
  uint16_t skillId = 0;
  uint16_t followUpSkillId = 0;
  uint8_t windowKind = 0;
  uint8_t windowFlags[2] = {0, 0};
  uint16_t bounds[2] = {0, 0};
  uint8_t raised = 0;
};

class CSaPlay {
public:
  static constexpr int32_t kWindows = 3;
  static constexpr int32_t kLinkedMax = 10;
  static constexpr uint32_t kEndFlagEnded = 1u << 2;
  // The steps at which the play offers its next skill.
  static constexpr int32_t kOfferStepA = 55, kOfferStepB = 75;

  // One frame of the play.
  void step() {
    ++steps;
    frame += 1.0f;
  }
  // The current frame lies inside window n (0..2): from the window's start
  // times startScale on, up to its end (an end of 0 is open). False for
  // another n.
  bool isInWindow(int32_t n, float startScale) const;
  // The play has reached one of its offer steps.
  bool isAtOfferStep() const { return steps == kOfferStepA || steps == kOfferStepB; }
  // The skill the play chooses to offer: the first entry of its play data
  // while it has a skill record; 0 otherwise.
  uint16_t chooseNextSkill() const;
  // The step check of play data kinds 2, 12 and 13: the entry names a known skill.
  static bool checkStepSkill(uint16_t skillId);
  // The play has ended (end flag bit 2).
  bool hasEnded() const { return (endFlags & kEndFlagEnded) != 0; }
  // Stores value into the value word unless its lock byte is set.
  void setValueWord(uint16_t value) {
    if (valueLock == 0)
      valueWord = value;
  }
  // Appends a linked entry (false when the play holds 10 already).
  bool addLinkedEntry(const CSaLinkedEntry& entry);
  // Marks every branch entry of the current action whose trigger code is
  // code, and the code's bit (codes 0-63) in the raised-event mask.
  void raiseEvent(int32_t code);
  // The skill of the first branch entry for code; 0 when none.
  uint16_t findBranchSkill(int32_t code) const;
  // The window test of a follow-up: kind 1 the play's flag bit 1; kind 2 the
  // frame within the bounds (an upper bound of 0 is open) and flag bit 0;
  // kind 3 the frame within the bounds; kind 4 the frame at least the upper
  // bound; false for any other kind.
  bool testWindow(int32_t kind, uint16_t lower, uint16_t upper) const;

  uint32_t id = 0;
  int32_t steps = 0;
  float frame = 0.0f;
  uint8_t alive = 0;
  uint16_t actionId = 0;
  int32_t value = 0;
  const SKILL_DATA* skill = nullptr;
  ChrHandle owner;
  ChrHandle target;
  // The skill the owner asked to play and the skill the play offers next.
  uint16_t requestedSkillId = 0;
  uint16_t offeredSkillId = 0;
  int32_t offeredValue = 0;
  uint8_t marker = 0;
  uint32_t endFlags = 0;
  // One bit per step index 0..31 already used.
  uint32_t usedStepMask = 0;
  uint8_t accepted = 0;
  uint8_t refresh = 0;
  // 1 marks the play (the owner's marked query).
  int32_t phaseValue = 0;
  // Bit 1: the play's flag 1 the move code asks.
  uint32_t flags = 0;
  uint16_t valueWord = 0;
  uint8_t valueLock = 0;
  uint8_t interruptible = 0;
  uint8_t chained = 0;
  uint8_t hit = 0;
  int32_t paletteCode = -1;
  float chargeValue = 0.0f;
  CSaPlayWindow windows[kWindows];
  CSaPlayData data;
  CSaLinkedEntry linked[kLinkedMax];
  int32_t linkedCount = 0;
  // The current action (hasAction 0: none) with its branch entries and the
  // entry in force, the raised-event mask and the skill queued to follow.
  static constexpr int32_t kBranchMax = 8;
  uint8_t hasAction = 1;
  CSaBranchEntry branches[kBranchMax];
  int32_t branchCount = 0;
  int32_t currentBranch = 0;
  uint64_t raisedEvents = 0;
  uint16_t queuedSkillId = 0;
};

class CSaManager {
public:
  static constexpr int32_t kSlots = 128;

  // A skill action the manager can play.
  struct Action {
    uint16_t actionId = 0;
    int32_t value = 0;
    int32_t answer = 1;
    CSaPlayWindow windows[CSaPlay::kWindows];
    CSaPlayData data;
  };

  // Makes (actionId, value) known (replacing an earlier entry of the pair).
  void addAction(const Action& action);
  // The answer for (actionId, value): non-zero when known, 0 otherwise.
  int32_t knows(uint16_t actionId, int32_t value) const;

  // Starts a play of id (not 0) in the first free slot; its index, or -1
  // when every slot is taken or the id is 0 or already playing.
  int32_t startPlay(uint32_t id);
  // Starts a play of a known action in the first free slot under a fresh
  // play id, with the action's windows and data, the skill record and the
  // handles; the play id, or 0 when the action is unknown or every slot is
  // taken.
  uint32_t startPlay(uint16_t actionId, int32_t value, const SKILL_DATA* skill, const ChrHandle& owner,
                     const ChrHandle& target);
  // Frees the slot of the play of id (nothing when none plays).
  void stopPlay(uint32_t id);
  // The slot index of the play of id, or -1.
  int32_t findPlayIndex(uint32_t id) const;
  // The play in slot index, or null (a free slot or an index out of range).
  CSaPlay* getPlay(int32_t index);
  // The play of id, or null.
  CSaPlay* getPlayById(uint32_t id);
  // Plays in use.
  int32_t countPlays() const;

  // The world's manager (null: none); install answers the previous one.
  static CSaManager* instance();
  static CSaManager* install(CSaManager* manager);

private:
  int32_t findLocked(uint32_t id) const;
  int32_t takeFreeSlotLocked(uint32_t id);

  mutable std::mutex m_mutex;
  CSaPlay m_plays[kSlots];
  bool m_used[kSlots] = {};
  uint32_t m_nextId = 1;
  std::vector<Action> m_actions;
};

// Whether the play of id (on the world's manager) is inside window n with
// the window's start scaled by startScale; false without a manager or play.
bool getSkillPlayWindow(uint32_t playId, int32_t n, float startScale);
