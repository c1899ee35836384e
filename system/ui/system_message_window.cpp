#include "system/ui/system_message_window.h"

void updateSystemMessageWindow() {}
