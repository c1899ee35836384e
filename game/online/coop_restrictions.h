// Session-wide restrictions the co-op command receipts ask about: whether
// chat texts may be shown, and whether a story event runs during which remote
// damage, enemy defeats and arrangement spawn requests are ignored.
#pragma once

namespace NetMatching {
// True when chat texts must not be shown (the platform restricts free text).
bool isChatRestricted();
// Set by the platform account's restriction query (tests too).
void setChatRestricted(bool restricted);
} // namespace NetMatching

// True while an event script of start kind 0 or 3 runs one of the story
// events 32_1320, 32_3640, 32_3670, 32_4360 or 39_9508 (chapter and number
// taken from the script's event name).
bool isCoopBlockingEvent();
