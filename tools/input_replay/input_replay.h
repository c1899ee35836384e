// Input replay: plays a recorded per-frame device stream through the pad,
// keyboard, mouse and input-device modules exactly as the frame update does
// (capture, then process, at a fixed frame time) and prints the states each
// frame. Its output on fixed traces is kept as golden files.
//
// The trace format is sysParseInputTrace's, plus one directive the replay
// reads itself:
//   !actions <file> <set> [<set>...]
// names an input-action file (relative to the trace) and the action-set stack,
// bottom first; the action mapping then runs after the devices each frame and
// its state bytes are printed too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace InputReplay {

// The action mapping a trace asks for.
struct ActionSetup {
  std::vector<uint8_t> file;  // the input-action file's bytes
  std::vector<int32_t> sets;  // the set stack, bottom first
};

// Reads a trace file into frames and, when it has an "!actions" line, the
// action setup (the file is read and checked, the sets must exist in it).
// False with a message naming the problem.
bool loadTrace(const std::string& path, std::vector<Platform::Input::FrameRecord>* frames,
               std::optional<ActionSetup>* actions, std::string* error);

// Replays the frames at frameTime seconds each and returns the printed states;
// with an action setup, also each frame's action states: "act top <set>" and
// one character per action, '.' when it is not available, else its state.
std::string replay(const std::vector<Platform::Input::FrameRecord>& frames, float frameTime,
                   const ActionSetup* actions = nullptr);

} // namespace InputReplay
