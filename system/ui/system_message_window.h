// The system message window: the application updates it once per frame.
#pragma once

// Per-frame update of the system message window (texts, layout, draw). There
// is no message window yet: nothing to update.
void updateSystemMessageWindow();
