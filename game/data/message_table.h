// Message texts of the localised message table, by id.
#pragma once

#include <cstdint>

// The system error dialog's message.
constexpr int32_t kMessageSystemError = 500252;

// The text of a message id. The message table is not loaded yet: the system
// error message has a fixed placeholder, every other id the empty text.
const char* getMessageText(int32_t id);
