#include "game/character/chr_vitals.h"

#include <atomic>
#include <cstring>

#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/data/limited_value.h"
#include "game/event/script_globals.h"
#include "game/online/coop_host_copy.h"

namespace {

constexpr int32_t kPositionCount = 4;
constexpr int32_t kHpGlobal[kPositionCount] = {30, 33, 36, 39};
constexpr int32_t kPointsGlobal[kPositionCount] = {32, 35, 38, 41};

// The chara ids of the four positions (0 when the party record is missing
// or the slot is empty).
void positionIds(uint16_t ids[kPositionCount]) {
  const CHR_PARTY_DATA* party = getReadPartyData();
  ids[0] = party != nullptr ? party->mainId : 0;
  for (int32_t i = 1; i < kPositionCount; ++i)
    ids[i] = party != nullptr ? party->members[i - 1] : 0;
}

CChrBase* positionChr(const CChrManagerCm* manager, uint16_t id) {
  return id != 0 && manager != nullptr ? manager->resolveChrId(id, -1) : nullptr;
}

void clearGlobals() {
  for (int32_t i = 0; i < kPositionCount; ++i) {
    writeSharedScriptGlobal(kHpGlobal[i], 0);
    writeSharedScriptGlobal(kPointsGlobal[i], 0);
  }
}

bool useHostGlobals() { return NetMatching::isInSession() && !NetMatching::isHost(); }

} // namespace

int32_t readSharedScriptGlobal(int32_t n) {
  if (n < 0 || n > 255)
    return 0;
  if (useHostGlobals()) {
    int32_t* word = hostScriptGlobal(n);
    return word != nullptr ? std::atomic_ref<int32_t>(*word).load(std::memory_order_relaxed) : 0;
  }
  return getScriptVar(n);
}

void writeSharedScriptGlobal(int32_t n, int32_t value) {
  if (n < 0 || n > 255)
    return;
  if (useHostGlobals()) {
    if (int32_t* word = hostScriptGlobal(n))
      std::atomic_ref<int32_t>(*word).store(value, std::memory_order_relaxed);
    return;
  }
  setScriptVar(n, value);
}

void saveVitalsToGlobals(const CChrManagerCm* manager) {
  uint16_t ids[kPositionCount];
  positionIds(ids);
  for (int32_t i = 0; i < kPositionCount; ++i) {
    const CChrBase* chr = positionChr(manager, ids[i]);
    int32_t hp = 0;
    int32_t points = 0;
    if (chr != nullptr) {
      const CHR_PARAM& p = chr->param.param;
      if (p.hp != p.hpMax)
        hp = p.hp == 0 ? 1 : static_cast<int32_t>(static_cast<uint64_t>(p.hp) & 0xFFFFFFFFu);
      if (p.hp2 != p.hp2Max)
        points = p.hp2 < 1 ? 1 : p.hp2;
    }
    writeSharedScriptGlobal(kHpGlobal[i], hp);
    writeSharedScriptGlobal(kPointsGlobal[i], points);
  }
}

void restoreVitalsFromGlobals(CChrManagerCm* manager, bool mapSkipsRestore) {
  if (!mapSkipsRestore) {
    uint16_t ids[kPositionCount];
    positionIds(ids);
    for (int32_t i = 0; i < kPositionCount; ++i) {
      CChrBase* chr = positionChr(manager, ids[i]);
      if (chr == nullptr)
        continue;
      int64_t hp = readSharedScriptGlobal(kHpGlobal[i]);
      if (hp != 0) {
        // A negative saved value reads as the largest value: a full refill.
        LimitDetail::apply<int64_t>(&hp, hp, false, hp < 0, 0, INT64_MAX, LimitReportKind::S32, 0, INT64_MAX);
        chr->setHp(hp);
      }
      const int32_t points = readSharedScriptGlobal(kPointsGlobal[i]);
      if (points >= 1) {
        CHR_PARAM& p = chr->param.param;
        const int32_t value = points < p.hp2Max ? points : p.hp2Max;
        LimitDetail::apply<int32_t>(&p.hp2, value, value < 0, false, 0, 0, LimitReportKind::S32, 0, INT32_MAX);
      }
    }
  }
  clearGlobals();
}

void restoreVitalsFull(CChrManagerCm* manager) {
  uint16_t ids[kPositionCount];
  positionIds(ids);
  for (int32_t i = 0; i < kPositionCount; ++i) {
    if (CHR_PROGRESS_DATA* record = ids[i] != 0 ? getChrProgressData(ids[i]) : nullptr) {
      // Minutes, seconds, effect id and the spare bytes after them.
      std::memset(reinterpret_cast<uint8_t*>(record) + offsetof(CHR_PROGRESS_DATA, timedMinutes), 0, 16);
    }
    CChrBase* chr = positionChr(manager, ids[i]);
    if (chr == nullptr)
      continue;
    CHR_PARAM& p = chr->param.param;
    chr->setHp(p.hpMax);
    LimitDetail::apply<int32_t>(&p.hp2, p.hp2Max, p.hp2Max < 0, false, 0, 0, LimitReportKind::U32Unknown, 0,
                                INT32_MAX);
  }
  clearGlobals();
}
