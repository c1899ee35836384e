// The text service and its glyph stack, as far as the frame calls them.
#pragma once

#include <cstdint>

class CMsgFontStack {
public:
  // The glyph stack of the text service (null until the service has one).
  static CMsgFontStack* getInstance();
  // Per-frame step of the glyph stack.
  void frameStep();

  // 0: the inline-icon drawing doubles its horizontal spacing (languages
  // written with spaces between words); 1 otherwise.
  uint8_t iconSpacing = 1;
};

class CMsgFont {
public:
  // The text service (null until it is created).
  static CMsgFont* getInstance();
  // Installs the service (null: none); the caller owns it.
  static void setInstance(CMsgFont* font);
  ~CMsgFont() { delete stack; }
  // Per-frame step of the text service.
  void frameStep();

  CMsgFontStack* stack = nullptr; // owned; made once by the message-font preparation
  bool ready = false;
  int32_t iconDrawValue = 0;      // handed to the inline-icon draw callback
};

// Re-reads the UI layer's screen scale and refreshes fonts and layouts after a window style change.
void refreshUiScreenMetrics();
