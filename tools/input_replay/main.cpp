// input_replay <trace> [frame seconds]: prints the per-frame pad, keyboard,
// mouse and current-device states of a recorded input trace, and the action
// states when the trace names an input-action file ("!actions <file> <set>...").
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tools/input_replay/input_replay.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: input_replay <trace> [frame seconds]\n");
    return 2;
  }
  char* end = nullptr;
  const float frameTime = argc == 3 ? std::strtof(argv[2], &end) : 1.0f / 60.0f;
  if ((end != nullptr && *end != '\0') || !(frameTime > 0.0f && frameTime <= 1.0f)) {
    std::fprintf(stderr, "input_replay: the frame time must lie in (0, 1] seconds\n");
    return 2;
  }
  std::vector<Platform::Input::FrameRecord> frames;
  std::optional<InputReplay::ActionSetup> actions;
  std::string error;
  if (!InputReplay::loadTrace(argv[1], &frames, &actions, &error)) {
    std::fprintf(stderr, "input_replay: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string out = InputReplay::replay(frames, frameTime, actions ? &*actions : nullptr);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
