#include "game/online/net_matching.h"

namespace {
CmShareData g_local{};
CmShareReadBlock g_readBlock{};
bool g_readBlockPresent = true;
} // namespace

CmShareData* GetCmShareData() { return &g_local; }

bool cmOnlineSuspended() {
  // A guest reads the host's copy; outside a session the local record.
  const CmShareData* data = GetCmShareData();
  return data != nullptr && (data->flags & CmShareData::kOnlineSuspended) != 0;
}

CmShareReadBlock* getCmShareDataForRead() { return g_readBlockPresent ? &g_readBlock : nullptr; }

void setCmShareReadBlockPresent(bool present) { g_readBlockPresent = present; }
