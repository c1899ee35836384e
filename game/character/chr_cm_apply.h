// Replaying received character commands on the local copy of another
// member's character (or of an enemy another peer simulates): a skill use, a
// step, a move, applied skill effects, an event request, a move order, an
// attack-effect burst. Beside them the hate-table transfer the enemies send
// each other, the member-record arrival time-out of the session's back job,
// and the default fillers of the member-profile blocks.
//
// Received bytes come from another machine: every applier reads only inside
// the length it is given, and a decoded position or facing that is not
// finite is never stepped, moved or placed at (the record is dropped).
//
// Results are the co-op command codes (game/online/cm_cmd_request.h): 0 done,
// 1 retry later, 10 bad request, 18 refused.
//
// Threads: the appliers run on the co-op command thread between the
// character's jobs, like the other received records; applyHateEntries may run
// beside other writers of the hate manager and takes its lock.
//
// Received records (little-endian):
//   move-to (8 bytes): u16 kind (bits 0-5) and facing in whole degrees
//     (bits 6-15), three half floats of an offset from the position;
//   effect id (2 bytes): u16 skill or item record id;
//   effect id message (12 bytes): u32 value at 0, u16 record id at 4, u16
//     value at 6, u32 value at 8;
//   move order (20 or 24 bytes): u32 target key, u32 target placement id,
//     half a, half b, u16 c, bytes d e f g h, flags byte; then u16 i, u16 j;
//   attack effects (10 + 18 n bytes, n up to 5): three half floats of an
//     offset, i16 voice, u16 facing (bits 0-13 whole degrees, bit 14 the
//     default burst, bit 15 passed on), then per entry three half floats,
//     three half floats, i16 scale (half-float bits), i16 id, two bytes.
#pragma once

#include <cstdint>

#include "game/ai/hate_manager.h"
#include "system/math/vec_math.h"

class CAtkObjBase;
class CChrBase;
struct CCmEnemyStepCmdTechStep;
struct CCmEnemyStepCmdTechStepTarget;

constexpr int32_t kMoveToRecordSize = 8;
constexpr int32_t kEffectIdRecordSize = 2;
constexpr int32_t kEffectIdMessageSize = 12;
constexpr int32_t kMoveOrderShortSize = 20;
constexpr int32_t kMoveOrderLongSize = 24;
constexpr int32_t kAttackEffectHeader = 10;
constexpr int32_t kAttackEffectEntrySize = 18;
constexpr int32_t kAttackEffectEntryMax = 5;
constexpr int32_t kAttackEffectRecordMax = kAttackEffectHeader + kAttackEffectEntrySize * kAttackEffectEntryMax;
constexpr int32_t kCharaProfileBlockASize = 184;
constexpr int32_t kCharaProfileBlockBSize = 680;
// The info message posted with a received effect-id message.
constexpr int32_t kEffectIdMessageInfo = 11000;
// The default effect and voice of a burst with bit 14 of its facing word.
constexpr int16_t kAttackEffectDefaultId = 3021;
constexpr int32_t kAttackEffectDefaultVoice = 380;

// One effect of an attack-effect burst as the effect spawner takes it.
struct CmAttackEffectSpawn {
  float4 base{};       // the burst's position: the character's plus the record's offset
  float4 vectors[2]{}; // the entry's two vectors
  float scale = 1.0f;
  int16_t id = -1;
  uint8_t bytes[2] = {0, 0};
  int32_t facingDegrees = 0; // bits 0-13 of the facing word
  bool flag15 = false;       // bit 15 of the facing word
};

// The attack whose sub-effects writeAttackEffects records: its position,
// its two voice ids, its skill and up to eight sub-effects.
struct CmAttackEffectSource {
  struct SubEffect {
    int16_t id = -1;
    uint8_t kind = 0;
    float4 vectors[2]{};
    float scale = 1.0f;
    uint8_t bytes[2] = {0, 0};
  };
  static constexpr int32_t kSubEffectMax = 8;
  float4 position{};
  int16_t voiceIds[2] = {-1, 0};
  uint16_t skillId = 0;
  SubEffect subEffects[kSubEffectMax];
  int32_t subEffectCount = 0;
};

// The event object a received event request starts an event through.
class CCmEventObject {
public:
  virtual ~CCmEventObject() = default;
  // Hands the requesting character's key to the event parameters.
  virtual void setParamChrKey(uint32_t key) = 0;
  // Runs the event with the character (the object's slot 147).
  virtual void runWithChr(CChrBase& chr) = 0;
};

// One entry of the game's step-kind table: the step's motion (table) id and
// the motion code of step command flags bits 5-7 that selects it.
struct CmStepKindEntry {
  int32_t id;
  uint8_t key;
};
// Installs the step-kind table (null: the default table of the step code:
// codes 0-5 for motions -2, 1000, 1030, 1020, 1010, -1). Not while appliers run.
void bindStepKindTable(const CmStepKindEntry* entries, int32_t count);
// The table entry whose key is code, or null.
const CmStepKindEntry* findStepKind(int32_t code);

// A peer's skill use replayed on its copy. With checkKind, a skill of action
// kind 5, 7, 8 or 9 whose status is free starts in that status (18 when it
// refuses); kinds 5, 7 and 8 then request the battle status when it is
// inactive or in state 2, kind 9 starts the battle mode. Any other case uses
// the skill (18 when refused) with cost flags 7, sub-state 255 and
// targetIndex as link value; then the battle mode (battleMode set and the
// battle status inactive or in state 2), the running skill charge, the
// holy-charge object (a refusal sets holyFail), the target (when it
// resolves) and, for a skill with bit 0 of byte 274, the target handed to
// the skill action. 0 when done; the code is also written to out when given.
int32_t applyRemoteSkillUse(CChrBase& chr, uint8_t* out, uint16_t skillId, int32_t targetIndex,
                            const ChrHandle& targetHandle, bool battleMode, bool checkKind, bool replayFlag);
// The type byte of a holy-charge skill record.
constexpr uint8_t kHolyChargeSkillType = 56;

// Sub-kind 11: the step of a step command: the variant (flags bits 2-4 minus
// 2) picks the chara data's step distance, the table id (1000, 1010, 1020,
// 1030) the side of the facing it goes to; on success the character faces the
// command's facing. A variant outside 0-2, an unknown table id or kind, and a
// facing that is not finite start no step. True when the step started.
bool applyRemoteStep(CChrBase& chr, const CCmEnemyStepCmdTechStep& command);
// Sub-kind 12: the step toward the command's target position (flags bits
// 2-4 nonzero), with the kind's table id (-1 when none). A target that is not
// finite starts no step. True when the step started.
bool applyRemoteStepTo(CChrBase& chr, const CCmEnemyStepCmdTechStepTarget& command);
// The move-to record: the character's move-to operation with the kind, the
// position plus the offset and the facing in radians. 0, or 10 for a record
// shorter than 8 bytes or an offset that is not finite (nothing moves).
int32_t applyRemoteMoveTo(CChrBase& chr, const uint8_t* record, int32_t length);
// Buff event sub-kind 8: only a record of exactly 2 bytes applies the
// effects of its skill or item record (no target key); true when applied.
bool applyEffectIdRecord(CChrBase& chr, const uint8_t* data, int32_t length);
// Buff event sub-kind 9: only a record of exactly 12 bytes posts info message
// 11000 with its three values and applies the effects of its record id;
// true when applied.
bool applyEffectIdMessage(CChrBase& chr, const uint8_t* data, int32_t length);
// Command 62 kind 2: fills the character's move order from a 20- or 24-byte
// record (i and j 0 for a 20-byte record); flags bit 1 also clears the order
// byte and copies the game's move-order float. 0, or 10 for a record shorter
// than 20 bytes (the order is left as it was).
int32_t applyMoveOrder(CChrBase& chr, const uint8_t* data, int32_t length);
// An event request {kind bits 24-31, chapter bits 16-23, number bits 0-15}.
// Kind 7 starts a main or special chapter event here (1 while a talk scene
// is busy, the field UI is not idle or the start fails) and other categories
// as kind 5; kinds 1, 5 and 6 request the event with mode 0, 1 or 2 (1 when
// refused). A started event runs on eventObject with the character (when
// given); 0. Any other kind: 18. The code is also written to out when given.
int32_t applyRemoteEventRequest(CChrBase& chr, uint8_t* out, uint32_t request, CCmEventObject* eventObject);

// Writes the attack-effect record of source as seen from chr into out (at
// least kAttackEffectRecordMax bytes): variant set takes sub-effects whose
// kind is not 1 and the second voice id, variant clear those whose kind is
// not 2 and the first; kindBits (0-1) go to bit 14 with bit 15 set, bit 15
// cleared when the source's skill record lacks bit 6 of byte 272. Returns
// the length, 10 + 18 per entry.
int32_t writeAttackEffects(const CChrBase& chr, uint8_t* out, const CmAttackEffectSource& source,
                           const CAtkObjBase* angleSource, bool variant, uint8_t kindBits);
// Plays a received attack-effect record on chr: the voice at the record's
// position, min((length - 10) / 18, 5) entries, and with bit 14 the default
// burst and its voice. A record shorter than 10 bytes, or whose position is
// not finite, plays nothing. Returns the number of entries spawned.
int32_t playAttackEffects(CChrBase& chr, const uint8_t* record, int32_t length);

// Appends the usable entries of holder's hate table to list (at most
// capacity), from entry *cursor on, wrapping after entry 49; *cursor is left
// at the next entry to send. Returns the number appended (0 without a table
// or a hate manager).
int32_t collectHateEntries(const CChrBase* holder, HateTransferEntry* list, int32_t capacity, int32_t* cursor);
// Queues a hate link from holder to the character of each entry whose key
// resolves, in the hate manager's pending-link table (a full table drops the
// rest). Returns the number queued.
int32_t applyHateEntries(CChrBase* holder, const HateTransferEntry* list, int32_t count);

// One frame's wait for member 0-3's shared record: true once the wait ran
// out (14400 ticks with a platform value below 3, else 10800), when the
// record is marked timed out; a guest (or, outside a session, a machine
// that is not the cached host) then abandons the session with reason 107.
// False while waiting, for a record already marked, or for a negative frame step.
bool tickMemberArrivalTimeout(int32_t member);
constexpr int32_t kMemberArrivalLeaveReason = 107;

// The default contents of the member-profile blocks A (184 bytes) and B (680 bytes).
void initCharaProfileBlockA(uint8_t* block);
void initCharaProfileBlockB(uint8_t* block);
