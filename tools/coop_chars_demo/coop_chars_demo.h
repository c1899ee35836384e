// The co-op character demo: one synchronised enemy run for a number of
// frames in one process, as the host's source or as a guest's replica.
// The host's enemy walks a scripted circle, publishes its record each frame
// and takes a member's damage report every 90 frames. The guest's replica
// receives a scripted host record each frame through the enemy sync receive
// handler (a command 64 as the wire carries it), fetches and applies it; a
// warp target arrives at frame 300 and frames 400-402 carry a position that
// is not a number (refused by the receive handler). No world runs the move
// step, so the replica's position changes only where it is placed (warps for
// distance in its frame slice, the warp target); "moving" shows a walk asked for.
#pragma once

#include <cstdint>
#include <string>

struct CoopCharsDemoOptions {
  bool host = true;
  int32_t frames = 600;
  bool opc = false; // the other member's characters instead of the enemy
};

// Parses --role host|guest, --frames N (1-100000) and --opc; false with a
// message in error for anything else.
bool parseCoopCharsDemoArgs(int argc, const char* const* argv, CoopCharsDemoOptions* out, std::string* error);

// Runs the demo; one line per frame:
//   "frame N written seq=S pos=(x,y,z) hp=H | applied seq=S pos=(x,y,z) | at (x,y,z) moving M status S/U"
// with "written -" / "applied -" (or "applied refused") where nothing was.
std::string runCoopCharsDemo(const CoopCharsDemoOptions& options);

// --opc: this machine is member 0 (host) or 1 (guest) of two; the other
// member publishes its record each frame: its hero (chara id 100) and
// partner (200) from frame 0, the partner operated from a third of the
// frames on, nothing from two thirds on. The manager of the other members'
// characters creates, swaps and removes them; one line per frame:
//   "frame N record op=A partner=B | operated id=X ctrl=K | partner id=Y ctrl=K | characters C"
// with id=- where a slot is empty and ctrl=- without a controller.
std::string runOpcDemo(const CoopCharsDemoOptions& options);
