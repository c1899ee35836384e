// Message texts of the localised message table, by id.
#pragma once

#include <cstdint>

// The system error dialog's message.
constexpr int32_t kMessageSystemError = 500252;

// The text of a message id. The message table is not loaded yet: the installed
// lookup answers first (null from it: not there); then the system error
// message has a fixed placeholder, every other id the empty text.
const char* getMessageText(int32_t id);

// Where message texts come from until the table is loaded (null: none). Set at
// start-up or by tests, not while other threads read texts.
using MessageTextLookup = const char* (*)(int32_t id);
void setMessageTextLookup(MessageTextLookup lookup);
