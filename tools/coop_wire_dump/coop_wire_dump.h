// The co-op records and commands built from scripted inputs, byte for byte,
// each read back through its own reader: enemy sync commands (full forms of
// kinds 2 and 1, the short form), a hate command record of every kind that
// crosses, the five appearance forms and a command-4 node's header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WireDumpRow {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string parsed;     // the fields the reader gave back
  bool roundTrip = false; // the reader gave back what was written
};

// Builds every row (sets up and tears down its own scene, session and hate
// manager).
std::vector<WireDumpRow> buildCoopWireDump();

// "name (N bytes)", the bytes in hex lines of 16, "  parsed: ..." and
// "  round trip: ok|FAILED" per row.
std::string formatCoopWireDump(const std::vector<WireDumpRow>& rows);
