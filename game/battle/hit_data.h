// The records of hit windows: a window (`ATTACK_HIT_DATA`, six per attack
// object), the effects a hit carries, the reaction and direction amendments
// that arm a window, and the request that opens one. A window is a shape (box,
// fan or ring) placed relative to its attacker, a related character or a fixed
// anchor, alive for a number of frames and bound to a skill and a tag (the
// hit's index within the skill). It remembers whom it hit in a 64-bit set
// indexed by the defenders' hit slots.
//
// The records live inside attack objects and damage records and are copied as
// whole values (window copies of the probe passes, queue entries), so every
// one keeps a fixed size. Nothing here is shared between threads: a window is
// written only by its owner's phase jobs.
#pragma once

#include <bit>
#include <cstdint>

// One visual effect to start with a hit. Free while its id is negative.
struct HIT_EFFECT_ENTRY {
  float rotationX = 0.0f;
  float yawOffset = 0.0f;  // added to the yaw of the object that starts the effect
  float rotationZ = 0.0f;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float value = 1.0f;
  int16_t effectId = -1;
  uint8_t tag = 0;  // the window tag a queued entry waits for
  uint8_t spare = 0;
  uint16_t param = 255;  // passed on unchanged to whoever starts the effect
  uint8_t param2 = 0;

  bool operator==(const HIT_EFFECT_ENTRY&) const = default;
};
static_assert(sizeof(HIT_EFFECT_ENTRY) == 36);

// A reference carried by a window into its damage records unchanged.
struct HIT_REFERENCE {
  uint64_t pointer = 0;
  int16_t id = -1;
  uint8_t flag = 0;

  bool operator==(const HIT_REFERENCE&) const = default;
};
static_assert(sizeof(HIT_REFERENCE) == 16);

// A value carried by a window into its damage records unchanged.
struct HIT_VALUE {
  uint32_t value = 0;
  int16_t word = 0;
  int16_t id = -1;

  bool operator==(const HIT_VALUE&) const = default;
};
static_assert(sizeof(HIT_VALUE) == 8);

// Shape kinds of a window.
enum : uint8_t { kHitShapeNone = 1, kHitShapeBox = 2, kHitShapeFan = 3, kHitShapeRing = 4 };

// The anchor angle of a shape that follows its owner every frame.
constexpr float kHitAnchorFollow = -256.0f;

// One hit window.
struct ATTACK_HIT_DATA {
  HIT_EFFECT_ENTRY effects[5];
  HIT_REFERENCE references[3];
  HIT_VALUE values[3];
  float anchor[3] = {0.0f, 0.0f, 0.0f};
  float anchorAngle = kHitAnchorFollow;  // valid anchor when not kHitAnchorFollow
  int32_t attachPoint = -1;              // model attach point the shape sits on; -1 none
  // Shape values by kind (lengths scaled by the attacker's scale):
  //   box:  s1 top, s2 bottom, s3 side offset, s4 forward offset, s5 length, s6 width, s7 yaw offset°, int8 selector bit 3
  //   fan:  s1 top, s2 bottom, s3 centre yaw°, s4 centre distance, s5 radius, s6 opening°, s7 yaw offset°
  //   ring: s1 top, s2 bottom, s3 centre distance, s4 centre yaw°, s5 outer radius, s6 inner radius
  float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f, s6 = 0.0f;
  int32_t s7 = 0;
  uint8_t shapeByte = 0;
  int16_t reaction[4] = {0, 0, 1, 0};  // attacked state, sub-value, third word, fourth word
  int16_t armedTag = -1;               // the window hits nothing while negative
  // Amendment mask, spare byte, extra 1, extra 2 of the reaction amendment.
  uint8_t reactionExtras[4] = {0, 0, 0, 0};
  uint16_t reactionExtra3 = 0;
  int16_t reactionFlag = 0;
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t directionKind = 0xff;  // 0-3; 0xff none
  int8_t directionTag = -1;
  int32_t probeTag = 0;
  float probeReachA = 0.0f;  // shape length of a probe's second pass
  float probeReachB = 0.0f;  // second shape value of a probe's second pass
  uint16_t skillId = 0;
  float time = 0.0f;  // frames left; live while above 0 or pending
  int16_t wordA = -1;
  int16_t wordB = -1;
  uint8_t tag = 0;
  uint8_t shapeKind = 0;
  uint8_t targetMode = 0;  // 0 the related character, 1 the first hit only, 2+ every one touched
  uint8_t lastHit = 0;     // the tag is the skill's last hit index
  uint8_t pending = 0;     // processed once more although time is not positive
  uint8_t targetMask = 0;  // bit 0 enemy hit, bits 1-4 the skill's effect entries
  uint8_t selector = 0;    // related-character selector (bits 1 and 4 kept)
  uint8_t probe = 0;       // two-pass probe window
  uint64_t hitSet = 0;     // bit n: the character with hit slot n was hit under this tag

  bool isLive() const { return time > 0.0f || pending != 0; }

  bool operator==(const ATTACK_HIT_DATA&) const = default;
};
static_assert(sizeof(ATTACK_HIT_DATA) == 384);

// Resets every field but the carried values to its default (a free window).
void resetAttackHitData(ATTACK_HIT_DATA* window);
// Resets a queued or carried effect entry (id -1, scales and value 1.0).
void resetHitEffectEntry(HIT_EFFECT_ENTRY* entry);

// The reaction amendment an object keeps queued until a live window with its
// tag takes it. Empty while the tag word is negative.
struct HIT_REACTION_AMEND {
  int16_t reaction[4] = {0, 0, 1, 0};
  int16_t tagWord = -1;    // its low byte is compared with window tags
  uint8_t targetMask = 0;  // 1 enemy hit, 30 effect entries, 31 all
  uint8_t spare = 0;
  uint8_t extra1 = 0;
  uint8_t extra2 = 0;
  uint16_t extra3 = 0;
  uint16_t flag = 0;

  bool operator==(const HIT_REACTION_AMEND&) const = default;
};
static_assert(sizeof(HIT_REACTION_AMEND) == 18);

// The push direction an object keeps queued. Empty while the kind is above 3
// or the tag negative.
struct HIT_DIRECTION_AMEND {
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t kind = 0xff;
  int8_t tag = -1;

  bool operator==(const HIT_DIRECTION_AMEND&) const = default;
};
static_assert(sizeof(HIT_DIRECTION_AMEND) == 20);

// The argument of opening a window; angles in integer degrees.
struct HIT_WINDOW_REQUEST {
  uint32_t shapeKind = 0;
  int32_t tag = 0;
  int32_t wordB = -1;
  int32_t wordA = -1;
  int32_t attachPoint = -1;
  int32_t frames = 0;
  float boxSide = 0.0f;
  float boxForward = 0.0f;
  float boxLength = 0.0f;
  float boxWidth = 0.0f;
  int32_t yawOffset = 0;  // box yaw offset, or the fan's centre yaw
  float top = 0.0f;
  float bottom = 0.0f;
  uint32_t selector = 0;
  float centreDistance = 0.0f;  // fan and ring
  float fanRadius = 0.0f;
  int32_t fanOpening = 0;
  int32_t fanYawOffset = 0;
  int32_t ringCentreYaw = 0;
  float ringOuter = 0.0f;
  float ringInner = 0.0f;
};
static_assert(sizeof(HIT_WINDOW_REQUEST) == 84);

// Integer degrees as radians, in float: degrees × 3.1415927 / 180.
inline float hitDegToRad(int32_t degrees) {
  return static_cast<float>(degrees) * 3.1415927f / 180.0f;
}

// The reciprocal of x as the shape sweep takes it: the quotient refined by one
// Newton step.
float refinedReciprocal(float x);

// How many shape tests sweep a window whose shape followed its owner by the
// move d (x, y, z): the larger of |d.xz| / step and d.y / heightStep, each
// rounded half up (no count for a zero step), clamped to 1..10. *usesHeight
// tells whether the height count won (the sweep then steps by heightStep).
int32_t countHitSubSteps(float dx, float dy, float dz, float step, float heightStep, bool* usesHeight);

// Hit sets: bit n for the defender with hit slot n. A slot below 0 or above 63
// names no bit.
inline uint64_t hitSetBit(int32_t slot) {
  return (slot >= 0 && slot < 64) ? (uint64_t{1} << slot) : 0;
}
// Keeps a set aligned when slot s is inserted into (bits from s up move up,
// bit s clears) or removed from (bits above s move down, bit 63 keeps its
// value) the hit-slot table. A slot outside 0..63 changes nothing.
uint64_t shiftHitSet(uint64_t set, int32_t slot, bool insert);

// One hit part of a candidate in the order hits are dealt: by relation to
// the attacker's target (0 the targeted part, 1 a linked part character, 2
// the rest), then squared distance to the attacker, then part number.
struct HIT_PART_ENTRY {
  float distanceSq = 0.0f;  // not negative
  int32_t relation = 2;     // 0-2
  int32_t part = 0;         // 0-31
  int32_t group = 0;        // 0-31
};
// Whether a goes before b.
bool hitPartBefore(const HIT_PART_ENTRY& a, const HIT_PART_ENTRY& b);
// Sorts up to 32 entries in that order without allocating (one packed 64-bit
// key per entry: a non-negative float's bits order as the float does).
void sortHitPartEntries(HIT_PART_ENTRY* entries, int32_t count);
// That key of entry index (0-31 in the lowest bits, to keep equal entries in order).
inline uint64_t hitPartKey(const HIT_PART_ENTRY& entry, int32_t index) {
  const uint32_t bits = std::bit_cast<uint32_t>(entry.distanceSq) & 0x7fffffffu;  // -0 sorts as +0
  return static_cast<uint64_t>(entry.relation & 3) << 45 | static_cast<uint64_t>(bits) << 13 |
         static_cast<uint64_t>(entry.part & 31) << 8 | static_cast<uint64_t>(index & 0xff);
}

// The order one candidate's parts are hit in, without sorting them all: the
// entries in sortHitPartEntries' order, skipping those whose part is not in
// the mask or whose group is used, where the group of every entry answered
// counts as used from then on (one hit per group). Under one mask only the
// first entry of each group can ever be answered, so only those are sorted;
// if the mask changes between calls, every later answer is found by a scan
// over all entries instead. Holds up to 32 entries; later ones are dropped.
class CHitPartOrder {
public:
  // Inline: built field by field in the caller's loop, once per part.
  void add(const HIT_PART_ENTRY& entry) {
    if (m_count >= 32)
      return;
    const uint64_t key = hitPartKey(entry, m_count);
    m_entries.at[m_count] = entry;
    m_keys[m_count] = key;
    ++m_count;
    // Each group's first entry so far, for the usual case that every added
    // part is in the mask the first answer is asked with.
    const int32_t g = entry.group & 31;
    m_addedParts |= 1u << (entry.part & 31);
    if ((m_groups >> g & 1u) == 0 || key < m_groupFirst[g])
      m_groupFirst[g] = key;
    m_groups |= 1u << g;
  }
  int32_t count() const { return m_count; }
  // The next entry to hit, or null when none is left.
  const HIT_PART_ENTRY* next(uint32_t mask, uint32_t used);

private:
  void pickFirsts(uint32_t mask);

  // Only the added entries are read: no default values written for the rest.
  union Entries {
    Entries() {}
    HIT_PART_ENTRY at[32];
  } m_entries;
  uint64_t m_keys[32];
  int32_t m_count = 0;
  uint32_t m_addedParts = 0;
  uint32_t m_groups = 0;
  uint64_t m_groupFirst[32];
  // Each group's first entry under m_firstsMask, as sorted keys.
  uint64_t m_firsts[32];
  int32_t m_firstCount = 0;
  int32_t m_firstPos = 0;
  uint32_t m_firstsMask = 0;
  bool m_firstsPicked = false;
  bool m_scan = false;      // the mask changed: scan from m_lastKey
  uint32_t m_answered = 0;  // groups answered
  uint64_t m_lastKey = 0;
  bool m_anyAnswered = false;
};
