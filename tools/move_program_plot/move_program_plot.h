// One move program advanced frame by frame, as move_program_plot prints it:
// kind 7 a leap arc, 8 a launch with a homing window (at a target walking
// sideways when homing is on, else plain), 9 a curve through a control point
// and on past its end, 10 a displacement turned from its rotation origin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/math/vec_math.h"

struct MovePlotRow {
  int32_t frame = 0;
  float4 position{};
  bool running = false;
  uint16_t endReason = 0;  // the frame it ended
};

// The rows of frames frames (1..frames) of the program of kind (7-10); empty
// for another kind. The loop plays the owner: the homing resume point follows
// the output and the heading offsets take each frame's change.
std::vector<MovePlotRow> plotMoveProgram(int32_t kind, int32_t frames, bool homing, float4* target = nullptr);

// "frame x y z" per row, and "end reason R at frame F" for the frame it ended.
std::string formatMovePlot(const std::vector<MovePlotRow>& rows);
