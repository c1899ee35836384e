#include "game/character/chr_companions.h"

#include <cstring>
#include <new>

#include "system/memory/heap.h"

bool CSrNodeRing::reserve(int32_t samples) {
  release();
  if (samples <= 0)
    return false;
  void* block = sysMemAlloc(static_cast<size_t>(samples) * sizeof(SR_SPOOR_NODE), 16, -1, 0);
  if (block == nullptr)
    return false;
  buffer = static_cast<SR_SPOOR_NODE*>(block);
  capacity = static_cast<uint64_t>(samples);
  for (uint64_t i = 0; i < capacity; ++i)
    new (&buffer[i]) SR_SPOOR_NODE{};
  return true;
}

void CSrNodeRing::release() {
  head = 0;
  count = 0;
  value = 0;
  capacity = 0;
  if (buffer != nullptr)
    sysMemFree(buffer);
  buffer = nullptr;
}

void CSrNodeRing::resetNodes() {
  for (uint64_t i = 0; buffer != nullptr && i < capacity; ++i)
    buffer[i] = SR_SPOOR_NODE{};
  head = 0;
  count = 0;
  value = 0;
}

void CSrNodeRing::addSample(const SR_SPOOR_SAMPLE& sample) {
  if (buffer == nullptr || capacity == 0)
    return;
  if (sample.warp != 0 && count != 0)
    ++value;
  SR_SPOOR_NODE& node = buffer[head % capacity];
  node.sample = sample;
  node.words[0] = static_cast<uint32_t>(count);
  node.words[1] = static_cast<uint32_t>(value);
  node.flag = sample.warp != 0 ? 1 : 0;
  head = (head + 1) % capacity;
  if (count < capacity)
    ++count;
}

const SR_SPOOR_NODE* CSrNodeRing::newest(uint64_t i) const {
  if (buffer == nullptr || i >= count)
    return nullptr;
  return &buffer[(head + capacity - 1 - i) % capacity];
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

float4 getSweptPoint(const CColAacSv& swept, uint32_t index) { return index == 1 ? swept.end : swept.start; }

void copyRecordBlock(CChrParamReviseSet* destination, const CChrParamReviseSet& source, int32_t index) {
  if (destination == nullptr)
    return;
  const int32_t layer = index >= 0 && index < CChrParamReviseSet::kLayerCount ? index : 0;
  std::memcpy(destination->entry(layer, 0), source.entry(layer, 0),
              sizeof(CHR_PARAM_REVISE_ENTRY) * CChrParamReviseSet::kEntryCount);
}

bool isHandleAliveWithCount(const CHR_HANDLE_COUNT_RECORD& record) {
  return record.handle.isAlive() && record.count > 0;
}

bool getHitResultFlag(const CHR_HIT_RESULT_FLAGS& flags, HitResultFlag flag) {
  struct Bit {
    bool second;
    uint8_t bit;
  };
  static constexpr Bit kBits[] = {{false, 1}, {false, 2}, {false, 3}, {false, 4}, {false, 5}, {false, 6},
                                  {false, 7}, {true, 0},  {true, 2},  {true, 3},  {true, 4}};
  const uint8_t index = static_cast<uint8_t>(flag);
  if (index >= sizeof(kBits) / sizeof(kBits[0]))
    return false;
  const Bit b = kBits[index];
  return (((b.second ? flags.second : flags.first) >> b.bit) & 1u) != 0;
}

bool CChrModelDisplayRecord::isAttachedKindInFirstSet() const {
  if (attached == nullptr)
    return true;
  const int32_t kind = attached->kind;
  return kind == 1 || kind == 10 || kind == 12 || kind > 14;
}

bool CChrModelDisplayRecord::isAttachedKindOutsideSecondSet() const {
  if (attached == nullptr)
    return true;
  switch (attached->kind) {
  case 1: case 4: case 6: case 10: case 12: case 13: case 16:
    return false;
  default:
    return true;
  }
}
