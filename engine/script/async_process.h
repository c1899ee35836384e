// The asynchronous process buffer of a scheduler: frame-stamped blocks of one
// preallocated ring for data that must outlive the frame that produced it
// (event records handed to queued scripts, process headers whose results a
// script collects with "getAsyncResult").
//
// Block layout in the ring: a 16-byte header {next, stamp, size}, then the data
// rounded up to 16 bytes. A block stamped S is busy while S - frame counter >= 0
// as signed 32-bit numbers, that is through the next scheduler update, which
// runs the scripts that read it. Blocks are never freed one by one: a later
// allocation retires the oldest blocks whose stamps have expired. Allocation
// never waits for a busy oldest block; it fails instead.
//
// Threads: any thread may allocate (under the ring's recursive lock) while the
// main thread advances the frame counter. Headers are processed on the main
// thread by the update, or by whichever thread asks "getAsyncResult" first.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/result.h"
#include "engine/cluster/cluster.h"
#include "engine/core/scoped_lock.h"
#include "engine/reflection/type.h"

struct lua_State;

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PScripting {

class PAsyncProcessBuffer;

// Header of one ring block.
struct PAsyncProcessBufferBlock {
  PAsyncProcessBufferBlock* m_next;  // the block after it (the storage start after the last)
  uint32_t m_stamp;                  // 0 not busy, else the frame stamp
  uint32_t m_size;                   // data bytes asked for; for a filler the skipped tail
};
static_assert(sizeof(PAsyncProcessBufferBlock) == 16);

class PAsyncProcessHeader;
// Fills the header's result; a non-zero code stops a batch's walk.
using PAsyncProcessFunction = PResult (*)(PAsyncProcessHeader& header);

// The 40 bytes in front of the data of every block allocateAsyncProcess hands
// out, all zero when handed out.
class PAsyncProcessHeader : public PBase {
public:
  enum : uint32_t { kPending = 0, kPendingQueued = 1, kProcessing = 2, kDone = 3 };

  // The result object and class, processing the header first when nobody
  // did: the caller that moves the state from 0 or 1 to 2 runs the process
  // function and stores 3; any other caller sleeps 1 ms at a time until 3.
  PTypedObject getAsyncResult();

  static PClassDescriptor& staticClassDescriptor();

  void* m_resultObject;
  PClassDescriptor* m_resultClass;
  PAsyncProcessHeader* m_next;        // next header of its batch list
  PAsyncProcessFunction m_process;
  std::atomic<uint32_t> m_state;
};
static_assert(sizeof(PAsyncProcessHeader) == 40);

// A list of headers processed together in a scheduler update.
class PAsyncProcessBatch {
public:
  PAsyncProcessBatch();
  // Leaves its owner's batch list.
  virtual ~PAsyncProcessBatch();
  PAsyncProcessBatch(const PAsyncProcessBatch&) = delete;
  PAsyncProcessBatch& operator=(const PAsyncProcessBatch&) = delete;
  // Processes the headers; the first non-zero code, else 0.
  virtual PResult process() = 0;

  // Appends a header at the end of the list.
  void appendHeader(PAsyncProcessHeader& header);
  // Empties the list (the headers stay in their blocks).
  void clearHeaders();
  PAsyncProcessHeader* firstHeader() const { return m_first; }

  PAsyncProcessHeader* m_first = nullptr;
  PAsyncProcessHeader** m_lastNext;       // where the next header is linked
  PAsyncProcessBatch* m_nextBatch = nullptr;
  PAsyncProcessBuffer* m_owner = nullptr;
};

class PAsyncProcessBuffer final : public PAsyncProcessBatch {
public:
  PAsyncProcessBuffer();
  // Detaches the registered batches and frees the storage.
  ~PAsyncProcessBuffer() override;

  // Walks its own header list: headers in state 0 or 1 are processed and set
  // to 3; the first non-zero code stops the walk and is returned; else 0.
  PResult process() override;

  // Gives the ring capacity bytes of storage (rounded down to 16; the old
  // storage dropped): 0, 13 when it cannot be allocated.
  PResult setStorage(uint32_t capacity);
  // Drops the storage; the ring gives nothing until storage is set again.
  void dropStorage();
  // Waits (1 ms steps) until no block is busy.
  void waitUntilIdle();
  // Closes the lock's event when one was created.
  void closeLock();

  // A block of n data bytes, or null: n rounded up to 16 plus 16 not below
  // the capacity, no storage, an empty ring that cannot hold it, or a busy
  // oldest block. The block is not stamped.
  PAsyncProcessBufferBlock* makeSpace(uint32_t n);

  // Links a batch into the list the scheduler update processes.
  void registerBatch(PAsyncProcessBatch& batch);
  // Unlinks it; nothing when it is not registered here.
  void unregisterBatch(PAsyncProcessBatch& batch);
  // Processes every registered batch and empties its header list: the first
  // non-zero code (returned at once), else 0.
  PResult processBatches();

  // Inspection for tools and tests.
  uint32_t capacity() const { return m_capacity; }
  uint8_t* storageStart() const { return m_start; }
  const PAsyncProcessBufferBlock* oldestBlock() const { return m_oldest; }
  const PAsyncProcessBufferBlock* lastBlock() const { return m_last; }
  uint8_t* insertionPoint() const { return m_insert; }

  PAsyncProcessBatch* m_batches = nullptr;
  PRecursiveMutex m_lock;

private:
  bool wouldOverlap(uint32_t bytes) const;
  // Retires expired blocks from the oldest on; false when the first is busy.
  bool retire(PAsyncProcessBufferBlock** stoppedAt);

  uint8_t* m_start = nullptr;
  uint8_t* m_end = nullptr;
  uint32_t m_capacity = 0;
  uint8_t* m_insert = nullptr;
  PAsyncProcessBufferBlock* m_oldest = nullptr;
  PAsyncProcessBufferBlock* m_last = nullptr;
};

// Whether a block stamped stamp is still busy at the frame counter.
inline bool isStampBusy(uint32_t stamp, uint32_t frameCounter) {
  return stamp != 0 && static_cast<int32_t>(stamp - frameCounter) >= 0;
}

// size data bytes after a cleared 40-byte header in a block stamped for the
// next frame (frame counter + 1, 1 instead of 0), or null when the ring has no
// room. Callers align the data themselves.
void* allocateAsyncProcess(PAsyncProcessBuffer& buffer, uint32_t size);

class PScript;
class PScriptCallbackHandler;

// Resolves a target that is no script (the scriptable component installs
// one): its script and its private state (null when it has none); false when
// the target is not of its kind.
using PScriptTargetResolver = bool (*)(const PTypedObject& target, PScript** script, lua_State** privateState);
// Installs the resolver; the one installed before, so a caller can put it back.
PScriptTargetResolver setScriptTargetResolver(PScriptTargetResolver resolver);
// The script a handler's target names: the target itself when its class is
// PScript or derives from it, else what the resolver answers, else null.
// privateState (may be null) receives the resolver's private state.
PScript* getScriptFromTypedObject(const PScriptCallbackHandler& handler, lua_State** privateState = nullptr);

// Registers PAsyncProcessHeader (with "getAsyncResult").
void registerAsyncProcessClasses();

} // namespace Radad::PScripting
