// Input replay: plays a recorded per-frame device stream through the pad,
// keyboard, mouse and input-device modules exactly as the frame update does
// (capture, then process, at a fixed frame time) and prints the states each
// frame. Its output on fixed traces is kept as golden files.
// The trace format is sysParseInputTrace's.
#pragma once

#include <string>
#include <vector>

#include "platform/input/input.h"

namespace InputReplay {

// Replays the frames at frameTime seconds each and returns the printed states.
std::string replay(const std::vector<Platform::Input::FrameRecord>& frames, float frameTime);

} // namespace InputReplay
