// The arrangement slot of a placed character, as the character reads and
// writes it: the slot's state byte (2: placed by an arrangement that may
// withdraw the character), the withdraw request, and the parameter record
// that keeps the character's HP and its members' HP percents while the
// keep-state flag is set. The section code owns the slots; until it exists a
// slot answers withdraw requests with a set answer and counts them.
//
// Threads: one slot belongs to one character, whose jobs alone write its HP
// and percent bytes.
#pragma once

#include <cstdint>

class CChrBase;

namespace ChrArrangement {

class CChrArrangementSingle {
public:
  static constexpr int32_t kMemberCount = 8;
  static constexpr uint8_t kStatePlaced = 2;

  // Asks the slot to withdraw its character (kind 1: blocked or out of
  // battle); true when the character is withdrawn.
  bool requestWithdraw(int32_t kind) {
    ++withdrawRequests;
    lastWithdrawKind = kind;
    return withdrawAnswer;
  }
  // The alternative withdraw some charas take (the same answer).
  bool requestAlternativeWithdraw(int32_t kind) {
    ++alternativeWithdrawRequests;
    lastWithdrawKind = kind;
    return withdrawAnswer;
  }

  uint8_t state = 0;
  // The slot's kind: 1 and 2 place characters every co-op member mirrors
  // (2: members share one arrangement), 0 a character of this machine alone.
  uint8_t kind = 0;
  // The formation byte the entry gives its character (255: the graphic record's).
  uint8_t formationOverride = 255;
  // The entry's flags (bits 3, 4 and 16 follow the character's state flags
  // when the character clears them).
  uint32_t entryFlags = 0;
  // The down state the character was spawned in: set flag, revive count and timer.
  uint8_t down = 0;
  uint8_t reviveCount = 0;
  float reviveTimer = 0.0f;
  // Set once the character took the record (a repeated spawn keeps 40 % on
  // children restored at 0).
  bool applied = false;
  // The parameter record: keep-state flag, HP and the members' percent bytes
  // (-1: the member has no percent kept).
  bool keepState = false;
  int64_t hp = 0;
  // The slot's flag byte (asked through the owner chain's root).
  uint8_t flagByte = 0;
  int8_t memberPercents[kMemberCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The record's raid member byte (0xFF: none): the raid member id of the
  // character outside a co-op session.
  uint8_t raidMemberByte = 0xFF;
  // The record's group index (0 or more: the character was arranged in a group).
  int32_t groupIndex = -1;

  // The live character the slot placed (null: none); the slot's owner sets
  // and clears it as the character comes and goes.
  CChrBase* getCharacter() const { return character; }
  CChrBase* character = nullptr;

  // The answer of withdraw requests and the requests made.
  bool withdrawAnswer = false;
  int32_t withdrawRequests = 0;
  int32_t lastWithdrawKind = 0;

  // Whether the placed character may wander (prowl) from its place.
  bool canWander() const { return wanderAllowed; }
  bool wanderAllowed = true;
  // Overrides the AI-off byte of the character's parameter record (-1: none).
  int8_t aiOffByte = -1;
  int32_t alternativeWithdrawRequests = 0;
};

} // namespace ChrArrangement
