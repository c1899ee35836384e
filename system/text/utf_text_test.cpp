#include "system/text/utf_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Text placed so that its terminator is the last readable byte: the page after
// it is PROT_NONE, so any read past the terminator faults.
class GuardedText {
public:
  GuardedText() {
    m_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_base = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (m_base != nullptr) mprotect(m_base + m_page, m_page, PROT_NONE);
  }
  ~GuardedText() {
    if (m_base != nullptr) munmap(m_base, 2 * m_page);
  }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  bool valid() const { return m_base != nullptr; }
  // Copies the bytes and a terminator to the end of the readable page.
  char* place(const std::string& bytes) {
    char* s = m_base + m_page - bytes.size() - 1;
    std::memcpy(s, bytes.data(), bytes.size());
    s[bytes.size()] = '\0';
    return s;
  }

private:
  std::size_t m_page = 0;
  char* m_base = nullptr;
};

std::u16string decodeAll(const char* s) {
  char16_t out[256];
  const int32_t n = utf8ToUtf16(out, s, 256);
  EXPECT_GE(n, 1);
  return std::u16string(out);
}

std::string encodeAll(const char16_t* s) {
  char out[1024];
  utf16ToUtf8(out, s, 1024);
  return std::string(out);
}

// ------------------------------------------------------------ utf8LeadLength

TEST(Utf8LeadLength, ByteRanges) {
  struct Case {
    uint8_t from, to;
    int32_t length;
  };
  const Case cases[] = {{0x00, 0x7F, 1}, {0x80, 0xBF, 0}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3},
                        {0xF0, 0xF7, 4}, {0xF8, 0xFB, 5}, {0xFC, 0xFF, 0}};
  for (const Case& k : cases) {
    for (uint32_t b = k.from; b <= k.to; ++b) EXPECT_EQ(utf8LeadLength(static_cast<uint8_t>(b)), k.length) << b;
  }
}

// ------------------------------------------------------------ utf8ToUtf16

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::u16string units;
};

const DecodeCase kDecodeCases[] = {
    {"empty", "", u""},
    {"ascii", "Ab 1~", u"Ab 1~"},
    {"two-byte", "\xC3\xA9", u"\u00E9"},
    {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
    {"mixed", "a\xC3\xA9\xE6\x97\xA5z", u"a\u00E9\u65E5z"},
    {"highest two- and three-byte", "\xDF\xBF\xEF\xBF\xBF", u"\u07FF\uFFFF"},
    {"four-byte dropped", "x\xF0\x9F\x98\x80y", u"xy"},
    {"five-byte lead dropped", "x\xF8y", u"xy"},
    {"stray continuation skipped", "a\x80\xBF" "b", u"ab"},
    {"invalid lead 0xFF skipped", "a\xFF" "b", u"ab"},
    {"surrogate half kept alone", "\xED\xA0\x80", std::u16string(1, char16_t{0xD800})},
    {"truncated two-byte", "a\xC3", u"a"},
    {"truncated three-byte after one", "a\xE2\x82", u"a"},
    {"truncated three-byte after lead", "a\xE2", u"a"},
};

TEST(Utf8ToUtf16, TableOfInputs) {
  for (const DecodeCase& k : kDecodeCases) {
    SCOPED_TRACE(k.name);
    const int32_t expectedCount = static_cast<int32_t>(k.units.size()) + 1;
    std::vector<char16_t> out(64, char16_t{0xAAAA});
    EXPECT_EQ(utf8ToUtf16(out.data(), k.utf8.c_str(), 64), expectedCount);
    EXPECT_EQ(std::u16string(out.data()), k.units);
    EXPECT_EQ(utf8ToUtf16(nullptr, k.utf8.c_str(), 64), expectedCount) << "counting";
    // Exactly enough room.
    std::fill(out.begin(), out.end(), char16_t{0xAAAA});
    EXPECT_EQ(utf8ToUtf16(out.data(), k.utf8.c_str(), expectedCount), expectedCount);
    EXPECT_EQ(std::u16string(out.data()), k.units);
    EXPECT_EQ(out[expectedCount], char16_t{0xAAAA});
  }
}

// Byte-at-a-time decoding of the same rules, to check the block path against.
std::u16string plainDecode(const std::string& s, std::size_t maxUnits) {
  std::u16string units;
  std::size_t i = 0;
  while (i < s.size() && units.size() < maxUnits) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      units.push_back(b);
      i += 1;
    } else if (b < 0xC0 || b >= 0xF0) {
      i += 1;
    } else if (b < 0xE0) {
      if (i + 1 >= s.size()) break;
      units.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else {
      if (i + 2 >= s.size()) break;
      units.push_back(static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
      i += 3;
    }
  }
  return units;
}

TEST(Utf8ToUtf16, LongMixedTextAtEveryCapacity) {
  // ASCII runs of every length up to 40 between other characters, long enough
  // to cross the decoder's blocks and look-ahead windows, some cut short at the end.
  std::mt19937 rng(7);
  const char* others[] = {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\x80", "\xFF", "\xD0\xB4"};
  for (int32_t round = 0; round < 60; ++round) {
    std::string text;
    const std::size_t target = 50 + rng() % 900;
    while (text.size() < target) {
      const uint32_t run = rng() % 41;
      for (uint32_t i = 0; i < run; ++i) text.push_back(static_cast<char>('!' + rng() % 90));
      text += others[rng() % 6];
    }
    if (round % 3 == 1) text += "\xE2\x82";
    if (round % 3 == 2) text += "\xC3";
    const std::u16string all = plainDecode(text, text.size());
    SCOPED_TRACE(round);
    EXPECT_EQ(utf8ToUtf16(nullptr, text.c_str(), 0), static_cast<int32_t>(all.size()) + 1);
    const int32_t capacities[] = {1, 2, 8, 9, 16, 17, 24, 100, 255, 256, 257, 300, static_cast<int32_t>(all.size()) + 1};
    for (int32_t capacity : capacities) {
      std::vector<char16_t> out(static_cast<std::size_t>(capacity) + 32, char16_t{0xAAAA});
      const std::u16string expected = all.substr(0, static_cast<std::size_t>(capacity - 1));
      const int32_t n = utf8ToUtf16(out.data(), text.c_str(), capacity);
      ASSERT_EQ(n, static_cast<int32_t>(expected.size()) + 1) << capacity;
      EXPECT_EQ(std::u16string(out.data(), expected.size()), expected) << capacity;
      EXPECT_EQ(out[expected.size()], 0);
      // Nothing is written after the terminator.
      for (std::size_t i = expected.size() + 1; i < out.size(); ++i) ASSERT_EQ(out[i], char16_t{0xAAAA}) << capacity;
    }
  }
}

TEST(Utf8ToUtf16, CapacityLimitsUnits) {
  char16_t out[8];
  std::fill(std::begin(out), std::end(out), char16_t{0xAAAA});
  EXPECT_EQ(utf8ToUtf16(out, "ab\xC3\xA9" "cd", 3), 3);
  EXPECT_EQ(std::u16string(out), u"ab");
  EXPECT_EQ(out[3], char16_t{0xAAAA});

  EXPECT_EQ(utf8ToUtf16(out, "ab\xC3\xA9" "cd", 4), 4);
  EXPECT_EQ(std::u16string(out), u"ab\u00E9");

  EXPECT_EQ(utf8ToUtf16(out, "abc", 1), 1);
  EXPECT_EQ(out[0], 0);
}

TEST(Utf8ToUtf16, NoRoomOnlyCounts) {
  for (int32_t capacity : {0, -1, -1000}) {
    char16_t out[2] = {char16_t{0xAAAA}, char16_t{0xAAAA}};
    EXPECT_EQ(utf8ToUtf16(out, "a\xC3\xA9\xE2\x82\xAC", capacity), 4) << capacity;
    EXPECT_EQ(out[0], char16_t{0xAAAA}) << capacity;
  }
}

TEST(Utf8ToUtf16, NullSource) {
  char16_t out[2] = {char16_t{0xAAAA}, char16_t{0xAAAA}};
  EXPECT_EQ(utf8ToUtf16(out, nullptr, 2), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(utf8ToUtf16(nullptr, nullptr, 0), 0);
}

TEST(Utf8ToUtf16Shared, FillsTheSharedBufferUpTo511Units) {
  const char16_t* a = utf8ToUtf16Shared("x\xC3\xA9");
  EXPECT_EQ(std::u16string(a), u"x\u00E9");
  const std::string longText(600, 'q');
  const char16_t* b = utf8ToUtf16Shared(longText.c_str());
  EXPECT_EQ(a, b) << "one buffer for every call";
  EXPECT_EQ(std::u16string(b), std::u16string(511, u'q'));
}

// ------------------------------------------------------------ utf16ToUtf8

TEST(Utf16ToUtf8, EncodesEachUnitOnItsOwn) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Az", "Az"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
      // A surrogate pair becomes two 3-byte sequences, not one character.
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
  };
  for (const Case& k : cases) {
    char out[32];
    std::memset(out, 0x55, sizeof out);
    const int32_t expected = static_cast<int32_t>(k.utf8.size()) + 1;
    EXPECT_EQ(utf16ToUtf8(out, k.units.c_str(), 32), expected) << k.utf8;
    EXPECT_EQ(std::string(out), k.utf8);
    EXPECT_EQ(utf16ToUtf8(nullptr, k.units.c_str(), 32), expected) << "counting";
    EXPECT_EQ(utf16ToUtf8(out, k.units.c_str(), expected), expected) << "exact room";
    EXPECT_EQ(std::string(out), k.utf8);
  }
}

TEST(Utf16ToUtf8, NeverSplitsASequenceAndAlwaysTerminates) {
  struct Case {
    int32_t capacity;
    std::string written;
    int32_t result;
  };
  // "a" (1 byte) + U+00E9 (2) + U+20AC (3): 6 bytes in all.
  const Case cases[] = {
      {1, "", 0}, {2, "a", 1}, {3, "a", 1}, {4, "a\xC3\xA9", 3}, {6, "a\xC3\xA9", 3}, {7, "a\xC3\xA9\xE2\x82\xAC", 7},
  };
  for (const Case& k : cases) {
    char out[16];
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(utf16ToUtf8(out, u"a\u00E9\u20AC", k.capacity), k.result) << k.capacity;
    EXPECT_EQ(std::string(out), k.written) << k.capacity;
    EXPECT_EQ(out[k.capacity], 0x55) << "nothing beyond the capacity";
  }
}

TEST(Utf16ToUtf8, NoRoomNullSource) {
  char out[4] = {0x55, 0x55, 0x55, 0x55};
  EXPECT_EQ(utf16ToUtf8(out, u"\u00E9", 0), 3);
  EXPECT_EQ(utf16ToUtf8(out, u"\u00E9", -3), 3);
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(utf16ToUtf8(out, nullptr, 4), 0);
  EXPECT_EQ(out[0], 0);
}

TEST(UtfConversions, RoundTrips) {
  // Every unit of the basic plane except the surrogates and 0 survives
  // UTF-16 -> UTF-8 -> UTF-16, in chunks.
  std::u16string units;
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    units.push_back(static_cast<char16_t>(u));
  }
  for (std::size_t at = 0; at < units.size(); at += 200) {
    const std::u16string chunk = units.substr(at, 200);
    const std::string utf8 = encodeAll(chunk.c_str());
    EXPECT_EQ(utf8CountChars(utf8.c_str()), static_cast<int32_t>(chunk.size()));
    EXPECT_EQ(decodeAll(utf8.c_str()), chunk) << at;
  }
  // Well-formed UTF-8 of the basic plane survives the other way round.
  const std::string text = "Plain, \xC3\xA9t\xC3\xA9, \xCE\xB1\xCE\xB2, \xE6\x97\xA5\xE6\x9C\xAC, \xEF\xBC\x81";
  EXPECT_EQ(encodeAll(decodeAll(text.c_str()).c_str()), text);
}

// ------------------------------------------------------------ measurements

TEST(Utf8CountChars, Cases) {
  struct Case {
    std::string s;
    int32_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3\xA9\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 1},       // counted as one character
      {"\xF8\x88\x80\x80\x80z", 2},  // five-byte form steps five bytes
      {"\x80" "abc", 0},             // invalid lead
      {"ab\xC3\xA9\xFF", 0},         // invalid lead later on
      {"ab\xE2\x82", 2},             // cut short: the incomplete character is not counted
  };
  for (const Case& k : cases) EXPECT_EQ(utf8CountChars(k.s.c_str()), k.count) << k.s;
  EXPECT_EQ(utf8CountChars(nullptr), 0);
}

TEST(Utf8LineBytes, Cases) {
  struct Case {
    std::string s;
    int32_t bytes;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\ncd", 2},
      {"\nab", 0},
      {"\xC3\xA9\xE2\x82\xAC\nx", 5},
      {"ab\x80" "cd", 2},   // stops before an invalid lead byte
      {"ab\xE2\x82", 2},    // stops before a sequence cut short
      {std::string(600, 'x'), 512},
      {std::string(300, 'x') + std::string(300 * 2, '\0'), 300},
  };
  for (const Case& k : cases) EXPECT_EQ(utf8LineBytes(k.s.c_str()), k.bytes) << k.s.size();
  // The 512-character limit counts characters, not bytes.
  std::string wide;
  for (int32_t i = 0; i < 600; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(utf8LineBytes(wide.c_str()), 1024);
  EXPECT_EQ(utf8LineBytes(nullptr), 0);
}

TEST(Utf8TrimIncomplete, Cases) {
  struct Case {
    std::string s;
    int32_t removed;
    std::string after;
  };
  const Case cases[] = {
      {"ab\xE2\x82", 2, "ab"},
      {"ab\xE2\x82\xAC", 0, "ab\xE2\x82\xAC"},
      {"abc", 0, "abc"},
      {"", 0, ""},
      {"\xC3", 1, ""},
      {"a\xF0\x9F\x98", 3, "a"},
      {"a\xF0\x9F\x98\x80", 0, "a\xF0\x9F\x98\x80"},
      {"\xC3\xA9\xA9", 3, ""},                 // lead with more continuation bytes than it takes
      {"a\x80\x80\x80\x80\x80", 0, "a\x80\x80\x80\x80\x80"},  // no start within five bytes
  };
  for (const Case& k : cases) {
    std::vector<char> buffer(k.s.begin(), k.s.end());
    buffer.push_back('\0');
    EXPECT_EQ(utf8TrimIncomplete(buffer.data()), k.removed) << k.s;
    EXPECT_EQ(std::string(buffer.data()), k.after);
  }
  EXPECT_EQ(utf8TrimIncomplete(nullptr), 0);
}

TEST(Utf8CopyTrim, CopiesBoundedAndTrims) {
  char dst[8];
  std::memset(dst, 0x55, sizeof dst);
  utf8CopyTrim(dst, "ab\xE2\x82\xAC" "cdef", 5);  // "ab" + 2 bytes of the euro sign
  EXPECT_EQ(std::string(dst), "ab");

  utf8CopyTrim(dst, "ab\xE2\x82\xAC" "cdef", 6);
  EXPECT_EQ(std::string(dst), "ab\xE2\x82\xAC");

  utf8CopyTrim(dst, "xyz", 1);
  EXPECT_EQ(dst[0], '\0');

  utf8CopyTrim(dst, nullptr, 8);
  EXPECT_EQ(dst[0], '\0');

  dst[0] = 'k';
  utf8CopyTrim(dst, "abc", 0);
  EXPECT_EQ(dst[0], 'k');
}

// ------------------------------------------------------------ reads stop at the terminator

TEST(Utf8Readers, NeverReadPastTheTerminator) {
  GuardedText guard;
  ASSERT_TRUE(guard.valid());
  const std::string longAscii(300, 'a');
  const std::string tails[] = {"ab\xC3",           "ab\xE2",       "ab\xE2\x82",          "\xF0\x9F",
                               "\xF8\x88\x80",     "\xE2",         "a\xC3\xA9",           longAscii,
                               longAscii + "\xE2", longAscii + "\xC3", std::string(17, 'b') + "\xE2\x82"};
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail.size());
    const char* s = guard.place(tail);
    const std::u16string expected = plainDecode(tail, tail.size());
    char16_t out[512];
    EXPECT_EQ(utf8ToUtf16(out, s, 512), static_cast<int32_t>(expected.size()) + 1);
    EXPECT_EQ(std::u16string(out), expected);
    EXPECT_EQ(utf8ToUtf16(nullptr, s, 0), static_cast<int32_t>(expected.size()) + 1);
    EXPECT_GE(utf8CountChars(s), 0);
    EXPECT_LE(utf8LineBytes(s), static_cast<int32_t>(tail.size()));
    // Copy and trim cut exactly the incomplete character that trimming in place cuts.
    char copy[512];
    utf8CopyTrim(copy, s, 512);
    EXPECT_EQ(std::string(copy).size() + static_cast<std::size_t>(utf8TrimIncomplete(guard.place(tail))),
              tail.size());
  }
  // A source shorter than the copy size.
  char copy[64];
  utf8CopyTrim(copy, guard.place("short"), 64);
  EXPECT_EQ(std::string(copy), "short");
}

// ------------------------------------------------------------ bounded lengths

TEST(BoundedLength, NarrowAndWide) {
  EXPECT_EQ(strnlenSafe(nullptr, 10), 0u);
  EXPECT_EQ(strnlenSafe("hello", 10), 5u);
  EXPECT_EQ(strnlenSafe("hello", 3), 3u);
  EXPECT_EQ(strnlenSafe("", 3), 0u);
  EXPECT_EQ(strnlenSafe(nullptr), 0u);
  EXPECT_EQ(strnlenSafe(std::string(200, 'a').c_str()), 128u);
  EXPECT_EQ(strnlenSafe("abc"), 3u);
  EXPECT_EQ(wcsnlenSafe(nullptr, 10), 0u);
  EXPECT_EQ(wcsnlenSafe(L"h\u00E9llo", 10), 5u);
  EXPECT_EQ(wcsnlenSafe(L"hello", 2), 2u);
  // Guarded: a bound beyond the terminator stops at the terminator.
  GuardedText guard;
  ASSERT_TRUE(guard.valid());
  EXPECT_EQ(strnlenSafe(guard.place("abc"), 1000), 3u);
}

} // namespace
