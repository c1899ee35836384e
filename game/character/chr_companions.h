// Small objects a character owns beside its statuses: the spoor data that
// followers trace, the collision-check list, and the key filter and record
// queries the hit and AI code share.
#pragma once

#include <cstdint>

#include "game/battle/col_shapes.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_cc_list.h"
#include "game/character/chr_param.h"

// One trail node: flags, its own index, value bytes, a kind byte and 16 id bytes.
struct SR_TRAIL_NODE {
  uint8_t flags = 0;
  uint8_t index = 0;
  uint8_t values[6] = {};
  uint8_t kind = 0;
  uint8_t ids[16] = {};
};

// One sample of a leader's trail, in the order the spoor upkeep hands it over.
struct SR_SPOOR_SAMPLE {
  float4 position{};         // y: the water height while swimming
  float facing = 0.0f;
  uint8_t warp = 0;          // starts a new segment
  uint8_t jumpActive = 0;    // jump status in state 2, 3 or 4
  uint8_t jumpReserved = 0;  // jump status reserved state 2
  uint8_t jumpEnd = 0;       // jump status in state 5
  uint8_t rising = 0;        // vertical speed above 0
  float jumpAirTime = 0.0f;
  uint8_t swimming = 0;
  uint8_t ladder = 0;        // ladder status active or reserved
  int32_t ladderId = -1;
};

// A node of the trail ring: two words (the sample's number and its segment),
// a flag byte (255: empty) and the sample.
struct SR_SPOOR_NODE {
  uint32_t words[2] = {0, 0};
  uint8_t flag = 255;
  SR_SPOOR_SAMPLE sample;
};

// The ring of trail samples: node storage of capacity nodes, the head (the
// next node written) and the number of samples kept.
class CSrNodeRing {
public:
  CSrNodeRing() = default;
  // Frees the buffer (when allocated).
  ~CSrNodeRing() { release(); }
  CSrNodeRing(const CSrNodeRing&) = delete;
  CSrNodeRing& operator=(const CSrNodeRing&) = delete;

  // Allocates count fresh nodes (general heap); false when the heap refuses.
  // A previous buffer is freed first; head 0, capacity count.
  bool reserve(int32_t count);
  // Counters to 0 and the buffer freed.
  void release();
  bool hasBuffer() const { return buffer != nullptr; }
  // Every node back to its empty form (words 0, flag 255).
  void resetNodes();
  // Writes the sample at the head and moves on (the oldest node is
  // overwritten once the ring is full); a warp starts a new segment.
  // Nothing without storage.
  void addSample(const SR_SPOOR_SAMPLE& sample);
  // Node i counted back from the newest (0 the newest); null past the count.
  const SR_SPOOR_NODE* newest(uint64_t i) const;

  uint64_t head = 0;
  uint64_t count = 0;
  uint64_t value = 0;  // the segment number
  uint64_t capacity = 0;
  SR_SPOOR_NODE* buffer = nullptr;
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

// Point 0 (start) or 1 (end) of a swept box; an index above 1 gives point 0.
float4 getSweptPoint(const CColAacSv& swept, uint32_t index);

// Copies revision layer `index` (0..10; any other index copies layer 0) of
// source into destination.
void copyRecordBlock(CChrParamReviseSet* destination, const CChrParamReviseSet& source, int32_t index);

// A character handle with a 16-bit count.
struct CHR_HANDLE_COUNT_RECORD {
  ChrHandle handle;
  int16_t count = 0;
};
// The record's character is alive and its count is above 0.
bool isHandleAliveWithCount(const CHR_HANDLE_COUNT_RECORD& record);

// The two flag bytes of a hit result as hit processing reads them.
struct CHR_HIT_RESULT_FLAGS {
  uint8_t first = 0;
  uint8_t second = 0;
};
// The eleven flags of a hit result: bits 1 to 7 of the first byte, then bits
// 0, 2, 3 and 4 of the second.
enum class HitResultFlag : uint8_t {
  First1, First2, First3, First4, First5, First6, First7,
  Second0, Second2, Second3, Second4,
};
bool getHitResultFlag(const CHR_HIT_RESULT_FLAGS& flags, HitResultFlag flag);

// The display sub-record of a model display record: the current display kind.
struct CChrDisplaySubRecord {
  int32_t kind = -1;
  int32_t value = 0;
  void reset() { *this = CChrDisplaySubRecord{}; }
};
// The object attached to a model display record, told by its kind.
struct CHR_DISPLAY_ATTACHMENT {
  int32_t kind = 0;
};
// The record that holds the current display kind and the attached object.
struct CChrModelDisplayRecord {
  CChrDisplaySubRecord display;
  const CHR_DISPLAY_ATTACHMENT* attached = nullptr;

  CChrDisplaySubRecord* getDisplay() { return &display; }
  void reset() { display.reset(); }
  // True for attached kinds 1, 10 and 12, for kinds above 14 and without an object.
  bool isAttachedKindInFirstSet() const;
  // False for attached kinds 1, 4, 6, 10, 12, 13 and 16; true otherwise and without an object.
  bool isAttachedKindOutsideSecondSet() const;
};
