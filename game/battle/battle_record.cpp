#include "game/battle/battle_record.h"

#include <atomic>

#include "game/battle/battle_clock.h"
#include "game/battle/reaction_mng.h"

namespace BattleRecode {
namespace {
constexpr uint32_t kIdentityMask = 0xffff40ffu; // chara id, flag bit 6, owner

// The eleven watches of a pair: reaction kind and the event's two id words.
struct WatchKind {
  int32_t kind;
  int32_t id;
};
constexpr WatchKind kWatches[CBattleRecodeBase::kEntryCount] = {
    {5, 0}, {7, 0}, {5, -2}, {8, 0}, {9, 0}, {16, 0}, {17, 0}, {10, 0}, {11, 0}, {12, 0}, {18, 0},
};

std::atomic<CBattleRecodeMng*> g_instance{nullptr};

bool sameIdentity(CChrKey a, CChrKey b) { return ((a.value ^ b.value) & kIdentityMask) == 0; }

// Holds the mutex for one scope (none when it was not created).
struct Hold {
  MutexGuard& guard;
  bool held;
  explicit Hold(MutexGuard& g) : guard(g), held(waitMutexGuard(&g)) {}
  ~Hold() {
    if (held)
      releaseMutexGuard(&guard);
  }
};
} // namespace

void CBattleRecodeBase::release() {
  Reaction::CReactionMng* reactions = Reaction::CReactionMng::instance();
  if (reactions == nullptr)
    return;
  for (int32_t& index : entries) {
    if (index >= 0)
      reactions->resetEntry(index);
  }
  clear();
}

void CBattleRecodeBase::clear() {
  for (int32_t& index : entries)
    index = -1;
  age = 0.0f;
  subject = CChrKey{};
  opponent = CChrKey{};
}

CBattleRecodeMng::CBattleRecodeMng() {
  openMutexGuard(&m_mutex, "BattleRecodeMng");
  CBattleRecodeMng* expected = nullptr;
  g_instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

CBattleRecodeMng::~CBattleRecodeMng() {
  CBattleRecodeMng* expected = this;
  g_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  stop();
  releaseAll();
  closeMutexGuard(&m_mutex);
}

void CBattleRecodeMng::updateRecords() {
  const float step = battleFrameStep();
  Hold hold(m_mutex);
  for (CBattleRecodeBase& record : m_records) {
    if (!record.isFree())
      record.age += step;
  }
}

int32_t CBattleRecodeMng::findRecordLocked(CChrKey subject, CChrKey opponent) const {
  for (int32_t i = 0; i < kRecordCount; ++i) {
    const CBattleRecodeBase& record = m_records[i];
    if (record.subject.value >= 0x10000u && sameIdentity(record.subject, subject) &&
        sameIdentity(record.opponent, opponent))
      return i;
  }
  return -1;
}

bool CBattleRecodeMng::addBattleRecord(CChrKey subject, CChrKey opponent) {
  Hold hold(m_mutex);
  if (findRecordLocked(subject, opponent) >= 0)
    return true;
  Reaction::CReactionMng* reactions = Reaction::CReactionMng::instance();
  if (reactions == nullptr)
    return false;
  CBattleRecodeBase* slot = nullptr;
  for (CBattleRecodeBase& record : m_records) {
    if (record.isFree()) {
      slot = &record;
      break;
    }
  }
  if (slot == nullptr)
    return false;
  slot->subject = subject;
  slot->opponent = opponent;
  for (int32_t i = 0; i < CBattleRecodeBase::kEntryCount; ++i) {
    Reaction::REACTION_EVENT event;
    event.kind = kWatches[i].kind;
    event.charaId0 = subject.charaId();
    event.charaId1 = opponent.charaId();
    event.ids[0] = kWatches[i].id;
    event.ids[1] = kWatches[i].id;
    slot->entries[i] = reactions->addEntry(event);
    if (slot->entries[i] < 0) {
      slot->release();
      return false;
    }
  }
  return true;
}

bool CBattleRecodeMng::removeBattleRecord(CChrKey subject, CChrKey opponent) {
  Hold hold(m_mutex);
  const int32_t index = findRecordLocked(subject, opponent);
  if (index < 0)
    return false;
  m_records[index].release();
  return true;
}

void CBattleRecodeMng::releaseAll() {
  Hold hold(m_mutex);
  for (CBattleRecodeBase& record : m_records)
    record.release();
}

void CBattleRecodeMng::updateForPlayer(CChrKey player, const BattleOpponent* list, int32_t count) {
  bool anyOrdinary = false;
  for (int32_t i = 0; i < count; ++i)
    anyOrdinary = anyOrdinary || !list[i].highRank;
  if (anyOrdinary)
    addBattleRecord(player, CChrKey{});
  else
    removeBattleRecord(player, CChrKey{});

  CChrKey opponents[kRecordCount];
  int32_t collected = 0;
  {
    Hold hold(m_mutex);
    for (const CBattleRecodeBase& record : m_records) {
      if (record.subject.value >= 0x10000u && sameIdentity(record.subject, player))
        opponents[collected++] = record.opponent;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!list[i].highRank)
      continue;
    // One opponent at a time: a record naming another opponent keeps this
    // one out (the group record, with its empty opponent, does not count).
    bool other = false;
    for (int32_t j = 0; j < collected && !other; ++j)
      other = opponents[j].value != 0 && !sameIdentity(opponents[j], list[i].key);
    if (!other)
      addBattleRecord(player, list[i].key);
  }
  for (int32_t j = 0; j < collected; ++j) {
    if (opponents[j].value == 0)
      continue;
    bool listed = false;
    for (int32_t i = 0; i < count && !listed; ++i)
      listed = list[i].highRank && sameIdentity(opponents[j], list[i].key);
    if (!listed)
      removeBattleRecord(player, opponents[j]);
  }
}

CBattleRecodeMng* CBattleRecodeMng::instance() { return g_instance.load(std::memory_order_acquire); }

CBattleRecodeBase CBattleRecodeMng::record(int32_t index) const {
  CBattleRecodeBase copy;
  if (index < 0 || index >= kRecordCount)
    return copy;
  Hold hold(m_mutex);
  copy.age = m_records[index].age;
  copy.subject = m_records[index].subject;
  copy.opponent = m_records[index].opponent;
  for (int32_t i = 0; i < CBattleRecodeBase::kEntryCount; ++i)
    copy.entries[i] = m_records[index].entries[i];
  return copy;
}

int32_t CBattleRecodeMng::usedCount() const {
  Hold hold(m_mutex);
  int32_t n = 0;
  for (const CBattleRecodeBase& record : m_records)
    n += record.isFree() ? 0 : 1;
  return n;
}

} // namespace BattleRecode
