// UTF-8 to UTF-16 decoding of mixed text against a plain decoder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system/text/utf_text.h"

namespace {

// ASCII words with 2-byte (Latin, Greek, Cyrillic) and 3-byte (CJK, symbols)
// characters, as message text mixes them.
const std::string& mixedText() {
  static const std::string text = [] {
    const char* fragments[] = {
        "The quick brown fox jumps over the lazy dog. ",
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65, na\xC3\xAFve fa\xC3\xA7\x61\x64\x65. ",
        "\xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0 \xD0\xBD\xD0\xB5\xD1\x82 ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82 ",
        "Level 12 \xE2\x86\x92 13, cost 500\xE2\x82\xAC. ",
    };
    std::string s;
    while (s.size() < 4096) {
      for (const char* p : fragments) s += p;
    }
    return s;
  }();
  return text;
}

// A straightforward decoder of 1- to 3-byte sequences: one branch per lead
// byte class, no guard against sequences cut short.
__attribute__((noinline)) int32_t referenceUtf8ToUtf16(char16_t* out, const char* s, int32_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  int32_t n = 0;
  while (*p != 0 && n < capacity - 1) {
    const uint32_t c = *p;
    if (c < 0x80) {
      out[n++] = static_cast<char16_t>(c);
      p += 1;
    } else if (c < 0xC0) {
      p += 1;
    } else if (c < 0xE0) {
      out[n++] = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c < 0xF0) {
      out[n++] = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      p += 1;
    }
  }
  out[n] = 0;
  return n + 1;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::string& text = mixedText();
  std::vector<char16_t> out(text.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(utf8ToUtf16(out.data(), text.c_str(), static_cast<int32_t>(out.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

void BM_Utf8ToUtf16Reference(benchmark::State& state) {
  const std::string& text = mixedText();
  std::vector<char16_t> out(text.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(referenceUtf8ToUtf16(out.data(), text.c_str(), static_cast<int32_t>(out.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16Reference);

} // namespace
