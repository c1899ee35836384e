// The general window of the UI toolkit: a message box of a kind on a layer,
// with a title message and a body text, and a state byte the callers poll
// (1 idle, 2-6 opening, showing and closing, 7 closed).
//
// The toolkit's drawing does not exist yet: a shown window is noted in the
// shown-window log and reads closed at once, as if confirmed on the frame
// it opened. Game-main micro-thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CGeneralWindow {
  static constexpr uint8_t kStateIdle = 1;
  static constexpr uint8_t kStateShowing = 4;
  static constexpr uint8_t kStateClosed = 7;
  int32_t kind = 0;
  int32_t layer = 0;
  uint8_t state = kStateIdle;
  int32_t titleMessageId = 0;
  std::string text;
};

// A new idle window (null when out of memory).
CGeneralWindow* createGeneralWindow(int32_t kind, int32_t layer);
void destroyGeneralWindow(CGeneralWindow* window);
// Shows the title message and the text; nothing for a null window.
void showGeneralWindow(CGeneralWindow* window, int32_t titleMessageId, const std::string& text);

// What the windows showed, oldest first, and emptying the log (tests, tools).
struct GeneralWindowShow {
  int32_t kind;
  int32_t layer;
  int32_t titleMessageId;
  std::string text;
};
std::vector<GeneralWindowShow> shownGeneralWindows();
void clearShownGeneralWindows();
