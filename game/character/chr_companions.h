// Small objects a character owns beside its statuses: the spoor data that
// followers trace, the collision-check list, and the key filter and record
// queries the hit and AI code share.
#pragma once

#include <cstdint>

// One trail node: flags, its own index, value bytes, a kind byte and 16 id bytes.
struct SR_TRAIL_NODE {
  uint8_t flags = 0;
  uint8_t index = 0;
  uint8_t values[6] = {};
  uint8_t kind = 0;
  uint8_t ids[16] = {};
};

// The ring of trail samples; its buffer is allocated by the first sample.
class CSrNodeRing {
public:
  CSrNodeRing() = default;
  // Frees the buffer (when allocated).
  ~CSrNodeRing() { release(); }
  CSrNodeRing(const CSrNodeRing&) = delete;
  CSrNodeRing& operator=(const CSrNodeRing&) = delete;

  // Allocates room for count samples of 16 bytes (general heap); false when
  // the heap refuses. A previous buffer is freed first.
  bool reserve(int32_t count);
  // Counters to 0 and the buffer freed.
  void release();
  bool hasBuffer() const { return buffer != nullptr; }

  uint64_t head = 0;
  uint64_t count = 0;
  uint64_t value = 0;
  void* buffer = nullptr;
};

// The spoor data of a character: its trail nodes and the sample ring.
class CSrData {
public:
  static constexpr int32_t kNodeCount = 8;

  CSrData() { resetNodes(); }
  // Clears the counters and frees the ring's buffer.
  ~CSrData() { ring.release(); }
  CSrData(const CSrData&) = delete;
  CSrData& operator=(const CSrData&) = delete;

  // Every node: flags clear, its own index, value bytes clear, kind 8, ids 0xFF.
  void resetNodes();
  // Counters cleared; the buffer is kept.
  void clear() {
    ring.head = 0;
    ring.count = 0;
    ring.value = 0;
  }

  SR_TRAIL_NODE nodes[kNodeCount];
  CSrNodeRing ring;
};

// The characters one character collided with this frame: an intrusive list
// head linked to itself while empty.
struct CChrCcNode {
  CChrCcNode* prev = this;
  CChrCcNode* next = this;
};
class CChrCcList {
public:
  CChrCcList() = default;
  // Unlinks every node still in the list.
  ~CChrCcList();
  CChrCcList(const CChrCcList&) = delete;
  CChrCcList& operator=(const CChrCcList&) = delete;
  void pushBack(CChrCcNode* node);
  bool empty() const { return head.next == &head; }
  CChrCcNode head;
  int32_t count = 0;
};

// A character filter: owner peer, flags, chara id and a weight.
struct CHR_KEY_FILTER {
  uint8_t ownerPeer = 0;
  uint8_t flags = 0;
  uint16_t charaId = 0;
  float weight = 0.0f;
};
static_assert(sizeof(CHR_KEY_FILTER) == 8);
// False for a filter of weight 0; true for an empty key (chara id 0, owner 0,
// key bit 14 clear); else whether chara id, owner peer and key bit 14 agree.
bool matchesCharaKey(const CHR_KEY_FILTER& filter, uint32_t key);
