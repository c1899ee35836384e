// Feeds arbitrary bytes to the enemy manager's receive path as a received
// co-op command: the node holds exactly the input (a heap buffer of that
// size, so any read past it is an address-sanitizer report), the command is
// read as an enemy sync record from a sender, and an accepted record is
// stored in a peer table as the receive handler stores it. Checks that only
// well-formed records from another member get through and that the table
// keeps its bounds.
//
// Input: byte 0 picks the local member index (low two bits) and whether the
// first byte of the command is forced to 64 (bit 2); the rest is the command.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/character/enemy_sync_record.h"
#include "game/online/cm_cmd_node.h"
// The harness mutex below never uses its handle.
#pragma clang diagnostic ignored "-Wunused-private-field"
#include "system/thread/sys_mutex.h"

// The node's heap buffers and list locks, without the system's heaps.
void* sysMemAlloc(size_t size, int, int, int) { return std::malloc(size); }
void sysMemFree(void* p) { std::free(p); }
bool sysMutex::create(const char*) { return m_valid = true; }
void sysMutex::lock() {}
bool sysMutex::tryLock() { return true; }
void sysMutex::unlock() {}
void sysMutex::close() { m_valid = false; }

namespace {
EnemySyncTable g_table;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kCmFluidPayloadMax + 1)
    return 0;
  const int32_t local = data[0] & 3;
  const bool force64 = (data[0] & 4) != 0;
  CCmCmdFluid node;
  uint8_t* payload = node.allocPayload(data + 1, static_cast<uint32_t>(size - 1), 0);
  if (payload == nullptr)
    return 0;
  if (force64)
    payload[0] = 64;
  EnemySyncRecord record;
  int32_t sender = -1;
  if (!readEnemySyncCommand(node.payload, node.size, local, &record, &sender))
    return 0;
  const uint16_t length = record.length();
  if (payload[0] != 64 || sender < 0 || sender > 3 || sender == local || (length != 60 && length != 64) ||
      !record.hasFiniteValues())
    std::abort();
  storeEnemyPeerRecord(g_table, record);
  if (g_table.count < 1 || g_table.count > EnemySyncTable::kCapacity || g_table.find(record.peerId()) < 0)
    std::abort();
  return 0;
}
