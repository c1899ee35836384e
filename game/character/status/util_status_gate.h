// The status machine over a gated status word: the same layers as
// util_status.h, for statuses that several threads hand between them
// (command nodes). The word is one 32-bit value changed only by
// compare-and-swap:
//   bits 0-6   state, read as a signed 7-bit value (0x7F, that is -1: idle)
//   bit 7      gate: set while one requestStatus call owns the word
//   bits 8-15  sub-state (0xFF: none)
//   bits 16-31 change counter, raised (wrapping) by every store
// Every store raises the counter, so a swap from a stale read always fails.
// Pairs pass as StatusSet; the idle pair is the word 0xFF7F.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/character/status/util_status.h"

struct StatusD78Gate {
  static constexpr uint32_t kStateMask = 0x7Fu;
  static constexpr uint32_t kGateBit = 0x80u;
  static constexpr uint32_t kPairMask = 0xFFFFu;
  static constexpr uint32_t kCounterOne = 0x10000u;
  static constexpr uint8_t kIdleState = 0x7F;
  static constexpr uint16_t kIdlePair = 0xFF7F;

  static constexpr StatusSet idle() { return StatusSet::fromWord(kIdlePair); }
  // The word that stores pair over old: state bits from the pair, old's gate
  // bit, the pair's sub-state, old's counter + 1.
  static constexpr uint32_t stored(uint32_t old, StatusSet pair) {
    return (old & kGateBit) | (pair.state & kStateMask) | static_cast<uint32_t>(pair.subState) << 8 |
           ((old & ~kPairMask) + kCounterOne);
  }
  static constexpr uint8_t state(uint32_t w) { return static_cast<uint8_t>(w & kStateMask); }
  static constexpr uint8_t subState(uint32_t w) { return static_cast<uint8_t>(w >> 8); }
  static constexpr uint16_t counter(uint32_t w) { return static_cast<uint16_t>(w >> 16); }
  static constexpr StatusSet pairOf(uint32_t w) { return StatusSet::make(state(w), subState(w)); }

  std::atomic<uint32_t> word{kIdlePair};
};

template <class Owner>
class TUtilStatusBase<StatusD78Gate, Owner> {
public:
  TUtilStatusBase() = default;
  TUtilStatusBase(const TUtilStatusBase&) = delete;
  TUtilStatusBase& operator=(const TUtilStatusBase&) = delete;
  virtual ~TUtilStatusBase() = default;

  // Stores the pair with the store loop; answers the pair it replaced.
  virtual StatusSet setStatusSet(StatusSet pair) { return StatusD78Gate::pairOf(storeLoop(pair)); }
  // One swap from the word as read: 0 stored, 1 another thread changed the
  // word in between (nothing stored).
  virtual uint8_t setStatusSetChecked(StatusSet pair, Owner& /*owner*/) {
    uint32_t old = 0;
    return exchangeOnce(pair, &old) ? 0 : 1;
  }
  virtual uint8_t checkChangeStatus(StatusSet /*pair*/, Owner& /*owner*/) { return kStatusAccepted; }
  virtual uint8_t checkChangeSubStatus(StatusSet pair, Owner& owner) { return checkChangeStatus(pair, owner); }
  virtual uint8_t checkSameStatus(StatusSet /*pair*/, Owner& /*owner*/) { return kStatusAccepted; }
  virtual void onStatusSetChanged(uint8_t /*oldState*/, uint8_t /*oldSubState*/, Owner& /*owner*/) {}
  virtual void onStatusChanged(uint8_t oldState, uint8_t oldSubState, Owner& owner) {
    onStatusSetChanged(oldState, oldSubState, owner);
  }
  virtual void onSubStatusChanged(uint8_t oldSubState, Owner& owner) {
    onStatusSetChanged(state(), oldSubState, owner);
  }
  virtual void onSameStatus(uint8_t /*oldState*/, uint8_t /*oldSubState*/, Owner& /*owner*/) {}

  // The gated change: 26 while another request owns the gate (nothing
  // changes); else the check that fits (another state, another sub-state,
  // the same pair), the single swap and exactly one handler, all with the
  // gate closed. A refusal or a lost swap is answered unchanged.
  virtual uint8_t requestStatus(StatusSet pair, Owner& owner) {
    if (!closeGate())
      return 26;
    const uint32_t now = status.word.load(std::memory_order_acquire);
    const uint8_t oldState = StatusD78Gate::state(now);
    const uint8_t oldSubState = StatusD78Gate::subState(now);
    const uint8_t wantState = pair.state & StatusD78Gate::kStateMask;
    uint8_t result;
    if (wantState != oldState)
      result = checkChangeStatus(pair, owner);
    else if (pair.subState != oldSubState)
      result = checkChangeSubStatus(pair, owner);
    else
      result = checkSameStatus(pair, owner);
    if (result == kStatusAccepted)
      result = setStatusSetChecked(StatusSet::make(wantState, pair.subState), owner);
    if (result != kStatusAccepted) {
      openGate();
      return result;
    }
    if (wantState != oldState)
      onStatusChanged(oldState, oldSubState, owner);
    else if (pair.subState != oldSubState)
      onSubStatusChanged(oldSubState, owner);
    else
      onSameStatus(oldState, oldSubState, owner);
    openGate();
    return kStatusAccepted;
  }
  virtual bool isActive() const { return state() != StatusD78Gate::kIdleState; }
  virtual void reset() { storeLoop(StatusD78Gate::idle()); }

  uint8_t state() const { return StatusD78Gate::state(status.word.load(std::memory_order_acquire)); }
  uint8_t subState() const { return StatusD78Gate::subState(status.word.load(std::memory_order_acquire)); }
  uint32_t word() const { return status.word.load(std::memory_order_acquire); }

  StatusD78Gate status;

protected:
  // Stores pair until a swap succeeds; the word it replaced.
  uint32_t storeLoop(StatusSet pair) {
    uint32_t old = status.word.load(std::memory_order_acquire);
    while (!status.word.compare_exchange_strong(old, StatusD78Gate::stored(old, pair), std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
    }
    return old;
  }
  // One swap to pair; *old receives the word it replaced (or the word seen).
  bool exchangeOnce(StatusSet pair, uint32_t* old) {
    *old = status.word.load(std::memory_order_acquire);
    return status.word.compare_exchange_strong(*old, StatusD78Gate::stored(*old, pair), std::memory_order_acq_rel,
                                               std::memory_order_acquire);
  }

private:
  // One attempt: fails when the gate is closed or the word changed meanwhile.
  bool closeGate() {
    uint32_t old = status.word.load(std::memory_order_acquire);
    if ((old & StatusD78Gate::kGateBit) != 0)
      return false;
    const uint32_t closed = (old | StatusD78Gate::kGateBit) + StatusD78Gate::kCounterOne;
    return status.word.compare_exchange_strong(old, closed, std::memory_order_acq_rel, std::memory_order_acquire);
  }
  void openGate() {
    uint32_t old = status.word.load(std::memory_order_acquire);
    while (!status.word.compare_exchange_strong(old, (old & ~StatusD78Gate::kGateBit) + StatusD78Gate::kCounterOne,
                                                std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
  }
};

template <class Owner>
class TUtilStatusLast<StatusD78Gate, Owner> : public TUtilStatusBase<StatusD78Gate, Owner> {
  using Base = TUtilStatusBase<StatusD78Gate, Owner>;

public:
  StatusSet setStatusSet(StatusSet pair) override {
    const uint32_t old = this->storeLoop(pair);
    recordPrevious(old, pair);
    return StatusD78Gate::pairOf(old);
  }
  uint8_t setStatusSetChecked(StatusSet pair, Owner& /*owner*/) override {
    uint32_t old = 0;
    if (!this->exchangeOnce(pair, &old))
      return 1;
    recordPrevious(old, pair);
    return kStatusAccepted;
  }
  void reset() override {
    Base::reset();
    setPrevious(StatusD78Gate::kIdleState, StatusSet::kNone);
  }
  virtual bool hasPrevious() const { return (previousState() & StatusD78Gate::kStateMask) != StatusD78Gate::kIdleState; }

  // Low 7 bits: the state before the last change; the top bit is the owner's.
  uint8_t previousState() const { return m_previousState.load(std::memory_order_relaxed); }
  uint8_t previousSubState() const { return m_previousSubState.load(std::memory_order_relaxed); }

protected:
  // After a store of pair over the word old, by a layer's own swap.
  void notePrevious(uint32_t old, StatusSet pair) { recordPrevious(old, pair); }

private:
  // The replaced pair becomes the previous one when its state byte (gate bit
  // included) or sub-state differs from the stored pair.
  void recordPrevious(uint32_t old, StatusSet pair) {
    const uint32_t want = (pair.state & StatusD78Gate::kStateMask) | static_cast<uint32_t>(pair.subState) << 8;
    if ((old & StatusD78Gate::kPairMask) != want)
      setPrevious(StatusD78Gate::state(old), StatusD78Gate::subState(old));
  }
  void setPrevious(uint8_t state, uint8_t subState) {
    const uint8_t top = previousState() & 0x80u;
    m_previousState.store(static_cast<uint8_t>(top | state), std::memory_order_relaxed);
    m_previousSubState.store(subState, std::memory_order_relaxed);
  }

  // Written after each store, by whichever thread stored last: the history
  // is the last writer's (atomic bytes, so two late writers never tear it).
  std::atomic<uint8_t> m_previousState{StatusD78Gate::kIdleState};
  std::atomic<uint8_t> m_previousSubState{StatusSet::kNone};
};
