// The text service and its glyph stack, as far as the frame calls them.
#pragma once

class CMsgFont {
public:
  // The text service (null until it is created).
  static CMsgFont* getInstance();
  // Per-frame step of the text service.
  void frameStep();
};

class CMsgFontStack {
public:
  // The glyph stack (null until it is created).
  static CMsgFontStack* getInstance();
  // Per-frame step of the glyph stack.
  void frameStep();
};

// Re-reads the UI layer's screen scale and refreshes fonts and layouts after a window style change.
void refreshUiScreenMetrics();
