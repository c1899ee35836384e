// Message text by id over 50,000 texts with sparse ids into the millions, with
// the id substitution, against std::lower_bound over the same sorted ids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/message_table.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr int32_t kTexts = 50000;
constexpr int32_t kProbes = 4096;

struct Setup {
  std::vector<uint8_t> image;
  std::vector<int32_t> ids; // sorted
  std::vector<const char*> texts;
  std::vector<int32_t> probes;

  Setup() {
    Offs3Builder builder(kOffs3Plain, true);
    uint32_t x = 12345;
    int32_t id = 500000;
    for (int32_t i = 0; i < kTexts; ++i) {
      x = x * 1664525u + 1013904223u;
      id += 1 + static_cast<int32_t>((x >> 8) % 120); // ids from 500,000 to about 3.5 million
      ids.push_back(id);
      std::vector<uint8_t> text = offs3Bytes("message " + std::to_string(id));
      text.push_back(0);
      builder.add(id, std::move(text));
    }
    image = builder.build();
    publishMessageTable(image.data(), static_cast<int64_t>(image.size()));
    for (const int32_t listed : ids)
      texts.push_back(getMessageText(listed));
    for (int32_t i = 0; i < kProbes; ++i) {
      x = x * 1664525u + 1013904223u;
      const int32_t probe = ids[(x >> 8) % ids.size()];
      probes.push_back(i % 8 == 7 ? probe + 1 : probe); // some misses between ids
    }
  }
};

const Setup& setup() {
  static const Setup s;
  return s;
}

void BM_GetMessageText(benchmark::State& state) {
  const Setup& s = setup();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(getMessageText(s.probes[i++ & (kProbes - 1)], true));
}
BENCHMARK(BM_GetMessageText);

void BM_GetMessageTextReference(benchmark::State& state) {
  const Setup& s = setup();
  size_t i = 0;
  for (auto _ : state) {
    const int32_t id = s.probes[i++ & (kProbes - 1)];
    const auto at = std::lower_bound(s.ids.begin(), s.ids.end(), id);
    benchmark::DoNotOptimize(at != s.ids.end() && *at == id ? s.texts[static_cast<size_t>(at - s.ids.begin())] : "");
  }
}
BENCHMARK(BM_GetMessageTextReference);

} // namespace
