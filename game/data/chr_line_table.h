// The characters' said lines: for (chara id, line id, kind) the message id
// of the line's text and the voice it plays (10000: none). The message table
// holds the texts; the game data load (or a test) fills this table.
//
// A line's text may carry tags, written "<v>": the line's value in decimal.
// Any other text between '<' and '>' is kept as it is.
//
// Threads: filled between frames; read by characters' jobs without a lock
// while no one writes.
#pragma once

#include <cstdint>

constexpr uint32_t kChrLineNoVoice = 10000;

// Adds or replaces the line of (chara id, line id, kind).
void addChrLineMessage(uint16_t charaId, int32_t lineId, int32_t kind, int32_t messageId, uint32_t voiceId);
void clearChrLineMessages();
// The message id of the line (-1: none); *voiceId gets its voice, or 10000
// without a line.
int32_t findChrLineMessage(uint16_t charaId, int32_t lineId, int32_t kind, uint32_t* voiceId);
// Copies in into out with its tags expanded; out holds at most capacity
// units with the terminator (a longer text is cut, never overrun). The
// units written, without the terminator; 0 for capacity below 1.
int32_t expandLineTags(char16_t* out, int32_t capacity, const char16_t* in, int32_t value);
