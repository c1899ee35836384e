#include "game/battle/battle_calc.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "game/data/sys_tables.h"

namespace BattleCalc {

namespace {

// Two blocks: the live one and the one the next writer fills. A block is
// written again only by the publication after the one that retired it.
BATTLE_CALC_DATA g_blocks[2] = {};
std::atomic<const BATTLE_CALC_DATA*> g_live{&g_blocks[0]};
// Serialises writers (the load and both callers of applyTunedConstants) and
// the take-in of a tuning payload.
std::mutex g_writeLock;
std::atomic<TuningSource*> g_tuning{nullptr};

// Fills the block that is not live and publishes it. Called under g_writeLock.
void publishLocked(const uint8_t* bytes, int32_t size) {
  const BATTLE_CALC_DATA* live = g_live.load(std::memory_order_relaxed);
  BATTLE_CALC_DATA* next = live == &g_blocks[0] ? &g_blocks[1] : &g_blocks[0];
  const int32_t n = size < kBattleCalcSize ? size : kBattleCalcSize;
  auto* out = reinterpret_cast<uint8_t*>(next);
  std::memcpy(out, bytes, static_cast<std::size_t>(n));
  std::memset(out + n, 0, static_cast<std::size_t>(kBattleCalcSize - n));
  g_live.store(next, std::memory_order_release);
}

} // namespace

const BATTLE_CALC_DATA* liveConstants() { return g_live.load(std::memory_order_acquire); }

bool publishConstants(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size <= 0)
    return false;
  std::lock_guard<std::mutex> lock(g_writeLock);
  publishLocked(bytes, size);
  return true;
}

bool loadBattleCalcData() {
  const uint8_t* table = getSysTable(kBattleCalcTable);
  if (table == nullptr)
    return false;
  return publishConstants(table, sysTableSize[kBattleCalcTable]);
}

TuningSource* setTuningSource(TuningSource* source) {
  std::lock_guard<std::mutex> lock(g_writeLock);
  return g_tuning.exchange(source, std::memory_order_acq_rel);
}

void applyTunedConstants(bool onlyWhenPending) {
  std::lock_guard<std::mutex> lock(g_writeLock);
  TuningSource* source = g_tuning.load(std::memory_order_acquire);
  if (source != nullptr && (source->state.load(std::memory_order_acquire) & TuningSource::kBattlePayloadPending) != 0) {
    if (source->takeIn != nullptr)
      source->takeIn(*source);
    source->state.fetch_and(static_cast<uint8_t>(~TuningSource::kBattlePayloadPending), std::memory_order_acq_rel);
  } else if (onlyWhenPending) {
    return;
  }
  if (source == nullptr || source->payload == nullptr)
    return;
  // The constants are live once the sys tables are ready, so the stored
  // table is the one to match and to overwrite.
  const uint8_t* table = getSysTable(kBattleCalcTable);
  const int32_t tableSize = sysTableSize[kBattleCalcTable];
  if (table == nullptr || source->payloadLength != tableSize)
    return;
  // The loader owns the table's buffer and allows rewriting it in place
  // (reloadSysTable does the same); its size never changes.
  std::memcpy(const_cast<uint8_t*>(table), source->payload, static_cast<std::size_t>(tableSize));
  publishLocked(table, tableSize);
}

// ---- Formulas: filled in below once the views' interfaces exist.

float calcPlainDamageBase(IAtkBase&, IDefBase&, int32_t) { return 0.0f; }
float calcSkillDamageBase(IAtkBase&, IDefBase&, int32_t) { return 0.0f; }
float calcBreakSkillDamageBase(IAtkBase&, IDefBase&, int32_t) { return 0.0f; }
float calcAdjustedAttack(IAtkBase&, IDefBase&, IDefBase*, float) { return 0.0f; }
float getClampedDefence(IDefBase&) { return 1.0f; }
float calcDamageScale(IAtkBase&, IDefBase&, bool, IDefBase*, float) { return 0.0f; }
float calcDamageBase(IAtkBase&, IDefBase&, bool, IDefBase*, float, int32_t) { return 0.0f; }
float calcDamageTakenRate(IAtkBase&, IDefBase&) { return 1.0f; }
float calcFinalDamage(IAtkBase&, IDefBase&, float, float, bool, float, uint8_t, int32_t, float, int32_t, float, float,
                      float, float, IDefBase*, float, int32_t) {
  return 0.0f;
}
float calcHitChance(IAtkBase&, IDefBase&) { return 0.0f; }
float calcCriticalChance(IAtkBase&, IDefBase&) { return 0.0f; }
float calcEffectChance(IAtkBase&, IDefBase&, int32_t, float) { return 0.0f; }

} // namespace BattleCalc
