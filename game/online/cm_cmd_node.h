// Co-op command nodes and the intrusive lists that hold them.
//
// Everything one co-op member tells the others travels as a co-op command: an
// 8-byte header (CmCmdHeader) followed by the command's own bytes. A node
// carries one command. Fixed nodes hold up to 64 bytes inline; fluid nodes own
// a heap payload of 1-2047 bytes in area 21 ("mem:Net"). Pool nodes belong to
// the command manager and return to their home list (the pool's free list)
// when released; nodes that live inside a ring queue have no home and are only
// reset.
//
// Lists are rings around their head. A list may carry a lock record; its
// operations take that lock only when the caller asks and the lock was
// created. Nodes themselves have no lock: a node belongs to the list it is in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "system/thread/sys_mutex.h"

// ---- Packet header ---------------------------------------------------------------

// The header at offset 0 of every command and of every packet, little-endian.
struct CmCmdHeader {
  uint8_t id;           // command kind
  uint8_t flags;        // kCmFlag* bits, category in bits 5-7
  int16_t sender;       // issuing member 0-3; -2 unset; a target mask while relayed (flag bit 1)
  uint16_t serial;      // 0xFFFF until the first send assigns one
  uint16_t lengthField; // bits 0-10 total length, bits 11-15 fragment index (fragmented only)
};
static_assert(sizeof(CmCmdHeader) == 8);

// Character commands carry the character's key and placement id after the header.
struct CmCmdChrHead {
  CmCmdHeader header;
  uint32_t key;
  uint32_t placement;
};
static_assert(sizeof(CmCmdChrHead) == 16);
static_assert(offsetof(CmCmdChrHead, key) == 8 && offsetof(CmCmdChrHead, placement) == 12);

constexpr uint8_t kCmFlagReliable = 0x01;
constexpr uint8_t kCmFlagOriginMask = 0x02; // the sender field holds a target mask
constexpr uint8_t kCmFlagFragmented = 0x04;
constexpr uint8_t kCmFlagLarge = 0x08;      // packets of up to 512 bytes
constexpr uint8_t kCmCategoryShift = 5;
constexpr uint8_t kCmCategoryMask = 0xE0;
constexpr uint16_t kCmSerialUnassigned = 0xFFFF;
constexpr uint32_t kCmFixedPayloadMax = 64;
constexpr uint32_t kCmFluidPayloadMax = 2047;
constexpr int32_t kCmNetHeapArea = 21; // "mem:Net"

// The header of an empty node: kind 0, reliable, sender -2, serial unassigned, length 0.
inline constexpr uint8_t kCmEmptyHeader[8] = {0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00};

// Category (0-7) of a header's flag byte, and the flag byte with another category.
constexpr uint8_t cmCategoryOf(uint8_t flags) { return static_cast<uint8_t>(flags >> kCmCategoryShift); }
constexpr uint8_t cmWithCategory(uint8_t flags, uint8_t category) {
  return static_cast<uint8_t>((flags & ~kCmCategoryMask) | ((category & 7u) << kCmCategoryShift));
}
// Command ids whose body starts with the character head (key at 8,
// placement at 12): 1-10, 13-20, 22-27, 29, 30, 34, 38-42, 45, 51, 56, 57,
// 61-63, 66, 68, 69, 74-77, 81-84 and 88.
bool isCmCharaCommand(int32_t id);
// A copy the host relayed (route class 5).
constexpr bool isCmRelayedCopy(uint8_t flags) { return cmCategoryOf(flags) == 5; }
// Writes a header: kind, flags, sender, serial unassigned, length field 0.
void writeCmCmdHeader(uint8_t* out, uint8_t id, uint8_t flags, int16_t sender);
// Reads the header of a command of size bytes; false when fewer than 8.
bool readCmCmdHeader(const uint8_t* data, uint32_t size, CmCmdHeader* out);

// ---- Target tags -------------------------------------------------------------------

constexpr int32_t kCmTargetNone = -2;
constexpr int32_t kCmTargetAll = -1;     // every member, this one included
constexpr int32_t kCmTargetHost = -3;
constexpr int32_t kCmTargetOthers = -4;  // every member but this one
constexpr int32_t kCmTargetSelf = -5;
constexpr uint32_t kCmTargetMaskForm = 0x80000000u; // bits 0-27 an explicit mask
constexpr uint32_t kCmTargetAddSelf = 1u << 28;
constexpr uint32_t kCmTargetAddHost = 1u << 29;
constexpr uint32_t kCmTargetFlip = 1u << 30;

// ---- Nodes and lists ------------------------------------------------------------------

class CCmCmdList;
class CCmCmdNode;

// The two link pointers shared by list heads and nodes: a list is a ring
// through its head, an empty one points at itself both ways.
struct CmCmdLink {
  CmCmdLink* next = nullptr;
  CmCmdLink* prev = nullptr;
};

// The lock of a list: a named mutex and whether it was created.
struct CmCmdListLock {
  sysMutex mutex;
  uint8_t created = 0;
  // Creates the named mutex; false (and not created) when it cannot be.
  bool create(const char* name);
  void close();
};

// Holds a list lock for a scope; nothing for null or a lock never created.
class CmCmdListLockScope {
public:
  explicit CmCmdListLockScope(CmCmdListLock* lock) : m_lock(lock != nullptr && lock->created != 0 ? lock : nullptr) {
    if (m_lock != nullptr)
      m_lock->mutex.lock();
  }
  ~CmCmdListLockScope() {
    if (m_lock != nullptr)
      m_lock->mutex.unlock();
  }
  CmCmdListLockScope(const CmCmdListLockScope&) = delete;
  CmCmdListLockScope& operator=(const CmCmdListLockScope&) = delete;

private:
  CmCmdListLock* m_lock;
};

// The word-filter ticket a command may carry for a text it holds (empty when
// the text pointer is null or the length 0); the manager drives it.
struct CmTextTicket {
  const char16_t* text = nullptr;
  uint16_t length = 0;
  uint8_t submitted = 0;
  uint8_t state = 0;  // 0 new, 1 and 2 in progress, 3 finished
  uint32_t requestId = 0;
  uint32_t result = 0; // nonzero: rejected
};
static_assert(sizeof(CmTextTicket) == 24);

class CCmCmdList : public CmCmdLink {
public:
  CCmCmdList() { initHead(); }
  ~CCmCmdList() = default;
  CCmCmdList(const CCmCmdList&) = delete;
  CCmCmdList& operator=(const CCmCmdList&) = delete;

  // An empty head without a lock.
  void initHead();
  // Makes lock (may be null) the lock of this list.
  void setLock(CmCmdListLock* lock) { m_lock = lock; }
  CmCmdListLock* lock() const { return m_lock; }

  // Appends node at the tail, first taking it out of any list it is in.
  // False for a null node.
  bool pushBack(CCmCmdNode* node, bool lock);
  // Takes node out of this list (its owner, or found by walking the ring when
  // no owner is recorded); nothing when it is not here.
  void remove(CCmCmdNode* node, bool lock);
  // Takes node out of whichever list holds it (its owner, else this one) and
  // gives the node that followed it (null at the end of the list or when the
  // node was not linked).
  CCmCmdNode* unlinkAny(CCmCmdNode* node, bool lock);
  // Moves every node of source to the end of this list in one step under
  // source's lock (when asked); this list must be one only the caller uses
  // (it is not locked).
  void takeAll(CCmCmdList& source, bool lock);
  // Moves every node of source, a list only the caller uses (not locked), to
  // the front of this list in one step under this list's lock (when asked).
  void putFrontAll(CCmCmdList& source, bool lock);
  // Releases every node of the list (reset, then home) under the list's lock;
  // nodes without a home are only unlinked.
  void releaseAll();

  // Read without the list's lock (a hint while other threads push and remove).
  uint32_t count() const { return m_count.load(std::memory_order_relaxed); }
  bool isEmpty() const { return next == this; }
  // The first node, or null when empty.
  CCmCmdNode* front() const;
  // The node after node in this list, or null at the end.
  CCmCmdNode* nextOf(const CCmCmdNode* node) const;

private:
  friend class CCmCmdNode;
  class Guard;
  void unlinkLocked(CCmCmdNode* node);
  // Links the chain first..last (count nodes, owners set to this) after link.
  void linkChainAfter(CmCmdLink* link, CmCmdLink* first, CmCmdLink* last, uint32_t count);
  bool holds(const CCmCmdNode* node) const;

  // Changed under the list's lock; atomic because count() reads it without.
  std::atomic<uint32_t> m_count{0};
  CmCmdListLock* m_lock = nullptr;
};

// Node states.
enum : uint8_t {
  kCmNodeIdle = 0,
  kCmNodeQueued = 1,
  kCmNodeSent = 2,   // waiting for acknowledgement
  kCmNodeDone = 3,
  kCmNodeReplyA = 4, // done with reply A
  kCmNodeReplyB = 5, // done with reply B; also a broken reassembly
  kCmNodeWaitEnded = 6,
};

class CCmCmdNode : public CmCmdLink {
public:
  CCmCmdNode();
  // Leaves the owner list under its lock, resets, clears the home list.
  virtual ~CCmCmdNode();
  CCmCmdNode(const CCmCmdNode&) = delete;
  CCmCmdNode& operator=(const CCmCmdNode&) = delete;

  // Clears the ticket, payload, size and tags; ages -1; state 0.
  virtual void reset();
  // Takes the pointer as the payload and sets both target tags; true.
  virtual bool setPayload(const uint8_t* data, uint32_t size, int32_t target);
  // A payload buffer of size bytes holding source's bytes when given; null here.
  virtual uint8_t* allocPayload(const uint8_t* source, uint32_t size, int32_t target);
  // setPayload with the other node's payload, size and target, then resets
  // the other; true when set.
  virtual bool copyFrom(CCmCmdNode* other);
  // Fragment steps of a long command: false for nodes that never fragment.
  virtual bool nextFragment(bool advance);
  virtual bool isLastFragment() const;
  virtual const uint8_t* fragmentData() const;
  virtual uint32_t fragmentSize() const;

  // Reset, then home: the release of a node to the pool it came from.
  void process();
  bool isLinked() const { return next != nullptr && prev != nullptr; }
  CCmCmdList* ownerList() const { return m_owner; }
  // The command's header, or null when the payload holds fewer than 8 bytes.
  CmCmdHeader* header() const;
  // Byte 0 of the payload (-1 without one).
  int32_t commandId() const;

  CmTextTicket ticket;
  CCmCmdList* homeList = nullptr; // the free list of a pool node; null in a queue
  uint8_t* payload = nullptr;
  uint32_t size = 0;
  // Target tag (kCmTarget*); once the manager has taken the node, two u16
  // member masks (low: still to send to, high: not yet acknowledged).
  int32_t target = kCmTargetNone;
  int32_t savedTarget = kCmTargetNone;
  int16_t age = -1;         // pass age in frame steps; -1 does not age
  int16_t waitCounter = -1; // the owner's wait timer; -1 not counting
  uint16_t savedMask = 0;   // remaining mask at the start of fragmentation
  uint8_t state = kCmNodeIdle;
  uint8_t ownsPayload = 0;  // 1: a fluid node owning its heap payload

protected:
  // Clears the manager's and the owner's words (not the payload).
  void resetWords();

private:
  friend class CCmCmdList;
  CCmCmdList* m_owner = nullptr;
};

// A node with a 64-byte inline payload, which is always its payload.
class CCmCmdFixed : public CCmCmdNode {
public:
  CCmCmdFixed();
  ~CCmCmdFixed() override = default;

  // Rewrites the empty header; size 0; tags -2; state 0 (the ticket stays).
  void reset() override;
  // Copies 1-64 bytes into the inline buffer; false (unchanged) otherwise.
  bool setPayload(const uint8_t* data, uint32_t size, int32_t target) override;
  // The inline buffer for 1-64 bytes, holding source's bytes when given.
  uint8_t* allocPayload(const uint8_t* source, uint32_t size, int32_t target) override;

  alignas(8) uint8_t inlineBuf[kCmFixedPayloadMax];
};

// A node owning a heap payload of 1-2047 bytes in area 21.
class CCmCmdFluid : public CCmCmdNode {
public:
  CCmCmdFluid();
  // Leaves its list under the lock, frees its payload.
  ~CCmCmdFluid() override;

  // Frees the owned payload, then as the node.
  void reset() override;
  // Allocates (or reuses, same size) a heap buffer of 1-2047 bytes and copies
  // source into it when given; null for other sizes or without memory.
  uint8_t* allocPayload(const uint8_t* source, uint32_t size, int32_t target) override;
  // Takes over the other node's owned heap payload; copies any other payload
  // into an owned buffer (a reset of the other may rewrite its bytes).
  bool copyFrom(CCmCmdNode* other) override;

  uint8_t* heapBuf() const { return m_heap; }

private:
  void freeHeap();
  uint8_t* m_heap = nullptr;
  uint32_t m_heapSize = 0;
};
