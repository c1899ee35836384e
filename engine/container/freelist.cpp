#include "engine/container/freelist.h"

#include <cassert>
#include <cstring>

#include "engine/memory/allocation.h"

namespace Radad {

namespace {

constexpr uint32_t roundUp8(uint32_t value) { return (value + 7u) & ~7u; }

void* nextOf(void* element) {
  void* next;
  std::memcpy(&next, element, sizeof(next));
  return next;
}

void setNext(void* element, void* next) { std::memcpy(element, &next, sizeof(next)); }

} // namespace

PFreelist::PFreelist(const char* name, uint32_t elementSize, uint32_t elementsPerBlock, uint32_t alignment)
    : m_name(name),
      m_elementSize(elementSize < 8 ? 8 : roundUp8(elementSize)),
      m_elementsPerBlock(elementsPerBlock),
      m_alignment(alignment < 8 ? 8 : roundUp8(alignment)) {}

void* PFreelist::allocate() {
  if (m_head == nullptr) {
    addBlock(m_elementsPerBlock);
    if (m_head == nullptr) {
      return nullptr;
    }
  }
  void* element = m_head;
  m_head = nextOf(element);
  return element;
}

void PFreelist::free(void* element) {
  if (element == nullptr) {
    return;
  }
#ifndef NDEBUG
  for (void* e = m_head; e != nullptr; e = nextOf(e)) {
    assert(e != element && "PFreelist: element freed twice");
  }
#endif
  setNext(element, m_head);
  m_head = element;
}

bool PFreelist::addBlock(uint32_t count) {
  if (count == 0) {
    return false;
  }
  const uint32_t header = blockHeaderSize(m_alignment);
  const std::size_t bytes = static_cast<std::size_t>(count) * m_elementSize + header;
  auto* block = static_cast<Block*>(engineAllocate(bytes, static_cast<int32_t>(m_alignment), -1));
  if (block == nullptr) {
    return false;
  }
  block->m_count = count;
  block->m_first = reinterpret_cast<unsigned char*>(block) + header;
  block->m_next = m_blocks;
  m_blocks = block;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    setNext(block->m_first + static_cast<std::size_t>(i) * m_elementSize,
            block->m_first + static_cast<std::size_t>(i + 1) * m_elementSize);
  }
  setNext(block->m_first + static_cast<std::size_t>(count - 1) * m_elementSize, m_head);
  m_head = block->m_first;
  return true;
}

PResult PFreelist::addStorage(void* memory, uint32_t count) {
  if (count == 0) {
    return kResultOk;
  }
  if (memory == nullptr) {
    return kResultNullArgument;
  }
  auto* first = static_cast<unsigned char*>(memory);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    setNext(first + static_cast<std::size_t>(i) * m_elementSize, first + static_cast<std::size_t>(i + 1) * m_elementSize);
  }
  setNext(first + static_cast<std::size_t>(count - 1) * m_elementSize, m_head);
  m_head = first;
  return kResultOk;
}

void PFreelist::releaseEmptyBlocks() {
  struct Record {
    void* chain;
    uint32_t freeCount;
    uint32_t elementCount;
    const unsigned char* begin;
    const unsigned char* end;
    Block* block;
    Block** link;
  };
  uint32_t blockCount = 0;
  for (Block* b = m_blocks; b != nullptr; b = b->m_next) {
    ++blockCount;
  }
  if (blockCount == 0) {
    return;
  }
  auto* records = static_cast<Record*>(engineAllocate(sizeof(Record) * blockCount, alignof(Record), -1));
  if (records == nullptr) {
    return;
  }
  Block** link = &m_blocks;
  for (uint32_t i = 0; i < blockCount; ++i) {
    Block* b = *link;
    records[i] = Record{nullptr, 0, b->m_count, b->m_first, b->m_first + static_cast<std::size_t>(b->m_count) * m_elementSize,
                        b, link};
    link = &b->m_next;
  }
  // Elements of caller storage belong to no block; they stay free, after the blocks' elements.
  void* foreignChain = nullptr;
  void* element = m_head;
  while (element != nullptr) {
    void* next = nextOf(element);
    const auto* address = static_cast<const unsigned char*>(element);
    Record* owner = nullptr;
    for (uint32_t i = 0; i < blockCount; ++i) {
      if (address >= records[i].begin && address < records[i].end) {
        owner = &records[i];
        break;
      }
    }
    if (owner != nullptr) {
      setNext(element, owner->chain);
      owner->chain = element;
      ++owner->freeCount;
    } else {
      setNext(element, foreignChain);
      foreignChain = element;
    }
    element = next;
  }
  m_head = foreignChain;
  // Last block first, so that earlier records' links stay valid while later
  // blocks are unlinked, and the first block's elements end up in front.
  for (uint32_t i = blockCount; i-- > 0;) {
    Record& r = records[i];
    if (r.freeCount == r.elementCount) {
      *r.link = r.block->m_next;
      engineFree(r.block);
    } else if (r.chain != nullptr) {
      void* last = r.chain;
      while (nextOf(last) != nullptr) {
        last = nextOf(last);
      }
      setNext(last, m_head);
      m_head = r.chain;
    }
  }
  engineFree(records);
}

void PFreelist::freeAllBlocks() {
  Block* block = m_blocks;
  while (block != nullptr) {
    Block* next = block->m_next;
    engineFree(block);
    block = next;
  }
  m_blocks = nullptr;
  m_head = nullptr;
}

} // namespace Radad
