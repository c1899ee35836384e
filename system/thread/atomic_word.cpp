#include "system/thread/atomic_word.h"

namespace {

int32_t widen(uint8_t byte) { return static_cast<int8_t>(byte); }

// Compare-and-swap loop applying op to the word; returns the old value.
template <class Op>
int32_t update(int32_t* word, Op op) {
  int32_t seen = __atomic_load_n(word, __ATOMIC_SEQ_CST);
  while (!__atomic_compare_exchange_n(word, &seen, op(seen), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
  }
  return seen;
}

} // namespace

int32_t sysAtomicFetchDecrement(int32_t* word) { return __atomic_fetch_sub(word, 1, __ATOMIC_SEQ_CST); }
int32_t sysAtomicFetchIncrement(int32_t* word) { return __atomic_fetch_add(word, 1, __ATOMIC_SEQ_CST); }
int32_t sysAtomicFetchAdd(int32_t* word, int32_t n) { return __atomic_fetch_add(word, n, __ATOMIC_SEQ_CST); }

int32_t sysAtomicExchange(int32_t* word, int32_t value) {
  return update(word, [value](int32_t) { return value; });
}

int32_t sysAtomicExchangeByte(int32_t* word, uint8_t value) { return sysAtomicExchange(word, widen(value)); }

int32_t sysAtomicFetchOr(int32_t* word, int32_t mask) {
  return update(word, [mask](int32_t old) { return old | mask; });
}

int32_t sysAtomicFetchOrByte(int32_t* word, uint8_t mask) { return sysAtomicFetchOr(word, widen(mask)); }

int32_t sysAtomicFetchAnd(int32_t* word, int32_t mask) {
  return update(word, [mask](int32_t old) { return old & mask; });
}

int32_t sysAtomicFetchAndByte(int32_t* word, uint8_t mask) { return sysAtomicFetchAnd(word, widen(mask)); }

int32_t sysAtomicMaskedStore(int32_t* word, int32_t value, int32_t mask) {
  return update(word, [value, mask](int32_t old) { return (value & mask) | (old & ~mask); });
}

bool sysAtomicCompareExchange(int32_t* word, int32_t expected, int32_t desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool sysAtomicCompareExchangeByte(int32_t* word, uint8_t expected, uint8_t desired) {
  return sysAtomicCompareExchange(word, widen(expected), widen(desired));
}
