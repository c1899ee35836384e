#include "game/data/act_cancel.h"

#include "game/data/sys_tables.h"

const ACT_CANCEL_DATA* findActCancelKind(const ACT_CANCEL_DATA* rows, int32_t count, int32_t kind) {
  if (rows == nullptr || count <= 0 || kind < rows[0].kind() || kind > rows[count - 1].kind())
    return nullptr;
  // Branch-free lower bound: the first row whose kind is not below kind.
  const ACT_CANCEL_DATA* base = rows;
  int32_t n = count;
  while (n > 1) {
    const int32_t half = n / 2;
    base = base[half].kind() < kind ? base + half : base;
    n -= half;
  }
  base += base->kind() < kind ? 1 : 0;
  return base < rows + count && base->kind() == kind ? base : nullptr;
}

const ACT_CANCEL_DATA* findActCancelKind(int32_t kind) {
  if (sysTableState != kSysTableReady)
    return nullptr;
  const uint8_t* data = sysTableData[kActCancelTable];
  const int32_t size = sysTableSize[kActCancelTable];
  if (data == nullptr || size < static_cast<int32_t>(sizeof(ACT_CANCEL_DATA)))
    return nullptr;
  return findActCancelKind(reinterpret_cast<const ACT_CANCEL_DATA*>(data),
                           size / static_cast<int32_t>(sizeof(ACT_CANCEL_DATA)), kind);
}
