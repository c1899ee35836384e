// The sub-message window: text balloons over characters and the lines they
// say. The window keeps what it was asked to show (text, character, duration,
// peer), newest last, so the game's views and tests can read it back.
//
// Threads: characters show texts from their phase jobs; every call takes the
// window's mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CSubMsgWindow {
public:
  struct Shown {
    std::u16string text;
    const void* character = nullptr;
    int32_t duration = 0;
    uint8_t peer = 0xFF;
    bool line = false;  // shown as a said line
  };

  // Shows a text for a character; false while the window refuses texts.
  bool showText(const char16_t* text, const void* character, int32_t duration, uint8_t peer);
  // Shows a said line for a character; false while the window refuses texts.
  bool showLine(const char16_t* text, const void* character);
  // Closes the character's texts (they stay in the shown list).
  void close(const void* character);
  // The character's window (this one while it shows a text of it), or null.
  static CSubMsgWindow* findByCharacter(CSubMsgWindow* window, const void* character);

  std::vector<Shown> shown() const;
  void clear();
  void setRefusing(bool refusing);

  // The UI's window (null: none, or while the UI is closing).
  static CSubMsgWindow* get();
  static CSubMsgWindow* install(CSubMsgWindow* window);
  static void setUiClosing(bool closing);

private:
  bool add(const char16_t* text, const void* character, int32_t duration, uint8_t peer, bool line);

  mutable std::mutex m_mutex;
  std::vector<Shown> m_shown;
  std::vector<const void*> m_open;
  bool m_refusing = false;
};
