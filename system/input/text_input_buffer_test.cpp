#include "system/input/text_input_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr uint8_t kShift = 0x10, kCaps = 0x14;

// A buffer and one frame of typing: each key goes down alone in its own frame,
// with Shift as given, as the window would drive it.
class TextTyping {
public:
  explicit TextTyping(int32_t language, uint32_t capacity = 64) {
    EXPECT_TRUE(buffer.init(capacity, 4, 40, 200));
    buffer.language = language;
  }
  void type(uint8_t vk, bool shift = false) {
    for (uint8_t& k : buffer.typedKeys)
      k = 0;
    buffer.keyState[kShift] = shift ? 0x80 : 0;
    buffer.typedKeys[vk] = 0x80;
    for (int32_t key = 0; key < 256 && buffer.length < buffer.capacity; ++key)
      buffer.typeKey(static_cast<uint8_t>(key));
    buffer.terminate();
  }
  std::u16string text() const { return std::u16string(buffer.text(), buffer.length); }
  CSysTextInputBuffer buffer;
};

struct DeadKeyCase {
  const char* name;
  int32_t language;
  std::vector<std::pair<uint8_t, bool>> keys; // vk, shift
  std::u16string expected;
};

TEST(TextInputDeadKeys, ComposeOrEnterAccent) {
  const DeadKeyCase cases[] = {
      {"fr circumflex a", 2, {{0xDD, false}, {'A', false}}, u"\u00E2"},
      {"fr circumflex A", 2, {{0xDD, false}, {'A', true}}, u"\u00C2"},
      {"fr diaeresis y", 2, {{0xDD, true}, {'Y', false}}, u"\u00FF"},
      {"fr diaeresis Y", 2, {{0xDD, true}, {'Y', true}}, u"\u0178"},
      {"fr circumflex z", 2, {{0xDD, false}, {'Z', false}}, u"^z"},
      {"fr shift alone keeps accent", 2, {{0xDD, false}, {kShift, true}, {'E', true}}, u"\u00CA"},
      {"de shifted 0xDC is no dead key", 4, {{0xDC, true}}, u"\u00B0"},
      {"de acute A", 4, {{0xDD, false}, {'A', true}}, u"\u00C1"},
      {"de grave a", 4, {{0xDD, true}, {'A', false}}, u"\u00E0"},
      {"br tilde n", 17, {{0xDE, false}, {'N', false}}, u"\u00F1"},
      {"br tilde e", 17, {{0xDE, false}, {'E', false}}, u"~e"},
      {"es acute o", 3, {{0xDE, false}, {'O', false}}, u"\u00F3"},
      {"latam diaeresis u", 20, {{0xBA, true}, {'U', false}}, u"\u00FC"},
      {"it has no dead keys", 5, {{0xBA, false}, {0xBA, true}}, u"\u00E8\u00E9"},
  };
  for (const DeadKeyCase& c : cases) {
    TextTyping typing(c.language);
    for (const auto& [vk, shift] : c.keys)
      typing.type(vk, shift);
    EXPECT_EQ(typing.text(), c.expected) << c.name;
    EXPECT_EQ(typing.buffer.deadKey, 0) << c.name;
  }
}

TEST(TextInputDeadKeys, CapsLockCapitalisesComposedLetter) {
  TextTyping typing(2);
  typing.buffer.keyState[kCaps] = 0x01;
  typing.type(0xDD);
  typing.type('E');
  EXPECT_EQ(typing.text(), u"\u00CA");
}

struct LayoutRow {
  int32_t language;
  uint8_t vk;
  char16_t normal, shifted;
};

TEST(TextInputLayouts, TellingRows) {
  const LayoutRow rows[] = {
      {0, '0', u'0', 0},           {1, 0xBA, u':', u'*'},      {0, 0xC0, u'@', u'`'},
      {9, 0xE2, u'\\', u'_'},      {30, 'Q', u'q', u'Q'},     {2, 0x31, u'&', u'1'},
      {2, 0x32, 0xE9, u'2'},       {4, 0xDB, 0xDF, u'?'},     {3, 0xC0, 0xF1, 0xD1},
      {20, 0xC0, 0xF1, 0xD1},      {5, 0xBA, 0xE8, 0xE9},     {4, 0x08, 0, 0},
      {1, 0x0D, 0, 0},
  };
  for (const LayoutRow& row : rows) {
    const KEY_CHAR_INFO* table = sysKeyLayoutForLanguage(row.language);
    ASSERT_NE(table, nullptr) << row.language;
    EXPECT_EQ(table[row.vk].normal, row.normal) << row.language << " vk " << int(row.vk);
    EXPECT_EQ(table[row.vk].shifted, row.shifted) << row.language << " vk " << int(row.vk);
  }
  for (int32_t language : {6, 7, 8, 12, 16, 19, 21, 22, -1})
    EXPECT_EQ(sysKeyLayoutForLanguage(language), nullptr) << language;
}

TEST(TextInputLayouts, FrenchCapsLockTypesDigits) {
  TextTyping typing(2);
  typing.buffer.keyState[kCaps] = 0x01;
  typing.type(0x31);
  typing.type('B');
  EXPECT_EQ(typing.text(), u"1B");
}

TEST(TextInputLayouts, RussianTypesNothing) {
  TextTyping typing(8);
  typing.type('A');
  typing.type(0x20);
  EXPECT_EQ(typing.buffer.length, 0u);
}

TEST(TextInputLayouts, KeysOfOneFrameEnterInKeyCodeOrder) {
  TextTyping typing(1);
  typing.buffer.typedKeys['C'] = 0x80;
  typing.buffer.typedKeys['A'] = 0x80;
  for (int32_t key = 0; key < 256; ++key)
    typing.buffer.typeKey(static_cast<uint8_t>(key));
  EXPECT_EQ(typing.text(), u"ac");
}

TEST(TextInputLimits, WrapAtLineLengthWithinLineLimit) {
  for (uint32_t maxLines : {2u, 1u}) {
    CSysTextInputBuffer buffer;
    ASSERT_TRUE(buffer.init(32, maxLines, 5, 100));
    std::vector<bool> results;
    for (char16_t c = u'a'; c <= u'f'; ++c)
      results.push_back(buffer.appendChar(c));
    std::u16string text(buffer.text(), buffer.length);
    if (maxLines == 2) {
      EXPECT_EQ(text, u"abcde\nf");
      EXPECT_TRUE(results.back());
    } else {
      EXPECT_EQ(text, u"abcde");
      EXPECT_FALSE(results.back());
    }
  }
}

TEST(TextInputLimits, MaxCharsCountsCharactersNotBreaks) {
  CSysTextInputBuffer buffer;
  ASSERT_TRUE(buffer.init(32, 2, 3, 6));
  for (char16_t c : std::u16string(u"abcdef"))
    ASSERT_TRUE(buffer.appendChar(c));
  EXPECT_EQ(buffer.length, 7u);
  EXPECT_EQ(std::u16string(buffer.text(), buffer.length), u"abc\ndef");
  EXPECT_FALSE(buffer.appendChar(u'g'));
  EXPECT_FALSE(buffer.appendChar(0)); // the limit test comes first
  EXPECT_EQ(buffer.length, 7u);
}

TEST(TextInputLimits, ZeroAppendsNothing) {
  CSysTextInputBuffer buffer;
  ASSERT_TRUE(buffer.init(8, 1, 8, 8));
  EXPECT_TRUE(buffer.appendChar(0));
  EXPECT_EQ(buffer.length, 0u);
}

TEST(TextInputLimits, WrapNeedsRoomForTheCharacter) {
  CSysTextInputBuffer buffer;
  ASSERT_TRUE(buffer.init(4, 3, 3, 10));
  for (char16_t c : std::u16string(u"abc"))
    ASSERT_TRUE(buffer.appendChar(c));
  EXPECT_FALSE(buffer.appendChar(u'd')); // a break and 'd' would need 5 units
  EXPECT_EQ(buffer.length, 3u);
}

// A text longer than 256 units: the last line is measured from the real end of
// the text, not from a fixed scan window.
TEST(TextInputLimits, LongTextMeasuresItsLastLine) {
  CSysTextInputBuffer buffer;
  ASSERT_TRUE(buffer.init(600, 10, 100, 1000));
  for (int line = 0; line < 3; ++line) {
    for (int i = 0; i < 100; ++i)
      ASSERT_TRUE(buffer.appendChar(u'x'));
  }
  // Three full lines of 100 with automatic breaks: 302 units.
  EXPECT_EQ(buffer.length, 302u);
  std::u16string text(buffer.text(), buffer.length);
  EXPECT_EQ(text[100], u'\n');
  EXPECT_EQ(text[201], u'\n');
  ASSERT_TRUE(buffer.appendChar(u'y'));
  EXPECT_EQ(buffer.text()[302], u'\n'); // the 101st character of line 3 wraps
  EXPECT_EQ(buffer.text()[303], u'y');
}

TEST(TextInputLimits, FullBufferKeepsRoomForTerminator) {
  CSysTextInputBuffer buffer;
  ASSERT_TRUE(buffer.init(3, 1, 10, 10));
  for (char16_t c : std::u16string(u"abcd"))
    buffer.appendChar(c);
  EXPECT_EQ(buffer.length, 3u);
  buffer.terminate(); // writes into the extra unit
  EXPECT_EQ(buffer.text()[3], 0);
}
} // namespace
