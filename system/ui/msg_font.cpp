#include "system/ui/msg_font.h"

CMsgFont* CMsgFont::getInstance() { return nullptr; }
void CMsgFont::frameStep() {}

CMsgFontStack* CMsgFontStack::getInstance() { return nullptr; }
void CMsgFontStack::frameStep() {}

void refreshUiScreenMetrics() {}
