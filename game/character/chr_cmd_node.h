// Character command nodes: one command's argument bytes, the issuer's result
// holder, a link of the command manager's lock-free request list, a link of
// one of its process lists, and the gated status word through which issuer,
// manager and handler hand the node between them.
//
// Node states: idle (0x7F, 0xFF) free; (0, 0xFF) claimed by an issuer, its
// arguments being packed; (0, 0) submitted and waiting for or under
// processing. A claim is one swap from the idle word with the gate open, so
// of two threads claiming the same node one gets it and the other moves on.
//
// Argument bytes: byte 0 the format marker 1, byte 1 the command kind, bytes
// 2-3 zero, then the kind's payload. A fixed node keeps up to 64 bytes inline
// (no allocation ever); a fluid node keeps a heap buffer of any length from
// "mem:Chara" and reuses it while the length stays the same.
//
// Threads: only the status word is written by several threads at once; the
// arguments, links and result holder belong to whoever holds the node (its
// issuer in status (0, 0xFF), the manager while it is on one of its lists).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/character/status/util_status_gate.h"
#include "system/thread/lock_free_list.h"

class CChrCmdNode;
class CChrCmdListProcess;
class IChrCmdResult;

// The request-list link: the list's (next, tag) pair and the node it belongs to.
struct ChrCmdRequestLink : sysLockFreeNode {
  CChrCmdNode* node = nullptr;
};

// The process-list link; owner is the list holding the node, or null.
struct ChrCmdProcessLink {
  CChrCmdNode* next = nullptr;
  CChrCmdNode* prev = nullptr;
  CChrCmdListProcess* owner = nullptr;
};

class CChrCmdNode : public TUtilStatusLoop<StatusD78Gate, CChrCmdNode> {
public:
  static constexpr uint8_t kArgMarker = 1;

  CChrCmdNode() { requestLink.node = this; }
  // Detaches the node (request list, process list) and clears its arguments.
  ~CChrCmdNode() override;
  CChrCmdNode(const CChrCmdNode&) = delete;
  CChrCmdNode& operator=(const CChrCmdNode&) = delete;

  // Argument slots. clearArgs: no arguments. setArgs: takes the bytes (the
  // plain node points at the caller's bytes); false when refused. allocArgs:
  // room for length bytes (copied from source when given), null when refused.
  // copyArgsFrom: takes source's arguments and clears source; false when
  // source is null or the bytes are refused.
  virtual void clearArgs();
  virtual bool setArgs(const void* source, uint32_t length);
  virtual uint8_t* allocArgs(const void* source, uint32_t length);
  virtual bool copyArgsFrom(CChrCmdNode* source);
  virtual bool isFluid() const { return false; }

  // Claims an idle node for an issuer (status (0, 0xFF)); false when it is
  // active, another thread holds its gate or claimed it first. Clears a
  // taken mark left in the request link.
  bool claim() {
    // One swap from the idle word with the gate open: of two claimers that
    // both saw the node idle only the first swap succeeds (the counter
    // moved). The node's checks accept and its hooks do nothing, so this is
    // its gated request of (0, none) in a single step.
    constexpr StatusSet kClaimed = StatusSet::make(0, StatusSet::kNone);
    uint32_t old = word();
    if (StatusD78Gate::state(old) != StatusD78Gate::kIdleState || (old & StatusD78Gate::kGateBit) != 0)
      return false;
    if (!status.word.compare_exchange_strong(old, StatusD78Gate::stored(old, kClaimed), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
      return false;
    notePrevious(old, kClaimed);
    sysLockFreeList::clearRemoved(&requestLink);
    return true;
  }
  // Clears the arguments and the result holder and sets the node idle.
  void release() {
    clearArgs();
    result = nullptr;
    setStatusSet(StatusD78Gate::idle());
  }
  // Unlinks the node from the command manager's request list and from its
  // process list, clears the arguments and sets the node idle.
  void detach();

  // The command kind of the arguments (byte 1), 0 without arguments.
  uint8_t argKind() const { return args != nullptr && argLength >= 2 ? args[1] : 0; }
  bool hasArgs() const { return args != nullptr; }
  // Idle with the gate open: worth a claim.
  bool isIdle() const {
    const uint32_t w = word();
    return StatusD78Gate::state(w) == StatusD78Gate::kIdleState && (w & StatusD78Gate::kGateBit) == 0;
  }

  ChrCmdRequestLink requestLink;
  ChrCmdProcessLink processLink;
  IChrCmdResult* result = nullptr; // the issuing handler's result holder (not owned)
  uint8_t* args = nullptr;
  uint32_t argLength = 0;
};

class CChrCmdFixed final : public CChrCmdNode {
public:
  static constexpr uint32_t kCapacity = 64;

  CChrCmdFixed();
  ~CChrCmdFixed() override = default;

  // The buffer back to the value 1 (marker, kind 0), length 0.
  void clearArgs() override;
  // 1-64 bytes copied inline; false for null or another length (old bytes kept).
  bool setArgs(const void* source, uint32_t length) override;
  // The inline buffer for 1-64 bytes; null for another length.
  uint8_t* allocArgs(const void* source, uint32_t length) override;

  alignas(8) uint8_t inlineArgs[kCapacity] = {};
};

class CChrCmdFluid final : public CChrCmdNode {
public:
  CChrCmdFluid() = default;
  // Frees the heap buffer.
  ~CChrCmdFluid() override;

  // Frees the heap buffer; pointer null, length 0.
  void clearArgs() override;
  // allocArgs with a copy; true when a buffer was given.
  bool setArgs(const void* source, uint32_t length) override;
  // A buffer of length bytes: the current one when its length matches, else
  // a new one from "mem:Chara" (the old one freed). Null for length 0 or
  // when the heap refuses.
  uint8_t* allocArgs(const void* source, uint32_t length) override;
  // Takes a fluid source's buffer without copying; copies from others.
  bool copyArgsFrom(CChrCmdNode* source) override;
  bool isFluid() const override { return true; }

  uint8_t* heapArgs = nullptr;
};
