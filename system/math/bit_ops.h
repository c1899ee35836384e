// Bit counting and lowest/highest bit helpers over the low 8, 16 or 32 bits.
#pragma once

#include <cstdint>

// Number of set bits among the low 8, 16 or 32 bits of v.
uint32_t popCount8(uint32_t v);
uint32_t popCount16(uint32_t v);
uint32_t popCount32(uint32_t v);

// Index (0 to 7) of the lowest set bit of the low byte of v; 8 when that byte is 0.
uint32_t lowestBitIndex8(uint32_t v);

// The low byte of v with only its highest set bit kept (0 for 0).
uint32_t highestBit8(uint32_t v);
