// Character controllers as far as the battle rules ask them, and the
// attacked-state table.
//
// A controller answers its kind (0 player, 2 NPC, 4 skill edit, 6 enemy,
// 7 chain, 8 other player, 10 script) and whether its player input reports
// the state the battle views test. The attacked-state table is section 4 of
// "attacked_state.dat": 12-byte entries by attacked-state id; the battle
// rules read bits 3, 8 and 9-10 of the third word. The reaction map turns a
// break reaction kind (15-18) into the (state, sub-value) pair written into
// the damage record. Both are bound once (tests bind fixtures) and then read
// without locks from the phase and damage jobs.
#pragma once

#include <cstdint>

class CChrBase;

class CChrControllerBase {
public:
  static constexpr int32_t kKindPlayer = 0, kKindNpc = 2, kKindSkillEdit = 4, kKindEnemy = 6, kKindChain = 7,
                           kKindOtherPlayer = 8, kKindScript = 10;

  explicit CChrControllerBase(int32_t kind = kKindNpc) : m_kind(kind) {}
  virtual ~CChrControllerBase() = default;

  virtual int32_t getKind() const { return m_kind; }
  // False for AI controllers; player controllers answer from their input.
  virtual bool queryPlayerState() const { return playerState; }
  // The player controller drops its battle modes and pending commands.
  virtual void cancelActions() {}
  // The first live character among the controller's targets (none here).
  virtual CChrBase* getCurrentTarget() const { return nullptr; }

  // What a player controller's input reports (tests set it).
  bool playerState = false;

private:
  int32_t m_kind;
};

// One attacked-state entry of section 4.
struct ATTACKED_STATE_ENTRY {
  uint32_t id;
  uint32_t word1;
  uint32_t flags;  // third word: bit 3 ends the hit chain, bit 8 flagged, bits 9-10 a level
};
static_assert(sizeof(ATTACKED_STATE_ENTRY) == 12);

// Binds the entries (count of them, in id order or not); null unbinds.
void bindAttackedStateTable(const ATTACKED_STATE_ENTRY* entries, int32_t count);
// The entry of an attacked-state id, or null.
const ATTACKED_STATE_ENTRY* findAttackedStateEntry(uint32_t id);

// The attacked state a reaction puts a character in.
struct AttackedStatePair {
  int32_t state = 0;
  int32_t subValue = 0;
};
// Sets the pair a reaction kind maps to (kinds 0-31); false outside.
bool setAttackedStateForReaction(int32_t kind, const AttackedStatePair& pair);
// Clears the reaction map (every kind maps to (0, 0)).
void clearAttackedStateReactions();
// The pair of a reaction kind ((0, 0) for an unmapped kind).
void getAttackedStateForReaction(AttackedStatePair* out, int32_t kind);
