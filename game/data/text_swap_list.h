// The event commands' message-id swap list: a view over sys table 108
// ("com_text_swap_list.dat"), 8-byte pairs {message id, replacement} sorted by
// id. Only ids from 1100000000 to 1109999999 are ever swapped.
#pragma once

#include <cstdint>

struct TEXT_SWAP_DATA {
  int32_t messageId;
  int32_t replacement;
};
static_assert(sizeof(TEXT_SWAP_DATA) == 8);

constexpr int32_t kTextSwapTable = 108;
constexpr int32_t kTextSwapFirstId = 1100000000;
constexpr int32_t kTextSwapLastId = 1109999999;

class CTextSwapList {
public:
  // Binds to table 108 when the sys tables are ready (else an empty list).
  CTextSwapList();

  // The replacement of id when id is in the swap range and listed, else id.
  int32_t swap(int32_t id) const;
  int32_t count() const { return m_count; }

private:
  const uint8_t* m_pairs = nullptr;
  int32_t m_count = 0;
};
