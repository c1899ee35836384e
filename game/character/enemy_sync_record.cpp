#include "game/character/enemy_sync_record.h"

#include <cfloat>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/character/chr_coop_identity.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_utils.h"

namespace {

constexpr uint64_t kCharaIdBits = 0xFFFF0000u;
constexpr uint64_t kIdentityBits = 0xFFFF40FFu; // chara id, flag bit 6, owner
constexpr uint32_t kHalfFields[] = {EnemySyncRecord::kPosition, EnemySyncRecord::kPosition + 2,
                                    EnemySyncRecord::kPosition + 4, EnemySyncRecord::kMoveSpeed,
                                    EnemySyncRecord::kTurnSpeed, EnemySyncRecord::kPendingValue};

float halfAt(const EnemySyncRecord& record, uint32_t offset) {
  const uint32_t bits = halfToFloatBits(record.read<uint16_t>(offset));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

} // namespace

void EnemySyncRecord::clear() {
  std::memset(bytes, 0, sizeof bytes);
  write<uint32_t>(kPlacement, kPlacementNone);
}

void EnemySyncRecord::writeShortBody(uint8_t* out) const {
  std::memset(out, 0, kLengthShort);
  out[0] = kind();
  std::memcpy(out + kLength, &kLengthShort, 2);
  std::memcpy(out + kShortKey, bytes + kKey, 4);
  std::memcpy(out + kShortPlacement, bytes + kPlacement, 4);
  std::memcpy(out + kShortSequence, bytes + kSequence, 4);
  std::memcpy(out + kShortState, bytes + kStateA, 3);
}

uint64_t EnemySyncRecord::localId() const {
  return static_cast<uint64_t>(placement()) << 32 | (key() & kCharaIdBits);
}

uint64_t EnemySyncRecord::peerId() const {
  const uint32_t p = placement();
  return static_cast<uint64_t>(p) << 32 | (key() & (isArrangementPlacement(p) ? kCharaIdBits : kIdentityBits));
}

int32_t EnemySyncRecord::sendInterval(const float* position) const {
  constexpr int32_t kBase = 10;
  if (kind() == kKindTarget)
    return kBase;
  const float dx = halfAt(*this, kPosition) - position[0];
  const float dz = halfAt(*this, kPosition + 4) - position[2];
  const float square = dx * dx + dz * dz;
  const float distance = square > FLT_MIN ? std::sqrt(square) : 0.0f;
  // A distance too large to count (or not a number) gives the longest interval.
  constexpr float kMaxTens = 200000000.0f;
  const float tens = std::floor(distance / 10.0f);
  return kBase + kBase * static_cast<int32_t>(tens < kMaxTens ? tens : kMaxTens);
}

bool EnemySyncRecord::hasFiniteValues() const {
  for (const uint32_t offset : kHalfFields)
    if ((read<uint16_t>(offset) & 0x7C00u) == 0x7C00u)
      return false;
  return true;
}

// ---- Tables

uint32_t EnemySyncTable::slotOf(uint64_t id) {
  const uint32_t mixed = (static_cast<uint32_t>(id >> 32) * 0x9E3779B1u ^ static_cast<uint32_t>(id)) * 0x85EBCA6Bu;
  return mixed >> (32 - kSlotBits);
}

void EnemySyncTable::indexEntry(int32_t i) {
  uint32_t s = slotOf(static_cast<uint64_t>(idPlacements[i]) << 32 | idKeys[i]);
  while (m_slots[s] != 0)
    s = (s + 1) & (kSlots - 1);
  m_slots[s] = static_cast<uint8_t>(i + 1);
}

void EnemySyncTable::rebuildIndex() {
  std::memset(m_slots, 0, sizeof m_slots);
  for (int32_t i = 0; i < count; ++i)
    indexEntry(i);
}

int32_t EnemySyncTable::find(uint64_t id) const {
  const uint32_t placement = static_cast<uint32_t>(id >> 32);
  const uint32_t low = static_cast<uint32_t>(id);
  // At most kCapacity of the kSlots slots are taken, so an empty slot ends every probe.
  for (uint32_t s = slotOf(id);; s = (s + 1) & (kSlots - 1)) {
    const int32_t i = static_cast<int32_t>(m_slots[s]) - 1;
    if (i < 0)
      return -1;
    if (i < count && idPlacements[i] == placement && idKeys[i] == low)
      return i;
  }
}

int32_t EnemySyncTable::scan(uint64_t id) const {
  const uint32_t placement = static_cast<uint32_t>(id >> 32);
  const uint32_t low = static_cast<uint32_t>(id);
  // Four identities a round; entries past the count are masked off.
  for (int32_t base = 0; base < count; base += 4) {
#if defined(__SSE2__)
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(idPlacements + base));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(idKeys + base));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi32(p, _mm_set1_epi32(static_cast<int32_t>(placement))),
                                       _mm_cmpeq_epi32(k, _mm_set1_epi32(static_cast<int32_t>(low))));
    uint32_t hits = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(both)));
#else
    uint32_t hits = 0;
    for (int32_t j = 0; j < 4; ++j)
      hits |= static_cast<uint32_t>(idPlacements[base + j] == placement && idKeys[base + j] == low) << j;
#endif
    const int32_t left = count - base;
    if (left < 4)
      hits &= (1u << left) - 1u;
    if (hits != 0)
      return base + __builtin_ctz(hits);
  }
  return -1;
}

void EnemySyncTable::removeAt(int32_t i) {
  if (i < 0 || i >= count)
    return;
  const size_t tail = static_cast<size_t>(count - i - 1);
  std::memmove(&records[i], &records[i + 1], tail * sizeof(EnemySyncRecord));
  std::memmove(&idPlacements[i], &idPlacements[i + 1], tail * sizeof(uint32_t));
  std::memmove(&idKeys[i], &idKeys[i + 1], tail * sizeof(uint32_t));
  std::memmove(&countdowns[i], &countdowns[i + 1], tail);
  --count;
  rebuildIndex();
}

int32_t EnemySyncTable::removePlacement(uint32_t placement) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (records[i].matchesPlacement(placement))
      continue;
    if (kept != i) {
      records[kept] = records[i];
      idPlacements[kept] = idPlacements[i];
      idKeys[kept] = idKeys[i];
      countdowns[kept] = countdowns[i];
    }
    ++kept;
  }
  const int32_t removed = count - kept;
  count = kept;
  if (removed != 0)
    rebuildIndex();
  return removed;
}

void EnemySyncTable::append(const EnemySyncRecord& record, uint64_t id) {
  if (count >= kCapacity)
    return;
  records[count].copyFrom(record);
  idPlacements[count] = static_cast<uint32_t>(id >> 32);
  idKeys[count] = static_cast<uint32_t>(id);
  countdowns[count] = 0;
  indexEntry(count);
  ++count;
}

void EnemySyncTable::removeAll() {
  count = 0;
  std::memset(m_slots, 0, sizeof m_slots);
}

void EnemySyncTable::clear() {
  removeAll();
  for (EnemySyncRecord& r : records)
    r.bytes[EnemySyncRecord::kStateA] &= static_cast<uint8_t>(~EnemySyncRecord::kValid);
}

namespace {

// A hit of id is overwritten; otherwise a full table first loses the
// records of the new one's placement (when asked), then its oldest.
void storeRecord(EnemySyncTable& table, const EnemySyncRecord& record, uint64_t id, bool evictPlacement) {
  const int32_t hit = table.find(id);
  if (hit >= 0) {
    table.records[hit].copyFrom(record);
    return;
  }
  if (evictPlacement && table.count >= EnemySyncTable::kCapacity)
    table.removePlacement(record.placement());
  if (table.count >= EnemySyncTable::kCapacity)
    table.removeAt(0);
  table.append(record, id);
}

} // namespace

void storeEnemyPeerRecord(EnemySyncTable& table, const EnemySyncRecord& record) {
  storeRecord(table, record, record.peerId(), true);
}

void storeEnemyLocalRecord(EnemySyncTable& table, const EnemySyncRecord& record) {
  storeRecord(table, record, record.localId(), false);
}

// ---- Receiving

bool readEnemySyncCommand(const uint8_t* payload, uint32_t size, int32_t localIndex, EnemySyncRecord* out,
                          int32_t* sender) {
  constexpr uint32_t kHeader = sizeof(CmCmdHeader);
  if (payload == nullptr || out == nullptr || sender == nullptr || size < kHeader + 4 || payload[0] != 64)
    return false;
  CmCmdHeader header;
  readCmCmdHeader(payload, size, &header);
  if (header.sender < 0 || header.sender > 3 || header.sender == localIndex)
    return false;
  uint16_t length;
  std::memcpy(&length, payload + kHeader + EnemySyncRecord::kLength, sizeof length);
  const bool known = length == EnemySyncRecord::kLengthShort || length == EnemySyncRecord::kLengthPartial ||
                     length == EnemySyncRecord::kLengthFull;
  if (!known || size - kHeader < length)
    return false;
  const uint8_t* body = payload + kHeader;
  EnemySyncRecord& r = *out;
  std::memset(r.bytes, 0, sizeof r.bytes);
  if (length == EnemySyncRecord::kLengthShort) {
    r.bytes[EnemySyncRecord::kKind] = body[0];
    r.write<uint16_t>(EnemySyncRecord::kLength, EnemySyncRecord::kLengthPartial);
    std::memcpy(r.bytes + EnemySyncRecord::kKey, body + EnemySyncRecord::kShortKey, 4);
    std::memcpy(r.bytes + EnemySyncRecord::kPlacement, body + EnemySyncRecord::kShortPlacement, 4);
    std::memcpy(r.bytes + EnemySyncRecord::kSequence, body + EnemySyncRecord::kShortSequence, 4);
    std::memcpy(r.bytes + EnemySyncRecord::kStateA, body + EnemySyncRecord::kShortState, 3);
  } else {
    std::memcpy(r.bytes, body, length);
  }
  if (!r.hasFiniteValues())
    return false;
  *sender = header.sender;
  return true;
}
