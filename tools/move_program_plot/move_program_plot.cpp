#include "tools/move_program_plot/move_program_plot.h"

#include <cstdio>

#include "game/character/chr_move_program.h"

std::vector<MovePlotRow> plotMoveProgram(int32_t kind, int32_t frames, bool homing, float4* target) {
  std::vector<MovePlotRow> rows;
  if (kind < 7 || kind > 10 || frames < 0)
    return rows;
  MOVE_TARGET_DATA r;
  MOVE_LAUNCH_DESC d;
  d.distance = 20.0f;
  d.duration = 60.0f;
  d.endTime = kind == 7 ? 60.0f : 90.0f;
  d.yaw = 0.0f;
  switch (kind) {
  case 7:
    d.apexHeight = 4.0f;
    d.verticalArc = 1;
    break;
  case 8:
    d.homing = 1;
    d.stopDistance = 1000.0f;
    d.windowStart = 10.0f;
    d.windowEnd = 70.0f;
    d.turnRate = homing ? 0.05f : 0.0f;
    break;
  case 9:
    d.curve = 1;
    d.curveControl = float4{6.0f, 0.0f, 10.0f, 0.0f};
    break;
  default:
    d.rotate = 1;
    d.pitch = 0.4f;
    d.yaw = 0.8f;
    r.rotationOrigin = float4{0.0f, 1.0f, 0.0f, 0.0f};
    break;
  }
  setupMoveLaunch(r, float4{}, 0.0f, d);
  float4 aim{-8.0f, 0.0f, 16.0f, 0.0f};
  float4 out{};
  for (int32_t f = 1; f <= frames; ++f) {
    if (kind == 8) {
      // The target walks sideways; homing aims where it stands now.
      aim.x += 0.2f;
      r.homingStartTarget = r.homingTarget = aim;
    }
    MovePlotRow row;
    row.frame = f;
    const bool wasRunning = r.kind != 0;
    row.running = updateMoveTarget(&out, r, 1.0f);
    row.position = out;
    if (wasRunning && r.kind == 0)
      row.endReason = r.endReason;
    r.homingResume = out;
    r.homingYawOffset += r.homingYawChange;
    r.homingPitchOffset += r.homingPitchChange;
    rows.push_back(row);
  }
  if (target != nullptr)
    *target = aim;
  return rows;
}

std::string formatMovePlot(const std::vector<MovePlotRow>& rows) {
  std::string text;
  char line[128];
  for (const MovePlotRow& row : rows) {
    if (!row.running)
      break;
    std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f\n", row.frame, row.position.x, row.position.y,
                  row.position.z);
    text += line;
    if (row.endReason != 0) {
      std::snprintf(line, sizeof line, "end reason %u at frame %d\n", static_cast<unsigned>(row.endReason), row.frame);
      text += line;
    }
  }
  return text;
}
