// Enemy sync records: the 64-byte record through which the co-op members keep
// their copies of one enemy together, the packed tables that keep them, and
// the reader of a received enemy sync command (co-op command 64).
//
// Record layout (little-endian):
//   0 kind (2: sync target, 1 otherwise)  1 zero  2 u16 length (64 kind 2, 60 kind 1)
//   4 u32 character key (chara id at 6)   8 3 x half position   14 i16 facing (degrees)
//   16 u32 placement id   20 half move speed   24 half turn speed   26 i16 motion id
//   28 i16 target facing   32 u32 sequence   36 i64 HP   44 half pending value
//   46 main status, sub-state   48 i16 motion request   50 model form letter
//   52 state byte A (bit 0: record valid)   53 state byte B   54 state byte C
//   55 movement bits   56 u16 level   58 skill class and index
//   59 distance from the writer's player character in tens (255: none)   60-63 zero
// A copy moves bytes 0-21, 24-29 and 32-59 and leaves the others as they were.
//
// Wire forms: the full form is the header and the record's first `length`
// bytes (60 or 64); the short form a guest sends is the header and 20 bytes
// {kind, 0, u16 20, key, placement, sequence, bytes 52-53, byte 54, 0}.
//
// The tables hold no lock: their owner (CEnemyManagerCm) uses them under the
// session lock.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/online/net_matching.h"

struct EnemySyncRecord : CmByteRecord<64> {
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kKind = 0;
  static constexpr uint32_t kLength = 2;
  static constexpr uint32_t kKey = 4;
  static constexpr uint32_t kCharaId = 6;
  static constexpr uint32_t kPosition = 8;
  static constexpr uint32_t kPlacement = 16;
  static constexpr uint32_t kMoveSpeed = 20;
  static constexpr uint32_t kTurnSpeed = 24;
  static constexpr uint32_t kSequence = 32;
  static constexpr uint32_t kPendingValue = 44;
  static constexpr uint32_t kStateA = 52;
  static constexpr uint32_t kStateB = 53;
  static constexpr uint32_t kStateC = 54;
  static constexpr uint32_t kSkill = 58;
  static constexpr uint32_t kDistance = 59;
  static constexpr uint8_t kKindTarget = 2;
  static constexpr uint8_t kValid = 1;  // state byte A bit 0
  static constexpr uint16_t kLengthFull = 64;
  static constexpr uint16_t kLengthPartial = 60;
  static constexpr uint16_t kLengthShort = 20;
  static constexpr uint32_t kPlacementNone = 0x4FFFFFFE;

  // An empty record: key 0, placement none, every other byte 0.
  EnemySyncRecord() { clear(); }
  void clear();

  uint8_t kind() const { return bytes[kKind]; }
  uint16_t length() const { return read<uint16_t>(kLength); }
  uint32_t key() const { return read<uint32_t>(kKey); }
  uint16_t charaId() const { return read<uint16_t>(kCharaId); }
  uint32_t placement() const { return read<uint32_t>(kPlacement); }
  uint32_t sequence() const { return read<uint32_t>(kSequence); }
  uint8_t distance() const { return bytes[kDistance]; }
  bool isValid() const { return (bytes[kStateA] & kValid) != 0; }

  // The 20-byte body of the short form: kind, 0, u16 20, key, placement,
  // sequence, state bytes A-C, 0.
  static constexpr uint32_t kShortKey = 4;
  static constexpr uint32_t kShortPlacement = 8;
  static constexpr uint32_t kShortSequence = 12;
  static constexpr uint32_t kShortState = 16;
  void writeShortBody(uint8_t* out) const;

  // Bytes 0-21, 24-29 and 32-59 of other. Done as four whole 16-byte
  // stores (the kept bytes merged in), so a wide read of the copy right after
  // is served from those stores instead of waiting for several narrow ones.
  void copyFrom(const EnemySyncRecord& other) {
#if defined(__SSE2__)
    const auto at = [](const uint8_t* p, uint32_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    };
    // The kept bytes are read two at a time, so a fresh narrow write elsewhere
    // in this record (a key or placement just set) is never read back wide.
    const auto kept = [this](uint32_t offset) { return static_cast<int>(read<uint16_t>(offset)); };
    const __m128i merged16 = _mm_insert_epi16(_mm_insert_epi16(at(other.bytes, 16), kept(22), 3), kept(30), 7);
    const __m128i merged48 = _mm_insert_epi16(_mm_insert_epi16(at(other.bytes, 48), kept(60), 6), kept(62), 7);
    const __m128i first = at(other.bytes, 0);
    const __m128i third = at(other.bytes, 32);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16), merged16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 32), third);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 48), merged48);
#else
    copyFieldsFrom(other);
#endif
  }
  // All 64 bytes from eight little-endian words, as four 16-byte stores.
  void writeWords(const uint64_t (&words)[8]) {
    for (uint32_t i = 0; i < 8; i += 2) {
#if defined(__SSE2__)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 8 * i),
                       _mm_set_epi64x(static_cast<int64_t>(words[i + 1]), static_cast<int64_t>(words[i])));
#else
      write<uint64_t>(8 * i, words[i]);
      write<uint64_t>(8 * i + 8, words[i + 1]);
#endif
    }
  }
  // The same copy field by field.
  void copyFieldsFrom(const EnemySyncRecord& other) {
    std::memcpy(bytes, other.bytes, 22);
    std::memcpy(bytes + 24, other.bytes + 24, 6);
    std::memcpy(bytes + 32, other.bytes + 32, 28);
  }
  // The local table's match: same chara id and placement id.
  bool matchesLocalRecord(const EnemySyncRecord& other) const { return localId() == other.localId(); }
  // The peer tables' match: same placement id; then the same chara id for an
  // arrangement placement, else the same chara id, owner and key flag bit 6.
  bool matchesPeerRecord(const EnemySyncRecord& other) const { return peerId() == other.peerId(); }
  bool matchesPlacement(uint32_t placement_) const { return placement() == placement_; }
  // Orders records by their distance byte, smaller (nearer) first.
  bool isNearerRecord(const EnemySyncRecord& other) const { return distance() < other.distance(); }
  // The identities the two matches compare: placement id in the high word,
  // the compared key bits in the low one.
  uint64_t localId() const;
  uint64_t peerId() const;

  // Passes between two sends: 10 for a kind-2 record, else 10 more for every
  // whole 10 units of XZ distance between the record's position and position.
  int32_t sendInterval(const float* position) const;
  // The half-float fields (position, move and turn speed, pending value) are
  // all finite.
  bool hasFiniteValues() const;

};
static_assert(sizeof(EnemySyncRecord) == 64);

// Records kept packed from index 0 in age order (a removal shifts the
// following entries down), each with its match identity beside it (placement
// and key bits in two arrays) and a send countdown (used by the local table).
// A small open-addressed index maps an identity to its entry so a search
// probes a slot or two instead of walking the table; scan() is the plain
// search the index answers for.
struct EnemySyncTable {
  static constexpr int32_t kCapacity = 64;
  static constexpr uint32_t kSlotBits = 8;
  static constexpr uint32_t kSlots = 1u << kSlotBits; // four times the capacity: probes stay short

  // The first entry whose identity is id, or -1 (through the index).
  int32_t find(uint64_t id) const;
  // The same answer by walking the identities in age order.
  int32_t scan(uint64_t id) const;
  // Removes entry i (shifting the later entries down).
  void removeAt(int32_t i);
  // Removes every entry of placement; how many went.
  int32_t removePlacement(uint32_t placement);
  // Appends a copy of record with identity id and countdown 0 (the caller made room).
  void append(const EnemySyncRecord& record, uint64_t id);
  // Count 0 and bit 0 of every state byte A cleared.
  void clear();
  // Count 0; the records' bytes stay as they are.
  void removeAll();

  EnemySyncRecord records[kCapacity];
  uint32_t idPlacements[kCapacity] = {};
  uint32_t idKeys[kCapacity] = {};
  uint8_t countdowns[kCapacity] = {};
  int32_t count = 0;

private:
  static uint32_t slotOf(uint64_t id);
  void indexEntry(int32_t i);
  void rebuildIndex();

  // Entry index + 1 per slot, 0 for an empty slot; linear probing.
  uint8_t m_slots[kSlots] = {};
};

// Stores a received record in a peer table: a peer match is overwritten;
// otherwise a full table first loses every record of the new one's placement,
// then (still full) its oldest; then the record is appended.
void storeEnemyPeerRecord(EnemySyncTable& table, const EnemySyncRecord& record);
// Stores a record of this machine's enemy: a local match is overwritten (its
// countdown kept); otherwise a full table loses its oldest and the record is
// appended with countdown 0.
void storeEnemyLocalRecord(EnemySyncTable& table, const EnemySyncRecord& record);

// Reads a received enemy sync command of size bytes: the record into out
// (zeroed first; a short form gets length 60 and its few fields) and the
// sending member into sender. False for anything that is not a well-formed
// command 64 from another member: record lengths other than 20, 60 and 64 or
// longer than the bytes received, a sender outside 0-3 or equal to
// localIndex, or a position or value that is not finite.
bool readEnemySyncCommand(const uint8_t* payload, uint32_t size, int32_t localIndex, EnemySyncRecord* out,
                          int32_t* sender);
