// Radad::PFreelist: a fixed-size element allocator. Elements come from blocks
// of engine memory (or from storage the caller hands over); a free element's
// first eight bytes link it to the next free one.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {

class PFreelist {
public:
  // Block header: next block, first element, element count; padded to
  // blockHeaderSize(alignment) bytes in front of the elements.
  struct Block {
    Block* m_next;
    unsigned char* m_first;
    uint32_t m_count;
  };
  static_assert(sizeof(Block) == 24);

  // Sizes are rounded up to multiples of 8 (an element holds at least the
  // 8-byte link); the alignment must be a power of two for blocks to be made.
  PFreelist(const char* name, uint32_t elementSize, uint32_t elementsPerBlock, uint32_t alignment);
  ~PFreelist() { freeAllBlocks(); }
  PFreelist(const PFreelist&) = delete;
  PFreelist& operator=(const PFreelist&) = delete;

  // round_up(24, alignment): the bytes in front of a block's elements.
  static uint32_t blockHeaderSize(uint32_t alignment) { return (alignment + 23) & ~(alignment - 1); }

  // A free element, adding a block of elementsPerBlock when none is free; null
  // when no block can be added.
  void* allocate();
  // Makes the element the first free one. Null is ignored. Debug builds assert
  // that it is not already free (a second free would make the list a cycle).
  void free(void* element);
  // Adds a block of count elements to the free list; false for 0 or when the
  // block cannot be allocated.
  bool addBlock(uint32_t count);
  // Threads count elements of caller-owned memory onto the free list (the free
  // list never frees it). 1 when memory is null and count is not 0.
  PResult addStorage(void* memory, uint32_t count);
  // Frees every block none of whose elements is in use; afterwards the free
  // elements are grouped by block, first block first, then caller storage.
  void releaseEmptyBlocks();
  // Frees every block and empties the free list; elements handed out become invalid.
  void freeAllBlocks();

  const char* name() const { return m_name; }
  uint32_t elementSize() const { return m_elementSize; }
  uint32_t alignment() const { return m_alignment; }
  const Block* firstBlock() const { return m_blocks; }
  void* head() const { return m_head; }

private:
  void* m_head = nullptr;
  const char* m_name;
  Block* m_blocks = nullptr;
  uint32_t m_elementSize;
  uint32_t m_elementsPerBlock;
  uint32_t m_alignment;
};

} // namespace Radad
