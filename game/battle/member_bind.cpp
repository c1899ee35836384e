#include "game/battle/member_bind.h"

#include <atomic>

namespace {
std::atomic<bool> g_refuse{false};
}  // namespace

bool bindMemberAttach(const void* binding[2], const ChrHandle& /*owner*/, const CAttachData& data) {
  if (g_refuse.load(std::memory_order_acquire))
    return false;
  binding[0] = data.point;
  binding[1] = data.boneEntry;
  return true;
}

void setMemberAttachRefusal(bool refuse) { g_refuse.store(refuse, std::memory_order_release); }
