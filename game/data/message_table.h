// Message texts of the localised message table "/msg/localize_msg.dat", by id.
//
// The table is an OFS3 container whose rows carry message ids (sparse, into
// the millions); a row's data is a zero-terminated 8-bit text. The game-data
// load publishes the loaded image once it is in memory; every text handed out
// points into that image, which stays alive for the rest of the run (a reload
// publishes a fresh image and keeps the old one, so older texts stay valid).
//
// Texts are read-only once published: getMessageText needs no lock and may be
// called from any thread. Publishing is a release store, lookups acquire it.
#pragma once

#include <cstdint>

// The system error dialog's message.
constexpr int32_t kMessageSystemError = 500252;

// The text of message id, after the id substitution when substitute is set.
// The empty text when no table is published, the image is not an OFS3
// container (or does not parse), the id has no entry, or the entry is not
// terminated inside its row. Never null.
const char* getMessageText(int32_t id, bool substitute = false);

// The id that substitution makes of id: the second value of the first pair of
// the fixed table whose first value equals it (applied once, never chained),
// else id itself.
int32_t substituteMessageId(int32_t id);

// Publishes the image of size bytes as the message table (null or 0: none).
// The image is parsed and checked here, once; it must outlive every text read
// from it. Readers of the previous table stay valid (see above). Call from one
// thread at a time (the game-data load).
void publishMessageTable(const void* image, int64_t size);
// The published image (null when none).
const void* messageTableImage();
