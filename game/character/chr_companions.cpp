#include "game/character/chr_companions.h"

#include <cstring>

#include "system/memory/heap.h"

bool CSrNodeRing::reserve(int32_t samples) {
  release();
  if (samples <= 0)
    return false;
  buffer = sysMemAlloc(static_cast<size_t>(samples) * 16u, 16, -1, 0);
  return buffer != nullptr;
}

void CSrNodeRing::release() {
  head = 0;
  count = 0;
  value = 0;
  if (buffer != nullptr)
    sysMemFree(buffer);
  buffer = nullptr;
}

void CSrData::resetNodes() {
  for (int32_t i = 0; i < kNodeCount; ++i) {
    SR_TRAIL_NODE& n = nodes[i];
    n.flags = 0;
    n.index = static_cast<uint8_t>(i);
    std::memset(n.values, 0, sizeof(n.values));
    n.kind = 8;
    std::memset(n.ids, 0xFF, sizeof(n.ids));
  }
}

CChrCcList::~CChrCcList() {
  CChrCcNode* n = head.next;
  while (n != &head) {
    CChrCcNode* next = n->next;
    n->prev = n;
    n->next = n;
    n = next;
  }
  head.prev = head.next = &head;
  count = 0;
}

void CChrCcList::pushBack(CChrCcNode* node) {
  node->prev = head.prev;
  node->next = &head;
  head.prev->next = node;
  head.prev = node;
  ++count;
}

bool matchesCharaKey(const CHR_KEY_FILTER& filter, uint32_t key) {
  if (filter.weight == 0.0f)
    return false;
  if ((key & 0xFFFF40FFu) == 0)
    return true;
  const uint16_t charaId = static_cast<uint16_t>(key >> 16);
  const uint8_t owner = static_cast<uint8_t>(key & 0xFFu);
  const bool flag = (key & 0x4000u) != 0;
  return charaId == filter.charaId && owner == filter.ownerPeer && flag == ((filter.flags & 0x40u) != 0);
}
