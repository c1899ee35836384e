// The 204-byte appearance image of a character beside the same image written
// from plain structs (one 28-byte and one 16-byte copy and eight 20-byte
// records stored field by field).
#include <cstdint>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "game/character/chr_base.h"

namespace {

struct PlainItem {
  uint16_t number;
  uint8_t category;
  uint8_t flags;
  uint32_t word70;
  int16_t value76;
  uint8_t plus;
  uint8_t byte81;
  int32_t value82;
};
struct PlainLooks {
  uint8_t header[28];
  int16_t overrides[8];
  PlainItem items[8];
};

void fillCharacter(CChrBase& chr) {
  chr.appearance.id = 1234;
  chr.appearance.selection = 5;
  for (int32_t i = 0; i < 8; ++i) {
    chr.graphicOverride.fields[i] = static_cast<int16_t>(i * 3 - 1);
    ITEM_DATA& item = chr.equipItems[i];
    item.number = static_cast<int16_t>(100 + i);
    item.category = static_cast<uint8_t>(i + 1);
    item.flags = 4;
    item.abilitySlot[0] = static_cast<uint16_t>(i);
    item.abilitySlot[1] = 0xFFFF;
    item.appearanceId = static_cast<uint16_t>(i * 7);
    item.plus = static_cast<uint8_t>(i);
    item.socketCount = 1;
    item.sockets[0] = static_cast<int16_t>(-i);
    item.sockets[1] = -1;
  }
}

PlainLooks plainOf(const CChrBase& chr) {
  PlainLooks looks{};
  std::memcpy(looks.header, &chr.appearance, sizeof looks.header);
  std::memcpy(looks.overrides, chr.graphicOverride.fields, sizeof looks.overrides);
  for (int32_t i = 0; i < 8; ++i) {
    const ITEM_DATA& item = chr.equipItems[i];
    PlainItem& p = looks.items[i];
    p.number = static_cast<uint16_t>(item.number);
    p.category = item.category;
    p.flags = item.flags;
    std::memcpy(&p.word70, item.abilitySlot, 4);
    p.value76 = static_cast<int16_t>(item.appearanceId);
    p.plus = item.plus;
    p.byte81 = item.socketCount;
    std::memcpy(&p.value82, item.sockets, 4);
  }
  return looks;
}

[[gnu::noinline]] void writePlain(uint8_t* b, const PlainLooks& looks) {
  std::memcpy(b, looks.header, 28);
  std::memcpy(b + 28, looks.overrides, 16);
  uint8_t* r = b + 44;
  for (int32_t i = 0; i < 8; ++i, r += 20) {
    const PlainItem& p = looks.items[i];
    std::memcpy(r, &p.number, 2);
    r[2] = p.category;
    r[3] = p.flags;
    std::memcpy(r + 4, &p.word70, 4);
    std::memcpy(r + 8, &p.value76, 2);
    r[10] = p.plus;
    r[11] = p.byte81;
    std::memcpy(r + 12, &p.value82, 4);
    r[16] = static_cast<uint8_t>(i);
  }
}

void BM_WriteAppearance(benchmark::State& state) {
  auto chr = std::make_unique<CChrBase>();
  fillCharacter(*chr);
  alignas(16) uint8_t buffer[CChrBase::kAppearanceImageSize] = {};
  alignas(16) uint8_t plain[CChrBase::kAppearanceImageSize] = {};
  chr->writeAppearance(buffer);
  writePlain(plain, plainOf(*chr));
  if (std::memcmp(buffer, plain, sizeof buffer) != 0)
    state.SkipWithError("the image differs from the plain form's");
  for (auto _ : state) {
    benchmark::DoNotOptimize(chr->writeAppearance(buffer));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * CChrBase::kAppearanceImageSize);
}
BENCHMARK(BM_WriteAppearance);

void BM_WriteAppearanceReference(benchmark::State& state) {
  auto chr = std::make_unique<CChrBase>();
  fillCharacter(*chr);
  const PlainLooks looks = plainOf(*chr);
  alignas(16) uint8_t buffer[CChrBase::kAppearanceImageSize] = {};
  for (auto _ : state) {
    writePlain(buffer, looks);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * CChrBase::kAppearanceImageSize);
}
BENCHMARK(BM_WriteAppearanceReference);

} // namespace
