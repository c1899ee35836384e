// AI objects a character owns: its AI unit (CAiTracer) and its recording
// preset flow buffer. The AI module builds on these (it links above the
// character module); the character frees both when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

// One traced point: position, direction, distance and angle from the
// traced character, a flag word and the follower's index.
struct AI_TRACE_POINT {
  float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float distance = 0.0f;
  float angle = 0.0f;
  uint32_t flags = 0;
  int32_t follower = -1;
};
static_assert(sizeof(AI_TRACE_POINT) == 48);

// The AI unit of a character: a mode (0 idle, 1 tracing a target, 2
// playing), the target handle and the list of traced points (general heap,
// grown on demand).
class CAiTracer {
public:
  static constexpr int32_t kModeIdle = 0, kModeTracing = 1, kModePlaying = 2;

  explicit CAiTracer(bool flag) : flag(flag) {}
  // Releases the point list.
  virtual ~CAiTracer() { teardown(); }
  CAiTracer(const CAiTracer&) = delete;
  CAiTracer& operator=(const CAiTracer&) = delete;

  // Keeps the owner's own handle.
  void setup(const ChrHandle& self) { selfHandle = self; }
  // Target emptied, mode idle, point list released.
  virtual void reset();
  // Releases what the unit holds before its owner frees it.
  virtual void teardown() { reset(); }
  // Appends a point; its index, or -1 when the list cannot grow.
  int32_t pushTracePoint(const AI_TRACE_POINT& point);
  int32_t getPointCount() const { return pointCount; }
  const AI_TRACE_POINT* getPoint(int32_t index) const {
    return index >= 0 && index < pointCount ? &points[index] : nullptr;
  }
  bool hasPointBuffer() const { return points != nullptr; }
  AI_TRACE_POINT* getPointForWrite(int32_t index) { return index >= 0 && index < pointCount ? &points[index] : nullptr; }
  // Orders the entries by distance, nearest first (stable).
  void sortEntries();

  // A trace entry: a traced place around the target where a follower keeps
  // to (distance and angle from the traced character), an alert level 0..7
  // with the timer that lowers it, and the followers linked to it.
  static constexpr int32_t kEntryCount = 8;
  static constexpr int32_t kFollowerMax = 4;
  struct Entry {
    float distance = 0.0f;
    float angle = 0.0f;
    int32_t level = 0;
    float timer = 0.0f;
    ChrHandle followers[kFollowerMax];
    int32_t followerCount = 0;
  };
  // Links a follower to entry index; false when the index is out of range or the entry is full.
  bool linkFollower(int32_t index, const ChrHandle& follower);
  // Drops every follower of entry index whose handle names chr (the list is compacted).
  void removeFollower(int32_t index, const CChrBase* chr);
  // The place at distance and angle (radians, 0 along +z) around the traced
  // character (the target while its handle resolves, else the unit's own
  // character, else the origin): out[0] the traced position, out[1] the place,
  // moved by offset when withOffset is set.
  void getEntryPoint(float4 out[2], float distance, float angle, bool withOffset) const;
  // Recomputes every entry's place and values (counted in refreshes).
  void refreshPoints() { ++refreshes; }
  // One frame of the trace recording while tracing a live target (counted in
  // recordingSteps while the mode is tracing).
  void updateRecording();

  bool flag = false;
  int32_t mode = kModeIdle;
  // Orders the tracers of the manager's round robin (ascending, signed).
  int32_t orderValue = 0;
  ChrHandle selfHandle;
  ChrHandle targetHandle;
  Entry entries[kEntryCount];
  // Entries in use (the front of entries) and the sorts made.
  int32_t entryCount = 0;
  uint32_t sorts = 0;
  int32_t resetCount = 0;
  // The offset getEntryPoint adds to its places.
  float4 offset{};
  uint32_t refreshes = 0;
  uint32_t recordingSteps = 0;

  // ---- The trace recording of a controller's tracer
  // The recorded character (its key and, once resolved, its handle); the
  // recorder's answers to a start and to a stop; the trace buffer the owner
  // lends (bytes, size, write position, free bytes) and the recording time.
  static constexpr int32_t kIdleRecordSize = 48;
  uint32_t recordKey = 0;
  ChrHandle recordHandle;
  struct Recorder {
    bool agreesToStart = true;
    bool agreesToStop = true;
    int32_t stopRequests = 0;
  } recorder;
  uint8_t* buffer = nullptr;
  int32_t bufferSize = 0;
  int32_t writePosition = 0;
  int32_t freeBytes = 0;
  float recordTime = 0.0f;
  // Lends size bytes at data as the trace buffer (emptied).
  void attachBuffer(uint8_t* data, int32_t size);
  // Looks the character of key up and keeps its handle; false when it does
  // not resolve or there is no character manager.
  bool resolveRecord(uint32_t key);
  // Needs a resolving record and the idle mode; when the recorder agrees:
  // mode 1, the buffer emptied, true.
  bool start();
  // Asks the recorder to stop; when it agrees the mode becomes idle. Its answer.
  bool requestStop();
  // Appends a 48-byte idle record (zero but the time) when a buffer with 48
  // free bytes is lent and the time is not negative; false otherwise.
  bool appendIdleRecord();
  // Empties this buffer and copies the source's buffered bytes and write
  // position into it (at most this buffer's size); false when either has no buffer.
  bool copyFrom(const CAiTracer& source);

private:
  AI_TRACE_POINT* points = nullptr;
  int32_t pointCount = 0;
  int32_t pointCapacity = 0;
};

// A preset node of the recording flow: its id, kind and the range of its lines.
struct CAiFlowInfoTrPresetNode {
  int32_t id = -1;
  int32_t kind = 0;
  int32_t firstLine = -1;
  int32_t lineCount = 0;
};
// A line between two preset nodes and the condition that takes it.
struct CAiFlowInfoTrPresetLine {
  int32_t from = -1;
  int32_t to = -1;
  int32_t condition = -1;
};

// A flow buffer of N nodes and a line table; both tables live on the general
// heap from allocate() until release() (or destruction).
template <int32_t N, class Node, class Line>
class TAiFlowInfoBuf {
public:
  static constexpr int32_t kNodeCount = N;

  TAiFlowInfoBuf() = default;
  ~TAiFlowInfoBuf() { release(); }
  TAiFlowInfoBuf(const TAiFlowInfoBuf&) = delete;
  TAiFlowInfoBuf& operator=(const TAiFlowInfoBuf&) = delete;

  // Builds the N nodes and lineCount lines (a previous pair freed first);
  // false when the heap refuses, with nothing held.
  bool allocate(int32_t lineCount);
  // Frees the nodes and the line table.
  void release();
  bool isAllocated() const { return nodes != nullptr; }

  Node* nodes = nullptr;
  Line* lines = nullptr;
  int32_t nodeCount = 0;
  int32_t lineCount = 0;
  int32_t conditionId = -1;
};

using CChrTrPresetFlowBuf = TAiFlowInfoBuf<32, CAiFlowInfoTrPresetNode, CAiFlowInfoTrPresetLine>;

// Heap blocks of the AI objects (general heap, 16-byte aligned).
void* aiObjectAlloc(size_t size);
void aiObjectFree(void* p);

template <int32_t N, class Node, class Line>
bool TAiFlowInfoBuf<N, Node, Line>::allocate(int32_t count) {
  release();
  if (count < 0)
    return false;
  void* n = aiObjectAlloc(sizeof(Node) * N);
  void* l = count > 0 ? aiObjectAlloc(sizeof(Line) * static_cast<size_t>(count)) : nullptr;
  if (n == nullptr || (count > 0 && l == nullptr)) {
    aiObjectFree(n);
    aiObjectFree(l);
    return false;
  }
  nodes = static_cast<Node*>(n);
  for (int32_t i = 0; i < N; ++i)
    new (&nodes[i]) Node();
  lines = static_cast<Line*>(l);
  for (int32_t i = 0; i < count; ++i)
    new (&lines[i]) Line();
  nodeCount = N;
  lineCount = count;
  return true;
}

template <int32_t N, class Node, class Line>
void TAiFlowInfoBuf<N, Node, Line>::release() {
  if (nodes != nullptr) {
    for (int32_t i = 0; i < nodeCount; ++i)
      nodes[i].~Node();
    aiObjectFree(nodes);
  }
  if (lines != nullptr) {
    for (int32_t i = 0; i < lineCount; ++i)
      lines[i].~Line();
    aiObjectFree(lines);
  }
  nodes = nullptr;
  lines = nullptr;
  nodeCount = 0;
  lineCount = 0;
}
