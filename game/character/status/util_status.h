// The generic status machine: a small state machine whose state is a pair of
// bytes (state, sub-state). Four layers, each adding members after its base:
//   TUtilStatusBase  the current pair and the change protocol (requestStatus)
//   TUtilStatusLast  the pair before the last change
//   TUtilStatusLoop  the step counter and the step runner (run)
//   TUtilStatusNext  a reserved pair: a change waiting to be applied
// Characters, commands and co-op code build their statuses on these layers.
//
// Result bytes: 0 accepted; a value with any of the low three bits set is a
// refusal (callers test those bits only). Checks may answer any such value
// and requestStatus passes it through unchanged.
//
// The owner is never stored: every operation that needs it takes it as its
// last argument. No locks: a status is stepped only by its owner's own jobs;
// other code reserves (one 16-bit store) and the owner applies the reservation.
#pragma once

#include <cstdint>

// A status's pair: the state first, the sub-state second; also one 16-bit word.
// State 0xFF is none (the pair 0xFFFF); in a reserved pair state 0xFE means no
// reservation (cleared to 0xFEFE, never 0xFFFF).
union StatusSet {
  struct {
    uint8_t state;
    uint8_t subState;
  };
  uint16_t word;

  static constexpr uint8_t kNone = 0xFF;
  static constexpr uint8_t kNoReservation = 0xFE;
  static constexpr uint16_t kNoneWord = 0xFFFF;
  static constexpr uint16_t kNoReservationWord = 0xFEFE;

  static constexpr StatusSet make(uint8_t state, uint8_t subState) {
    StatusSet s{};
    s.state = state;
    s.subState = subState;
    return s;
  }
  static constexpr StatusSet fromWord(uint16_t w) {
    StatusSet s{};
    s.word = w;
    return s;
  }
  friend bool operator==(StatusSet a, StatusSet b) { return a.word == b.word; }
};
static_assert(sizeof(StatusSet) == 2);

// Result byte helpers.
inline constexpr uint8_t kStatusAccepted = 0;
inline constexpr bool isStatusRefused(uint8_t result) { return (result & 7u) != 0; }

template <class S, class Owner>
class TUtilStatusBase {
public:
  TUtilStatusBase() = default;
  virtual ~TUtilStatusBase() = default;

  // Stores the pair as current: no checks, no handlers.
  virtual void setStatusSet(S pair) { current = pair; }
  // Stores the pair as current and answers 0.
  virtual uint8_t setStatusSetChecked(S pair, Owner& /*owner*/) {
    setStatusSet(pair);
    return kStatusAccepted;
  }
  // Admission of a change to another state (default: accept).
  virtual uint8_t checkChangeStatus(S /*pair*/, Owner& /*owner*/) { return kStatusAccepted; }
  // Admission of a change of the sub-state alone (default: as a state change).
  virtual uint8_t checkChangeSubStatus(S pair, Owner& owner) { return checkChangeStatus(pair, owner); }
  // Admission when the current pair is requested again (default: accept).
  virtual uint8_t checkSameStatus(S /*pair*/, Owner& /*owner*/) { return kStatusAccepted; }
  // Common change handler.
  virtual void onStatusSetChanged(uint8_t /*oldState*/, uint8_t /*oldSubState*/, Owner& /*owner*/) {}
  // After the state changed.
  virtual void onStatusChanged(uint8_t oldState, uint8_t oldSubState, Owner& owner) {
    onStatusSetChanged(oldState, oldSubState, owner);
  }
  // After only the sub-state changed.
  virtual void onSubStatusChanged(uint8_t oldSubState, Owner& owner) {
    onStatusSetChanged(current.state, oldSubState, owner);
  }
  // After the current pair was accepted again.
  virtual void onSameStatus(uint8_t /*oldState*/, uint8_t /*oldSubState*/, Owner& /*owner*/) {}

  // The change protocol: the check that fits the request (another state, the
  // same pair, another sub-state); a refusal is answered unchanged; then the
  // store and exactly one handler.
  virtual uint8_t requestStatus(S pair, Owner& owner) {
    uint8_t result;
    if (pair.state != current.state)
      result = checkChangeStatus(pair, owner);
    else if (pair.subState == current.subState)
      result = checkSameStatus(pair, owner);
    else
      result = checkChangeSubStatus(pair, owner);
    if (result != kStatusAccepted)
      return result;
    const uint8_t oldState = current.state;
    const uint8_t oldSubState = current.subState;
    result = setStatusSetChecked(pair, owner);
    if (result != kStatusAccepted)
      return result;
    if (current.state != oldState)
      onStatusChanged(oldState, oldSubState, owner);
    else if (current.subState == oldSubState)
      onSameStatus(oldState, oldSubState, owner);
    else
      onSubStatusChanged(oldSubState, owner);
    return kStatusAccepted;
  }
  // The current state is not none.
  virtual bool isActive() const { return current.state != S::kNone; }
  // Current pair to none.
  virtual void reset() { current.word = S::kNoneWord; }

  S current = S::fromWord(S::kNoneWord);
};

template <class S, class Owner>
class TUtilStatusLast : public TUtilStatusBase<S, Owner> {
public:
  // The old pair becomes the previous one when the two differ.
  void setStatusSet(S pair) override {
    if (pair.word != this->current.word)
      previous = this->current;
    this->current = pair;
  }
  uint8_t setStatusSetChecked(S pair, Owner&) override {
    TUtilStatusLast::setStatusSet(pair);
    return kStatusAccepted;
  }
  void reset() override {
    TUtilStatusBase<S, Owner>::reset();
    previous.word = S::kNoneWord;
  }
  // The previous state is not none.
  virtual bool hasPrevious() const { return previous.state != S::kNone; }

  S previous = S::fromWord(S::kNoneWord);
};

template <class S, class Owner>
class TUtilStatusLoop : public TUtilStatusLast<S, Owner> {
public:
  static constexpr int8_t kMaxSteps = 32;

  void reset() override {
    TUtilStatusLast<S, Owner>::reset();
    stepCount = 0;
  }
  // Number of states (a state at or above it is reset to none by run).
  virtual int8_t getStateCount() const { return 0; }
  // One step of the machine; true lets the runner step again this frame.
  virtual bool step(Owner& /*owner*/) { return false; }
  // Hook before each step.
  virtual void prepareStep(Owner& /*owner*/) {}

  // Steps the machine until a step answers false, the state is none, or 32
  // steps ran. An out-of-range state is reset to none (no handlers) and ends
  // the run.
  void run(Owner& owner) { runStates(owner, nullptr); }

protected:
  // run with the state count given by the class (null: asked before each step).
  void runStates(Owner& owner, const int8_t* fixedCount) {
    stepCount = 0;
    for (;;) {
      prepareStep(owner);
      const int8_t state = static_cast<int8_t>(this->current.state);
      if (state < -1 || state >= (fixedCount != nullptr ? *fixedCount : getStateCount()))
        this->setStatusSet(S::fromWord(S::kNoneWord));
      if (this->current.state == S::kNone)
        return;
      if (!step(owner))
        return;
      if (stepCount < 127)
        ++stepCount;
      if (stepCount >= kMaxSteps)
        return;
    }
  }

  // runStates for a class whose state count is fixed (0 to 127): the same
  // protocol with the range check folded into one unsigned compare.
  void runFixedStates(Owner& owner, uint8_t count) {
    stepCount = 0;
    if (!runFixedStep(owner, count)) [[likely]]
      return;
    while (runFixedStep(owner, count)) {
    }
  }

private:
  // One step of runFixedStates; false ends the run.
  bool runFixedStep(Owner& owner, uint8_t count) {
    prepareStep(owner);
    const uint8_t state = this->current.state;
    if (state >= count) [[unlikely]] {
      // None ends the run; any other state out of range is reset first.
      if (state == S::kNone)
        return false;
      this->setStatusSet(S::fromWord(S::kNoneWord));
      if (this->current.state == S::kNone)
        return false;
    }
    if (!step(owner))
      return false;
    if (stepCount < 127)
      ++stepCount;
    return stepCount < kMaxSteps;
  }

public:
  int8_t stepCount = 0;
};

template <class S, class Owner>
class TUtilStatusNext : public TUtilStatusLoop<S, Owner> {
public:
  // Refused (1) while a reservation is pending, else accepted.
  virtual uint8_t checkReserveStatus(S /*pair*/, Owner& /*owner*/) {
    return reserved.state != S::kNoReservation ? 1 : kStatusAccepted;
  }
  bool isActive() const override { return isActiveOrReserved(true); }
  void reset() override {
    TUtilStatusLoop<S, Owner>::reset();
    reserved.word = S::kNoReservationWord;
  }
  // The current state is not none, or (when asked) a reservation of a real
  // state is pending.
  virtual bool isActiveOrReserved(bool includeReserved) const {
    if (this->current.state != S::kNone)
      return true;
    return includeReserved && reserved.state != S::kNoReservation && reserved.state != S::kNone;
  }
  // A pending reservation other than none.
  bool hasReservation() const { return reserved.state != S::kNoReservation; }
  // The status is in state, or a reservation of it is pending.
  bool isInOrReserved(uint8_t state) const { return this->current.state == state || reserved.state == state; }

  S reserved = S::fromWord(S::kNoReservationWord);
};
