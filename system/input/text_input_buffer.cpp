#include "system/input/text_input_buffer.h"

#include <array>
#include <new>

namespace {
using Table = std::array<KEY_CHAR_INFO, 256>;

enum Layout : int32_t { kJapanese, kFrench, kSpanish, kGerman, kItalian, kBrazilian, kLatinAmerican, kLayoutCount };

struct KeyRow {
  uint8_t vk;
  char16_t normal, shifted;
  uint8_t caps;
};

// Letters, space and the numeric keypad are the same on every layout here.
constexpr Table commonKeys() {
  Table table{};
  for (char16_t c = u'A'; c <= u'Z'; ++c)
    table[c] = {static_cast<char16_t>(c + 0x20), c, 1};
  table[0x20] = {u' ', u' ', 0};
  for (int32_t i = 0; i < 10; ++i)
    table[0x60 + i] = {static_cast<char16_t>(u'0' + i), 0, 0};
  table[0x6A] = {u'*', u'*', 0};
  table[0x6B] = {u'+', u'+', 0};
  table[0x6D] = {u'-', u'-', 0};
  table[0x6E] = {u'.', u'.', 0};
  table[0x6F] = {u'/', u'/', 0};
  return table;
}

template <size_t N>
constexpr Table makeTable(const KeyRow (&rows)[N]) {
  Table table = commonKeys();
  for (const KeyRow& row : rows)
    table[row.vk] = {row.normal, row.shifted, row.caps};
  return table;
}

// Digits with their shifted characters, unshifted digit first.
#define DIGITS(s1, s2, s3, s4, s5, s6, s7, s8, s9, s0)                                                            \
  {0x31, u'1', s1, 0}, {0x32, u'2', s2, 0}, {0x33, u'3', s3, 0}, {0x34, u'4', s4, 0}, {0x35, u'5', s5, 0},         \
      {0x36, u'6', s6, 0}, {0x37, u'7', s7, 0}, {0x38, u'8', s8, 0}, {0x39, u'9', s9, 0}, {0x30, u'0', s0, 0}

constexpr KeyRow kJapaneseRows[] = {
    DIGITS(u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', 0),
    {0xBA, u':', u'*', 0}, {0xBB, u';', u'+', 0}, {0xBC, u',', u'<', 0}, {0xBD, u'-', u'=', 0},
    {0xBE, u'.', u'>', 0}, {0xBF, u'/', u'?', 0}, {0xC0, u'@', u'`', 0}, {0xDB, u'[', u'{', 0},
    {0xDC, u'\\', u'|', 0}, {0xDD, u']', u'}', 0}, {0xDE, u'^', u'~', 0}, {0xE2, u'\\', u'_', 0}};

// AZERTY: the digit row types symbols unless shifted, and Caps Lock types digits.
constexpr KeyRow kFrenchRows[] = {
    {0x31, u'&', u'1', 1}, {0x32, 0xE9, u'2', 1}, {0x33, u'"', u'3', 1}, {0x34, u'\'', u'4', 1},
    {0x35, u'(', u'5', 1}, {0x36, u'-', u'6', 1}, {0x37, 0xE8, u'7', 1}, {0x38, u'_', u'8', 1},
    {0x39, 0xE7, u'9', 1}, {0x30, 0xE0, u'0', 1},
    {0xBA, u'$', 0xA3, 0}, {0xBB, u'=', u'+', 0}, {0xBC, u',', u'?', 0}, {0xBE, u';', u'.', 0},
    {0xBF, u':', u'/', 0}, {0xC0, 0xF9, u'%', 0}, {0xDB, u')', 0xB0, 0}, {0xDC, u'*', 0xB5, 0},
    {0xDD, u'^', 0xA8, 0}, {0xDE, 0xB2, 0, 0}, {0xDF, u'!', 0xA7, 0}, {0xE2, u'<', u'>', 0}};

constexpr KeyRow kSpanishRows[] = {
    DIGITS(u'!', u'"', 0xB7, u'$', u'%', u'&', u'/', u'(', u')', u'='),
    {0xBA, u'`', u'^', 0}, {0xBB, u'+', u'*', 0}, {0xBC, u',', u';', 0}, {0xBD, u'-', u'_', 0},
    {0xBE, u'.', u':', 0}, {0xBF, 0xE7, 0xC7, 1}, {0xC0, 0xF1, 0xD1, 1}, {0xDB, u'\'', u'?', 0},
    {0xDC, 0xBA, 0xAA, 0}, {0xDD, 0xA1, 0xBF, 0}, {0xDE, 0xB4, 0xA8, 0}, {0xE2, u'<', u'>', 0}};

constexpr KeyRow kGermanRows[] = {
    DIGITS(u'!', u'"', 0xA7, u'$', u'%', u'&', u'/', u'(', u')', u'='),
    {0xBA, 0xFC, 0xDC, 1}, {0xBB, u'+', u'*', 0}, {0xBC, u',', u';', 0}, {0xBD, u'-', u'_', 0},
    {0xBE, u'.', u':', 0}, {0xBF, u'#', u'\'', 0}, {0xC0, 0xF6, 0xD6, 1}, {0xDB, 0xDF, u'?', 0},
    {0xDC, u'^', 0xB0, 0}, {0xDD, 0xB4, u'`', 0}, {0xDE, 0xE4, 0xC4, 1}, {0xE2, u'<', u'>', 0}};

constexpr KeyRow kItalianRows[] = {
    DIGITS(u'!', u'"', 0xA3, u'$', u'%', u'&', u'/', u'(', u')', u'='),
    {0xBA, 0xE8, 0xE9, 0}, {0xBB, u'+', u'*', 0}, {0xBC, u',', u';', 0}, {0xBD, u'-', u'_', 0},
    {0xBE, u'.', u':', 0}, {0xBF, 0xF9, 0xA7, 0}, {0xC0, 0xF2, 0xE7, 0}, {0xDB, u'\'', u'?', 0},
    {0xDC, u'\\', u'|', 0}, {0xDD, 0xEC, u'^', 0}, {0xDE, 0xE0, 0xB0, 0}, {0xE2, u'<', u'>', 0}};

constexpr KeyRow kBrazilianRows[] = {
    DIGITS(u'!', u'@', u'#', u'$', u'%', 0xA8, u'&', u'*', u'(', u')'),
    {0xBA, 0xE7, 0xC7, 1}, {0xBB, u'=', u'+', 0}, {0xBC, u',', u'<', 0}, {0xBD, u'-', u'_', 0},
    {0xBE, u'.', u'>', 0}, {0xBF, u';', u':', 0}, {0xC0, u'\'', u'"', 0}, {0xC1, u'/', u'?', 0},
    {0xDB, 0xB4, u'`', 0}, {0xDC, u']', u'}', 0}, {0xDD, u'[', u'{', 0}, {0xDE, u'~', u'^', 0},
    {0xE2, u'\\', u'|', 0}};

constexpr KeyRow kLatinAmericanRows[] = {
    DIGITS(u'!', u'"', u'#', u'$', u'%', u'&', u'/', u'(', u')', u'='),
    {0xBA, 0xB4, 0xA8, 0}, {0xBB, u'+', u'*', 0}, {0xBC, u',', u';', 0}, {0xBD, u'-', u'_', 0},
    {0xBE, u'.', u':', 0}, {0xBF, u'}', u']', 0}, {0xC0, 0xF1, 0xD1, 1}, {0xDB, u'\'', u'?', 0},
    {0xDC, u'|', 0xB0, 0}, {0xDD, 0xBF, 0xA1, 0}, {0xDE, u'{', u'[', 0}, {0xE2, u'<', u'>', 0}};
#undef DIGITS

constexpr Table kTables[kLayoutCount] = {makeTable(kJapaneseRows), makeTable(kFrenchRows),
                                         makeTable(kSpanishRows),  makeTable(kGermanRows),
                                         makeTable(kItalianRows),  makeTable(kBrazilianRows),
                                         makeTable(kLatinAmericanRows)};

// The layout of a game language; -1 for languages that have none.
int32_t layoutOf(int32_t language) {
  switch (language) {
  case 2: return kFrench;
  case 3: return kSpanish;
  case 4: return kGerman;
  case 5: return kItalian;
  case 17: return kBrazilian;
  case 20: return kLatinAmerican;
  case 0: case 1: case 9: case 10: case 11: case 18: return kJapanese;
  default: return language > 22 ? kJapanese : -1;
  }
}

bool hasDeadKeys(int32_t layout) { return layout != kJapanese && layout != kItalian; }

// The accent a dead key starts; kNone when the key is no dead key with this Shift state.
int32_t deadAccent(int32_t layout, uint8_t vk, bool shift) {
  using B = CSysTextInputBuffer;
  switch (layout) {
  case kFrench:
    if (vk == 0xDD) return shift ? B::kDiaeresis : B::kCircumflex;
    break;
  case kSpanish:
    if (vk == 0xBA) return shift ? B::kCircumflex : B::kGrave;
    if (vk == 0xDE) return shift ? B::kDiaeresis : B::kAcute;
    break;
  case kGerman:
    if (vk == 0xDC) return shift ? B::kNone : B::kCircumflex;
    if (vk == 0xDD) return shift ? B::kGrave : B::kAcute;
    break;
  case kBrazilian:
    if (vk == 0xDB) return shift ? B::kGrave : B::kAcute;
    if (vk == 0xDE) return shift ? B::kCircumflex : B::kTilde;
    break;
  case kLatinAmerican:
    if (vk == 0xBA) return shift ? B::kDiaeresis : B::kAcute;
    break;
  default: break;
  }
  return B::kNone;
}

char16_t accentAlone(int32_t accent) {
  static constexpr char16_t kAlone[] = {0, 0x5E, 0xA8, 0xB4, 0x60, 0x7E};
  return accent > 0 && accent <= 5 ? kAlone[accent] : 0;
}

// The precomposed letter of an accent and a letter key, 0 when they do not compose.
char16_t compose(int32_t accent, uint8_t vk, bool upper) {
  struct Composition {
    uint8_t letter;
    char16_t upper, lower;
  };
  static constexpr Composition kCircumflex[] = {{'A', 0xC2, 0xE2}, {'E', 0xCA, 0xEA}, {'I', 0xCE, 0xEE},
                                                {'O', 0xD4, 0xF4}, {'U', 0xDB, 0xFB}};
  static constexpr Composition kDiaeresis[] = {{'A', 0xC4, 0xE4}, {'E', 0xCB, 0xEB}, {'I', 0xCF, 0xEF},
                                               {'O', 0xD6, 0xF6}, {'U', 0xDC, 0xFC}, {'Y', 0x178, 0xFF}};
  static constexpr Composition kAcute[] = {{'A', 0xC1, 0xE1}, {'E', 0xC9, 0xE9}, {'I', 0xCD, 0xED},
                                           {'O', 0xD3, 0xF3}, {'U', 0xDA, 0xFA}, {'Y', 0xDD, 0xFD}};
  static constexpr Composition kGrave[] = {{'A', 0xC0, 0xE0}, {'E', 0xC8, 0xE8}, {'I', 0xCC, 0xEC},
                                           {'O', 0xD2, 0xF2}, {'U', 0xD9, 0xF9}};
  static constexpr Composition kTilde[] = {{'A', 0xC3, 0xE3}, {'N', 0xD1, 0xF1}, {'O', 0xD5, 0xF5}};
  const Composition* list = nullptr;
  size_t count = 0;
  switch (accent) {
  case CSysTextInputBuffer::kCircumflex: list = kCircumflex, count = std::size(kCircumflex); break;
  case CSysTextInputBuffer::kDiaeresis: list = kDiaeresis, count = std::size(kDiaeresis); break;
  case CSysTextInputBuffer::kAcute: list = kAcute, count = std::size(kAcute); break;
  case CSysTextInputBuffer::kGrave: list = kGrave, count = std::size(kGrave); break;
  case CSysTextInputBuffer::kTilde: list = kTilde, count = std::size(kTilde); break;
  default: return 0;
  }
  for (size_t i = 0; i < count; ++i)
    if (list[i].letter == vk)
      return upper ? list[i].upper : list[i].lower;
  return 0;
}
} // namespace

const KEY_CHAR_INFO* sysKeyLayoutForLanguage(int32_t language) {
  int32_t layout = layoutOf(language);
  return layout < 0 ? nullptr : kTables[layout].data();
}

bool CSysTextInputBuffer::init(uint32_t capacityUnits, uint32_t lines, uint32_t lineChars, uint32_t chars) {
  // One unit more than the capacity: the window writes a NUL after a full text.
  m_text.reset(new (std::nothrow) char16_t[static_cast<size_t>(capacityUnits) + 1]());
  if (!m_text)
    return false;
  capacity = capacityUnits;
  length = 0;
  maxLines = lines;
  maxLineChars = lineChars;
  maxChars = chars;
  deadKey = kNone;
  return true;
}

void CSysTextInputBuffer::terminate() {
  if (m_text)
    m_text[length] = 0;
}

void CSysTextInputBuffer::clear() {
  length = 0;
  deadKey = kNone;
  terminate();
}

bool CSysTextInputBuffer::isShiftDown() const { return (keyState[0x10] & 0x80) != 0; }
bool CSysTextInputBuffer::isCapsLock() const { return (keyState[0x14] & 0x01) != 0; }

bool CSysTextInputBuffer::appendChar(char16_t c) {
  if (!m_text)
    return false;
  uint32_t breaks = 0, lastLineStart = 0;
  // The used units only: a NUL or a fixed scan limit would measure the wrong line
  // in texts longer than that limit.
  for (uint32_t i = 0; i < length; ++i)
    if (m_text[i] == 0x0A) {
      ++breaks;
      lastLineStart = i + 1;
    }
  uint32_t lines = breaks + 1;
  uint32_t characters = length - breaks;
  if (characters >= maxChars)
    return false;
  if (c == 0)
    return true;
  uint32_t lineChars = length - lastLineStart;
  if (lineChars >= maxLineChars) {
    if (lines >= maxLines || length + 2 > capacity)
      return false;
    m_text[length++] = 0x0A; // wrap onto a new line
  }
  if (length >= capacity)
    return false;
  m_text[length++] = c;
  deadKey = kNone;
  return true;
}

char16_t CSysTextInputBuffer::typeKey(uint8_t vk) {
  if (!(typedKeys[vk] & 0x80))
    return 0;
  int32_t layout = layoutOf(language);
  if (layout < 0)
    return 0;
  const KEY_CHAR_INFO& key = kTables[layout][vk];
  bool shift = isShiftDown() != (isCapsLock() && key.capsAffects);
  char16_t tableChar = shift ? key.shifted : key.normal;
  char16_t c = tableChar;
  if (hasDeadKeys(layout)) {
    if (deadKey == kNone) {
      int32_t accent = deadAccent(layout, vk, shift);
      if (accent != kNone) {
        deadKey = accent;
        return 0;
      }
    } else {
      char16_t composed = compose(deadKey, vk, shift);
      if (composed) {
        c = composed;
      } else {
        if (tableChar == 0)
          return 0; // Shift and the like leave the accent pending
        if (length < capacity)
          appendChar(accentAlone(deadKey));
      }
      deadKey = kNone; // consumed, even when a limit refused the text
    }
  }
  if (c != 0 && length < capacity)
    appendChar(c);
  return c;
}
