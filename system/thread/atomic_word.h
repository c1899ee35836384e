// Sequentially consistent read-modify-write operations on a 32-bit word. Each
// returns the value the word held before, except the compare-exchanges, which
// tell whether the swap happened. The byte forms sign-extend their byte operands
// to 32 bits (0x80 acts as 0xFFFFFF80).
#pragma once

#include <cstdint>

int32_t sysAtomicFetchDecrement(int32_t* word);
int32_t sysAtomicFetchIncrement(int32_t* word);
int32_t sysAtomicFetchAdd(int32_t* word, int32_t n);
int32_t sysAtomicExchange(int32_t* word, int32_t value);
int32_t sysAtomicExchangeByte(int32_t* word, uint8_t value);
int32_t sysAtomicFetchOr(int32_t* word, int32_t mask);
int32_t sysAtomicFetchOrByte(int32_t* word, uint8_t mask);
int32_t sysAtomicFetchAnd(int32_t* word, int32_t mask);
int32_t sysAtomicFetchAndByte(int32_t* word, uint8_t mask);
// New value: (value & mask) | (old & ~mask).
int32_t sysAtomicMaskedStore(int32_t* word, int32_t value, int32_t mask);
bool sysAtomicCompareExchange(int32_t* word, int32_t expected, int32_t desired);
bool sysAtomicCompareExchangeByte(int32_t* word, uint8_t expected, uint8_t desired);
