// The appearance-and-parts message of n equipment slots beside a plain copy
// of the same record bytes (20 x n).
#include <cstdint>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "game/character/chr_base.h"
#include "game/character/chr_part_entry_record.h"

namespace {

void fillEntries(CChrBase& chr) {
  chr.appearance.selection = 3;
  for (int32_t i = 0; i < CChrBase::kEquipSlots; ++i) {
    chr.graphicOverride.fields[i] = static_cast<int16_t>(i * 5 - 2);
    ITEM_DATA& item = chr.equipItems[i];
    item.number = static_cast<int16_t>(200 + i);
    item.category = static_cast<uint8_t>(i + 1);
    item.flags = 0x14;
    item.abilitySlot[0] = static_cast<uint16_t>(i * 11);
    item.abilitySlot[1] = 0xFFFF;
    item.appearanceId = static_cast<uint16_t>(i * 3);
    item.plus = static_cast<uint8_t>(i);
    item.socketCount = 2;
    item.sockets[0] = static_cast<int16_t>(-i);
    item.sockets[1] = -1;
  }
}

uint32_t maskOf(int64_t slots) { return slots >= 8 ? 0xFFu : (1u << slots) - 1u; }

void BM_WritePartEntries(benchmark::State& state) {
  auto chr = std::make_unique<CChrBase>();
  fillEntries(*chr);
  const uint32_t mask = maskOf(state.range(0));
  alignas(16) uint8_t buffer[20 + 8 * kPartEntryRecordSize] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(chr->writePartEntries(buffer, mask));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (20 + 20 * state.range(0)));
}
BENCHMARK(BM_WritePartEntries)->Arg(8);

// The records prepared once, then copied: what a struct copy would cost.
void BM_WritePartEntriesReference(benchmark::State& state) {
  auto chr = std::make_unique<CChrBase>();
  fillEntries(*chr);
  const int64_t slots = state.range(0);
  alignas(16) uint8_t records[8 * kPartEntryRecordSize] = {};
  chr->writePartEntriesOnly(records, maskOf(slots));
  alignas(16) uint8_t buffer[8 * kPartEntryRecordSize] = {};
  const size_t bytes = static_cast<size_t>(slots) * kPartEntryRecordSize;
  for (auto _ : state) {
    benchmark::DoNotOptimize(records);
    std::memcpy(buffer, records, bytes);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WritePartEntriesReference)->Arg(8);

} // namespace
