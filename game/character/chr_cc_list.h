// Per-character condition checks: a list of check nodes evaluated once per
// frame. Each node selects characters through the character manager's
// selection and filters them by a shape; when its condition is met it calls
// back its owner once, when it fails or times out it ends, and ended nodes
// leave the list.
//
// A node's parameters are a packed block of parts laid end to end, each part
// writing and reading itself in order. The list belongs to one character and
// is updated on the game thread; its lock operations do nothing.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

class CAtkObjBase;
class CChrBase;
class CChrCcList;

// ---- Parameter parts

class CChrCcObj {
public:
  virtual ~CChrCcObj() = default;
  // Bytes of the packed form.
  virtual uint32_t packedSize() const = 0;
  // Writes the packed form at block; the position after it.
  virtual uint8_t* write(uint8_t* block) const = 0;
  // Reads the packed form at block; the position after it.
  virtual const uint8_t* read(const uint8_t* block) = 0;
};

// A part whose packed form is its value's bytes.
template <class T>
class TChrCcObj : public CChrCcObj {
public:
  TChrCcObj() = default;
  explicit TChrCcObj(const T& v) : value(v) {}
  uint32_t packedSize() const override { return sizeof(T); }
  uint8_t* write(uint8_t* block) const override;
  const uint8_t* read(const uint8_t* block) override;
  T value{};
};

// The viewer or subject of a check.
struct ChrCcObjChr {
  ChrHandle chr;
};
// A viewer's sight: radius, half-angle in whole degrees, height above and
// below in whole units.
struct ChrCcObjChrSight {
  ChrHandle viewer;
  float radius = 0.0f;
  uint8_t halfAngleDegrees = 0;
  int8_t above = 0;
  int8_t below = 0;
};
// A round area about a centre character.
struct ChrCcObjChrRound {
  ChrHandle centre;
  float radius = 0.0f;
  int8_t above = 0;
  int8_t below = 0;
};
// The arguments of the character manager's selection. The packed form is
// followed by the n condition ids and the n values; the two array fields of
// a packed header point at those copies (null when n is 0).
struct ChrCcObjChrSort {
  uint32_t word = 4;
  uint32_t mode = 0;
  CChrBase* reference = nullptr;
  // Null: the selection allocates the array and the node owns it.
  CAtkObjBase** out = nullptr;
  uint32_t capacity = 0;
  const uint32_t* ids = nullptr;
  uint32_t n = 0;
  const void* values = nullptr; // n 64-bit values, not necessarily aligned
  uint64_t value(uint32_t i) const;
};
// Two points of a segment.
struct ChrCcObjSegment {
  float4 start{};
  float4 end{};
};
// A segment between two characters: their handles' positions raised by the
// height offset, the end pulled back towards the start by pullBack.
struct ChrCcObjChrToChrCylinder {
  ChrHandle chr;
  CChrBase* second = nullptr;
  uint32_t filter0 = 0;
  uint32_t filter1 = 0;
  float heightOffset = 0.0f;
  float pullBack = 0.0f;
};

using CChrCcObjChr = TChrCcObj<ChrCcObjChr>;
using CChrCcObjChrSight = TChrCcObj<ChrCcObjChrSight>;
using CChrCcObjChrRound = TChrCcObj<ChrCcObjChrRound>;
using CChrCcObjSegment = TChrCcObj<ChrCcObjSegment>;
using CChrCcObjChrToChrCylinder = TChrCcObj<ChrCcObjChrToChrCylinder>;

class CChrCcObjChrSort final : public TChrCcObj<ChrCcObjChrSort> {
public:
  CChrCcObjChrSort() = default;
  explicit CChrCcObjChrSort(const ChrCcObjChrSort& v) : TChrCcObj(v) {}
  uint32_t packedSize() const override { return sizeof(ChrCcObjChrSort) + 12u * value.n; }
  uint8_t* write(uint8_t* block) const override;
  const uint8_t* read(const uint8_t* block) override;
};
static_assert(sizeof(ChrCcObjChr) == 16 && sizeof(ChrCcObjChrSight) == 24 && sizeof(ChrCcObjChrRound) == 24 &&
              sizeof(ChrCcObjChrSort) == 56 && sizeof(ChrCcObjChrToChrCylinder) == 40);

// ---- What the checks ask of the world

// A selection's result: the characters and whether the array was allocated
// (with new[]) for the caller.
struct ChrCcSelection {
  CAtkObjBase** chrs = nullptr;
  int32_t count = 0;
  bool owned = false;
};
struct ChrCcWorld {
  // The character manager's selection.
  ChrCcSelection (*select)(const ChrCcObjChrSort& args) = nullptr;
  // Whether the segment hits the character's model.
  bool (*modelSegmentTest)(const CChrBase* chr, const float4& start, const float4& end) = nullptr;
  // The collision world's segment test: true with the hit position.
  bool (*worldSegmentTest)(float4* hit, const float4& start, const float4& end, uint32_t filter0, uint32_t filter1,
                           int32_t mode) = nullptr;
};
// The world the checks run in; null (the default) is no world.
void setChrCcWorld(const ChrCcWorld* world);
const ChrCcWorld* getChrCcWorld();

// ---- Nodes and the list

class CChrCcNode {
public:
  using Callback = int32_t (*)(CChrCcNode* node, uintptr_t user);
  enum State : uint8_t { kRunning = 0, kMet = 1, kEnded = 0xFF };
  enum EndReason : uint8_t { kNone = 0, kTimedOut = 2, kFailed = 3 };
  enum ResultKind : uint8_t { kResultChr = 0, kResultChrs = 1, kResultPoint = 2 };

  CChrCcNode() = default;
  // Frees an owned result and leaves its list.
  virtual ~CChrCcNode();
  // The list holding the node is ending.
  virtual void onListEnd() {}
  CChrCcNode(const CChrCcNode&) = delete;
  CChrCcNode& operator=(const CChrCcNode&) = delete;

  CAtkObjBase** resultChrs() const { return resultKind == kResultChrs ? static_cast<CAtkObjBase**>(result) : nullptr; }
  CChrBase* resultChr() const { return resultKind == kResultChr ? static_cast<CChrBase*>(result) : nullptr; }
  const float4* resultPoint() const { return resultKind == kResultPoint ? &m_point : nullptr; }
  // Frees the result when owned; no result after.
  void clearResult();
  void setResultChrs(const ChrCcSelection& selection);
  void setResultChr(CChrBase* chr);
  void setResultPoint(const float4& point);

  CChrCcNode* next = nullptr;
  CChrCcNode* prev = nullptr;
  CChrCcList* list = nullptr;
  uint8_t resultKind = kResultChrs;
  void* result = nullptr;
  uint32_t resultCount = 0;
  uint8_t resultOwned = 0;
  const uint8_t* params = nullptr;
  Callback callback = nullptr;
  uintptr_t user = 0;
  // Seconds left; -0.0001 or less: no time limit.
  float timer = -1.0f;
  int8_t checkKind = 0;
  int8_t priority = 0;
  uint8_t state = kRunning;
  uint8_t endReason = kNone;
  // Bit c: the node runs in update category c; 0: it leaves at the next update.
  uint8_t categoryMask = 0;

private:
  float4 m_point{};
};

// The check routine of a node's kind (0-5) for an update category: 1 met,
// 0 not yet (a kind without a routine), negative failed. A node without a
// parameter block fails.
int32_t runChrCcCheck(CChrCcNode& node, int32_t category);
// A callback that answers the end code 0xFF.
int32_t chrCcEndCallback(CChrCcNode* node, uintptr_t user);

class CChrCcList {
public:
  CChrCcList() = default;
  // Tells every node the list ends, then unlinks those still linked.
  virtual ~CChrCcList();
  CChrCcList(const CChrCcList&) = delete;
  CChrCcList& operator=(const CChrCcList&) = delete;

  // After every node of lower or equal priority; false for a null node.
  virtual bool addFilter(CChrCcNode* node, bool lock);
  // Unlinks the node when it is in this list.
  virtual void removeFilter(CChrCcNode* node, bool lock);
  virtual void lock() {}
  virtual void unlock() {}

  // One step of every node: time step in seconds, category (-1: none, as 0).
  void update(float step, int32_t category = -1);
  bool empty() const { return first == nullptr; }

  CChrCcNode* first = nullptr;
  CChrCcNode* last = nullptr;
  int32_t count = 0;
};
