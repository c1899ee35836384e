// Text typed from the physical keyboard when the platform's own text input is
// unavailable: a bounded multi-line UTF-16 text, the keyboard state of the
// frame, and typing through the game language's keyboard layout with dead keys.
#pragma once

#include <cstdint>
#include <memory>

// One key of a keyboard layout.
struct KEY_CHAR_INFO {
  char16_t normal;     // without Shift (0: nothing)
  char16_t shifted;    // with Shift (0: nothing)
  uint8_t capsAffects; // Caps Lock inverts Shift for this key
};

// The 256-entry layout table of a game language; null for languages without one.
const KEY_CHAR_INFO* sysKeyLayoutForLanguage(int32_t language);

class CSysTextInputBuffer {
public:
  // Pending accents of dead keys.
  enum DeadKey : int32_t { kNone = 0, kCircumflex, kDiaeresis, kAcute, kGrave, kTilde };

  // Allocates capacity units plus one for the NUL written after the text; false
  // when the storage cannot be had.
  bool init(uint32_t capacity, uint32_t maxLines, uint32_t maxLineChars, uint32_t maxChars);
  // Appends one unit under the limits; true when appended or c is 0.
  bool appendChar(char16_t c);
  // Types one virtual key if it was typed this frame; returns the character it
  // produced (0 when none).
  char16_t typeKey(uint8_t vk);
  bool isShiftDown() const;
  bool isCapsLock() const;
  // Writes the NUL unit after the text.
  void terminate();
  // Empties the text.
  void clear();

  const char16_t* text() const { return m_text.get(); }
  uint32_t capacity = 0;
  uint32_t length = 0;
  uint32_t maxLines = 0, maxLineChars = 0, maxChars = 0;
  uint8_t keyState[256] = {};
  uint8_t typedKeys[256] = {};
  int32_t deadKey = kNone;
  // Game language choosing the layout (1 English until the window sets it).
  int32_t language = 1;

private:
  std::unique_ptr<char16_t[]> m_text;
};
