#include "system/media/sound3d_table.h"

#include <atomic>

namespace {
std::atomic<CSound3dTable*> g_table{nullptr};
} // namespace

void CSound3dTable::moveSources(uint32_t playbackId, float x, float y, float z) {
  for (CSound3dSource& s : sources) {
    if (s.playbackId != playbackId)
      continue;
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.updateFlags |= CSound3dSource::kUpdatePosition;
  }
}

CSound3dTable* CSound3dTable::instance() { return g_table.load(std::memory_order_acquire); }

void CSound3dTable::setInstance(CSound3dTable* table) { g_table.store(table, std::memory_order_release); }
