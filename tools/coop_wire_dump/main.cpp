// Co-op wire dump: the bytes of every enemy, hate, appearance and command-4
// record built from scripted inputs, and the fields read back from them:
// coop_wire_dump. Exits 1 when a record does not read back as written.
#include <cstdio>

#include "tools/coop_wire_dump/coop_wire_dump.h"

int main() {
  const std::vector<WireDumpRow> rows = buildCoopWireDump();
  std::fputs(formatCoopWireDump(rows).c_str(), stdout);
  for (const WireDumpRow& row : rows)
    if (!row.roundTrip)
      return 1;
  return 0;
}
