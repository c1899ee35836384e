// Recorded input traces: a text form of per-frame device states that the
// headless program and the replay tool play through the virtual devices.
//
// One frame per line; '#' starts a comment (a line holding only a comment is
// no frame); an empty line is an idle frame. Tokens of a frame:
//   key:<scan code hex>                      a key held (repeatable)
//   pad:<buttons hex>[:lx:ly:rx:ry:lt:rt]    pad 0 connected (sticks 0..255, 128 at rest)
//   mouse:<buttons hex>:<x>:<y>[:<wheel>]    mouse buttons and client pixels
//   *<n>                                     the frame repeated n times
// A trace holds at most 100000 frames in all.
// A frame without a mouse token keeps the last position with no buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/input.h"

// The largest trace file read: room for 100000 frames of long lines.
constexpr uint64_t kInputTraceFileLimit = 16u << 20;

// Parses a trace into frames; false with a message naming the line for a bad
// token or for a trace of more than 100000 frames.
bool sysParseInputTrace(const std::string& text, std::vector<Platform::Input::FrameRecord>* frames,
                        std::string* error);
