#include "game/data/text_swap_list.h"

#include <cstring>

#include "game/data/sys_tables.h"

CTextSwapList::CTextSwapList() {
  if (const uint8_t* table = getSysTable(kTextSwapTable); table != nullptr && sysTableSize[kTextSwapTable] > 0) {
    m_pairs = table;
    m_count = sysTableSize[kTextSwapTable] / static_cast<int32_t>(sizeof(TEXT_SWAP_DATA));
  }
}

int32_t CTextSwapList::swap(int32_t id) const {
  if (id < kTextSwapFirstId || id > kTextSwapLastId)
    return id;
  int32_t low = 0;
  int32_t high = m_count;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    TEXT_SWAP_DATA pair;
    std::memcpy(&pair, m_pairs + static_cast<size_t>(middle) * sizeof pair, sizeof pair);
    if (pair.messageId == id)
      return pair.replacement;
    if (pair.messageId < id)
      low = middle + 1;
    else
      high = middle;
  }
  return id;
}
