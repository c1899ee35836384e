#include "system/ui/msg_font.h"

namespace {
CMsgFont* g_font = nullptr;
}

CMsgFont* CMsgFont::getInstance() { return g_font; }
void CMsgFont::setInstance(CMsgFont* font) { g_font = font; }
void CMsgFont::frameStep() {}

CMsgFontStack* CMsgFontStack::getInstance() { return g_font != nullptr ? g_font->stack : nullptr; }
void CMsgFontStack::frameStep() {}

void refreshUiScreenMetrics() {}
