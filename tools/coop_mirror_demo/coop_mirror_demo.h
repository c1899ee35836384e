// The co-op mirror demo: in one process a scripted player character of
// member 0 publishes its member entry every frame; the entry is copied into
// member 1's entry as a peer's publication would arrive, and member 1's
// operated character (CChrObaseCm under the other-player controller)
// follows it: a walk, a turn, a run, a 20-unit jump, leaving the map and
// rejoining it by placement id, and a ladder climb. No world runs the move
// step: the follower's position changes where it is placed (warps);
// "walk" shows a move asked for.
//
// With --enemy a synchronised enemy runs as the source and a second one as
// its replica; each frame one of their action overrides runs and the state
// events and requests it sent through the recorded wire are printed.
#pragma once

#include <cstdint>
#include <string>

struct CoopMirrorDemoOptions {
  int32_t frames = 300;
  bool enemy = false;
};

// Parses --frames N (1-100000) and --enemy; false with a message in error otherwise.
bool parseCoopMirrorDemoArgs(int argc, const char* const* argv, CoopMirrorDemoOptions* out, std::string* error);

// One line per frame:
//   "frame F src=(x,y,z) yaw=D mode=0xMM | opc=(x,y,z) warp=(x,y,z)|- walk=W main=S steps=0xBITS |
//    move=S req=C/M ladder=S req=C/M"
std::string runCoopMirrorDemo(const CoopMirrorDemoOptions& options);

// --enemy: one line per frame: "frame F <override> | sent <kind/mode>...".
std::string runEnemyMirrorDemo(const CoopMirrorDemoOptions& options);
