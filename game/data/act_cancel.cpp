#include "game/data/act_cancel.h"

#include "game/data/sys_tables.h"

const ACT_CANCEL_DATA* findActCancelKind(const ACT_CANCEL_DATA* rows, int32_t count, int32_t kind) {
  if (rows == nullptr || count <= 0 || kind < rows[0].kind() || kind > rows[count - 1].kind())
    return nullptr;
  int32_t lo = 0, hi = count;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (rows[mid].kind() < kind)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < count && rows[lo].kind() == kind ? &rows[lo] : nullptr;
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
