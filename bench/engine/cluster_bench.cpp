// Decoding the packed fix-up tables of one 100,000-object list (two pointer
// members and one array member per object) against copying the same number
// of ready-made records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/cluster/packed_fixup.h"

namespace {

using namespace Radad::PSerialization::PBinary;

constexpr uint32_t kObjects = 100000;

void appendNumber(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

struct FixupTables {
  std::vector<uint8_t> m_pointerBytes;
  std::vector<uint8_t> m_arrayBytes;
  std::vector<PPointerFixup> m_pointers;  // what the bytes decode to
  std::vector<PArrayFixup> m_arrays;
};

// Pointer member 0 points at object i of list 1 (one value per record),
// pointer member 1 at object (i * 7) % count of list 2 at a target offset;
// every array holds 1 to 8 elements of 16 bytes, back to back.
const FixupTables& tables() {
  static const FixupTables* built = [] {
    auto* t = new FixupTables;
    t->m_pointerBytes = {0x78, 0x00, 0x01};  // each object, no user fix-ups, shared list 1, no offsets, no elements
    for (uint32_t i = 0; i < kObjects; ++i) {
      appendNumber(t->m_pointerBytes, i);
      t->m_pointers.push_back({0, i, i, 1, 0, 0, kNoUserFixup});
    }
    t->m_pointerBytes.insert(t->m_pointerBytes.end(), {0x38, 0x02, 0x02});  // the same with target offsets
    for (uint32_t i = 0; i < kObjects; ++i) {
      const uint32_t target = (i * 7) % kObjects;
      appendNumber(t->m_pointerBytes, target);
      appendNumber(t->m_pointerBytes, 16);
      t->m_pointers.push_back({1, i, target, 2, 16, 0, kNoUserFixup});
    }
    t->m_arrayBytes = {0x00, 0x04};  // each object, member 2
    uint32_t offset = 0;
    for (uint32_t i = 0; i < kObjects; ++i) {
      const uint32_t count = 1 + i % 8;
      appendNumber(t->m_arrayBytes, count);
      appendNumber(t->m_arrayBytes, offset);
      t->m_arrays.push_back({2, i, count, offset});
      offset += count * 16;
    }
    return t;
  }();
  return *built;
}

void BM_PackedFixupDecode(benchmark::State& state) {
  const FixupTables& t = tables();
  std::vector<PPointerFixup> pointers(t.m_pointers.size());
  std::vector<PArrayFixup> arrays(t.m_arrays.size());
  for (auto _ : state) {
    PPackedFixupCursor pointerCursor{t.m_pointerBytes.data(), t.m_pointerBytes.data(),
                                     t.m_pointerBytes.data() + t.m_pointerBytes.size()};
    PPackedFixupCursor arrayCursor{t.m_arrayBytes.data(), t.m_arrayBytes.data(),
                                   t.m_arrayBytes.data() + t.m_arrayBytes.size()};
    const auto pointerResult =
        unpackPointerFixups(pointerCursor, pointers.data(), static_cast<uint32_t>(pointers.size()), kObjects);
    const auto arrayResult =
        unpackArrayFixups(arrayCursor, arrays.data(), static_cast<uint32_t>(arrays.size()), kObjects);
    if (pointerResult != 0 || arrayResult != 0) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(pointers.data());
    benchmark::DoNotOptimize(arrays.data());
    benchmark::ClobberMemory();
  }
  if (std::memcmp(pointers.data(), t.m_pointers.data(), pointers.size() * sizeof(PPointerFixup)) != 0 ||
      std::memcmp(arrays.data(), t.m_arrays.data(), arrays.size() * sizeof(PArrayFixup)) != 0)
    state.SkipWithError("decoded records differ");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointers.size() + arrays.size()));
}
BENCHMARK(BM_PackedFixupDecode)->Unit(benchmark::kMicrosecond);

void BM_PackedFixupDecodeReference(benchmark::State& state) {
  const FixupTables& t = tables();
  std::vector<PPointerFixup> pointers(t.m_pointers.size());
  std::vector<PArrayFixup> arrays(t.m_arrays.size());
  for (auto _ : state) {
    std::copy(t.m_pointers.begin(), t.m_pointers.end(), pointers.begin());
    std::copy(t.m_arrays.begin(), t.m_arrays.end(), arrays.begin());
    benchmark::DoNotOptimize(pointers.data());
    benchmark::DoNotOptimize(arrays.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointers.size() + arrays.size()));
}
BENCHMARK(BM_PackedFixupDecodeReference)->Unit(benchmark::kMicrosecond);

} // namespace
