// The co-op command demo: one world (this machine as host, member 0, or as a
// guest, member 1, of members 0-2) against scripted peers on the in-memory
// wire. The other of members 0 and 1 is the scripted peer that sends fixture
// packets; member 2 is a silent member. Every packet that crosses the wire is
// printed with its decoded fields, and so is what the receiving side did:
// the routing's answer, the result of the character's run of the command and
// what changed on it.
//
// Scenarios: step (a place step moves the peer's character), skill (a skill
// action step), appearance (an appearance byte record), chat (an own text and
// a fixed phrase reach the chat panel), join (member profiles exchanged, the
// peer's character created), leave (member 2 leaves: its character goes and
// the others are told).
#pragma once

#include <string>

struct CoopCmdDemoOptions {
  std::string scenario = "step";
  bool host = true;
};

// Parses --scenario step|skill|appearance|chat|join|leave and --role
// host|guest; false with a message in error for anything else.
bool parseCoopCmdDemoArgs(int argc, const char* const* argv, CoopCmdDemoOptions* out, std::string* error);

// Runs the scenario and answers its printout.
std::string runCoopCmdDemo(const CoopCmdDemoOptions& options);

// One line describing a co-op packet: id, flags, sender and the fields of the
// commands the demo shows; fields that do not fit the bytes are not read.
std::string describeCoopPacket(const uint8_t* bytes, uint32_t size);
