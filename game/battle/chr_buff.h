// A character's buff block: the running buffs and debuffs in three lists
// (30, 20 and 20 entries), the 380 condition bits their types set, the
// dirty word that makes the buff totals be re-applied, and the revision
// entries that conditions carry.
//
// The block belongs to one character and has no lock: its owner's jobs and
// the frame thread between jobs write it (effects for other characters wait
// in the giver's pending list until the frame thread applies them).
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

#include "game/battle/util_handle.h"
#include "game/character/chr_param.h"

class CChrBase;
class CChrBuff;

// A buff entry: the revision entries a running buff adds, by revision id.
struct CChrBuffEntry {
  static constexpr int32_t kMax = 16;
  int32_t count = 0;
  uint16_t ids[kMax] = {};
  CHR_PARAM_REVISE_ENTRY values[kMax] = {};

  // Adds or replaces the entry of an id; false when full or the id is outside 0-311.
  bool set(int32_t id, const CHR_PARAM_REVISE_ENTRY& value);
  // The entry of an id, or null.
  const CHR_PARAM_REVISE_ENTRY* find(int32_t id) const;
};

// One running buff or debuff of a list.
struct CHR_BUFF_RECORD {
  uint16_t buffId = 0;
  uint16_t type = 0;
  uint16_t skillId = 0;
  uint32_t giverKey = 0;     // the giving character's key (0: none)
  float value = 0.0f;        // the effect's power, or the buff record's value
  float secondValue = 0.0f;  // the buff record's percent
  float remaining = -1.0f;   // seconds left; negative: lasting
  uint32_t flags = 0;        // CChrBuff::kFlag*
  uint16_t effectIds[4] = {};
  int16_t condition = -1;    // the condition its type sets (-1: none)
  uint8_t category = 0;      // dirty category 0-9
  uint8_t kind = 0;          // the buff record's kind
  int32_t playId = -1;       // the giver's running play when it was given
};

// Condition set by a buff type (-1: none). The default maps types 0-379 to
// the condition of the same id.
using BuffConditionMap = int32_t (*)(uint16_t buffType);
// Whether the target resists an effect (margin: how far the chance must clear).
using BuffResistTest = bool (*)(const CChrBase* target, uint16_t effectId, float margin);
// Installs a map or a test; null puts the default back (the default test never resists).
// Writes list 1 or 2 of a holder as the record peers receive; the bytes written.
using BuffListWriter = int32_t (*)(const CChrBuff& buff, int32_t list, uint8_t* out);
void setBuffConditionMap(BuffConditionMap map);
void setBuffResistTest(BuffResistTest test);
// Installs the list writer the skill code provides; null puts the default
// back (it writes nothing and answers 0).
void setBuffListWriter(BuffListWriter writer);
int32_t buffConditionOfType(uint16_t buffType);
bool buffResists(const CChrBase* target, uint16_t effectId, float margin);

class CChrBuff {
public:
  static constexpr int32_t kListCount = 3;
  static constexpr int32_t kListMax[kListCount] = {30, 20, 20};
  static constexpr int32_t kMaxBuffs = 90;
  static constexpr int32_t kConditionCount = 380;
  static constexpr int32_t kConditionBytes = 48;
  // Bits 1-10 of the dirty word name categories 0-9.
  static constexpr uint32_t kDirtyAll = 2046;
  // Entry flags: a removable debuff; kept when debuffs are cleared with the
  // keep flag; consumed once by findByType; of the sealing kind.
  static constexpr uint32_t kFlagDebuff = 1u << 0, kFlagPersistent = 1u << 1, kFlagOneTime = 1u << 2,
                            kFlagSealing = 1u << 3;

  // What an add needs beyond the target and the giver.
  struct AddRequest {
    uint16_t effectId = 0;
    uint16_t skillId = 0;
    float chance = 255.0f;  // 100 or more: always; below: percent drawn from the target's random source
    float power = 0.0f;     // 0: the buff record's value
    int32_t playId = -1;
  };

  // Adds an effect to the block of target (its own block): false without a
  // buff record, when the chance draw fails or the effect's list is full. An
  // effect already held from the same giver is refreshed in place.
  bool add(const AddRequest& request, CChrBase* target, const CChrBase* giver);
  // Adds a lasting entry of a buff id with no giver (its list and type from
  // the buff record, list 0 without one); false when the list is full.
  bool addBuff(uint32_t buffId);
  // Removal; each answers the number of entries removed and marks their categories dirty.
  int32_t removeBySkill(uint16_t skillId);
  // Entries of a buff id (giverKey 0: from anyone).
  int32_t removeById(uint16_t buffId, uint32_t giverKey = 0);
  // Every entry given by the character of giverKey; the number removed.
  int32_t removeByGiver(uint32_t giverKey);
  int32_t clearByFlagMask(uint32_t mask);
  // clearByFlagMask keeping the entries whose buff type is one of keptTypes.
  int32_t clearByFlagMask(uint32_t mask, std::initializer_list<uint16_t> keptTypes);
  // The removable debuffs (list 1 entries with kFlagDebuff); keepPersistent
  // keeps the persistent ones.
  int32_t clearDebuffs(bool keepPersistent);
  void clearAll();

  // Buff events received from the member that simulates the character,
  // recorded until their appliers exist: A (kind 1 or 2), B (kind 4 or 5), C,
  // D and E, each with the event's bytes and length.
  struct ReceivedEvent {
    char form = 0; // 'A'-'E'
    int32_t kind = 0;
    const uint8_t* data = nullptr;
    int32_t length = 0;
  };
  void applyBuffEventA(const uint8_t* event, int32_t kind, int32_t length) { recordEvent('A', event, kind, length); }
  void applyBuffEventB(const uint8_t* event, int32_t kind, int32_t length) { recordEvent('B', event, kind, length); }
  void applyBuffEventC(const uint8_t* event, int32_t length) { recordEvent('C', event, 6, length); }
  void applyBuffEventD(const uint8_t* event, int32_t length) { recordEvent('D', event, 3, length); }
  void applyBuffEventE(const uint8_t* event, int32_t length) { recordEvent('E', event, 7, length); }
  ReceivedEvent lastReceivedEvent;
  int32_t receivedEvents = 0;
  // Consumes the first one-time entry of a type; false when none.
  bool findByType(uint16_t type);
  // The first entry of a type (null: none).
  const CHR_BUFF_RECORD* findFirstOfType(uint16_t type) const;
  // The first entry of a buff id (giverKey 0: from anyone).
  const CHR_BUFF_RECORD* findById(uint16_t buffId, uint32_t giverKey = 0) const;
  bool hasEntry(uint32_t buffId) const { return findById(static_cast<uint16_t>(buffId)) != nullptr; }
  bool hasSealingEntry() const;
  // Up to maximum (at most 90) buff ids with their givers' keys, list by list; the count.
  int32_t listBuffs(uint16_t* ids, uint32_t* giverKeys, int32_t maximum) const;

  int32_t count(int32_t list) const { return list >= 0 && list < kListCount ? m_counts[list] : 0; }
  // List 1 or 2 as the record peers receive (through the installed writer);
  // the bytes written, 0 for any other list.
  int32_t writeListRecord(int32_t list, uint8_t* out) const;
  const CHR_BUFF_RECORD* at(int32_t list, int32_t index) const;
  CHR_BUFF_RECORD* at(int32_t list, int32_t index);

  // ---- Conditions
  bool hasCondition(int32_t id) const {
    return id >= 0 && id < kConditionCount && conditions.test(static_cast<size_t>(id));
  }
  // Sets or clears a condition that no entry gives (abilities, merged
  // states); false outside 0-379.
  bool setBaseCondition(int32_t id, bool on);
  // ORs 48 condition bytes (bit i of byte j: condition 8j + i) into the base conditions.
  void mergeConditionBytes(const uint8_t* bytes);
  void getConditionBytes(uint8_t* bytes) const;
  // Conditions from the base and every entry's type again.
  void rebuildConditions();
  // The revision entry the entries carrying a condition add up to (neutral: none).
  CHR_PARAM_REVISE_ENTRY getConditionEntry(int32_t condition) const;

  // ---- Dirty word and re-apply
  void markDirty(uint32_t bits) { dirtyWord |= bits & kDirtyAll; }
  // Re-applies the dirty categories: the conditions are rebuilt and the bits
  // move to appliedDirty. True ("parameters changed") when the word had bits.
  bool reapply();

  // ---- The revision entry tied to the character (passed to revision sums)
  const CChrBuffEntry* findEntryForChr(const CChrBase* chr) const;
  // The holder's revision entry of an id (neutral when the id has none).
  CHR_PARAM_REVISE_ENTRY getReviseEntry(int32_t id) const;

  // The per-frame step: dirty categories are re-applied and leave their
  // bits in paramDirty (the character clears it when it rebuilds its parameters).
  void update(const CChrParamReviseSet& revise);

  uint32_t dirtyWord = 0;
  // The bits the last re-apply took.
  uint32_t appliedDirty = 0;
  // Bits of the parameter groups the buffs changed since the last rebuild.
  uint32_t paramDirty = 0;
  // Frames stepped (update calls).
  uint32_t updateCount = 0;
  // The holder's battle mode (0 or another value): picks one of two tension
  // gains of the character's battle events.
  uint8_t battleMode = 0;

  // The three lists' capacities (set by the owner, at most kListMax) and the owner's handle.
  int32_t listCapacity[kListCount] = {0, 0, 0};
  ChrHandle ownerHandle;

  CChrBuffEntry entry;
  bool entryActive = false;

  std::bitset<kConditionCount> conditions;
  // Conditions no entry gives (kept across rebuilds).
  std::bitset<kConditionCount> baseConditions;

private:
  void recordEvent(char form, const uint8_t* event, int32_t kind, int32_t length) {
    lastReceivedEvent = ReceivedEvent{form, kind, event, length};
    ++receivedEvents;
  }

  int32_t capacity(int32_t list) const;
  bool insert(int32_t list, const CHR_BUFF_RECORD& record);
  void removeAt(int32_t list, int32_t index);
  template <class Pred> int32_t removeIf(Pred pred);

  CHR_BUFF_RECORD m_lists[kListCount][30] = {};
  int32_t m_counts[kListCount] = {0, 0, 0};
};
