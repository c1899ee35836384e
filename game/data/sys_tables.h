// The sys-table store: the game's 117 numbered master-data tables, loaded once
// at boot from the OFS3 pack "/sys/sys" (a table the pack lacks comes from the
// loose file "/sys/sys_data/" + its name) and read in place for the whole run.
//
// Every reader checks sysTableState for kSysTableReady first and treats any
// other state as "no tables"; then it reads sysTableData[i] / sysTableSize[i]
// (or getSysTable) and lays its own record layout over the bytes. The store is
// written by the loader micro-thread and the bumper step on the main thread
// (they interleave only where one of them yields), and after the load only by
// reloadSysTable, which the game-main micro-thread calls between frames.
#pragma once

#include <cstdint>

constexpr int32_t kSysTableCount = 117;
constexpr int32_t kSysUiEntryCount = 92;

// sysTableState: moves 0 -> 1 -> 2 or 3 and never back.
enum : int32_t {
  kSysTableNotStarted = 0,
  kSysTableLoading = 1,
  kSysTableReady = 2,
  kSysTableFailed = 3,
};

extern int32_t sysTableState;
// Table i: into the pack image or the table's loose-file buffer; null when absent.
extern const uint8_t* sysTableData[kSysTableCount];
// Byte size of table i (0 when absent).
extern int32_t sysTableSize[kSysTableCount];

// Where a table's bytes come from.
enum class SysTableSource : int32_t { Absent, Pack, LooseFile };
SysTableSource sysTableSource(int32_t index);

// Name of table i ("fix_item.dat", ...), the loose file under "/sys/sys_data/";
// "" outside 0..116.
const char* sysTableName(int32_t index);
// Name of UI entry i, the loose file under "/sys/sys_data_radad/"; "" for the
// three unnamed entries (32, 44, 70) and outside 0..91.
const char* sysUiEntryName(int32_t index);

// Table index (0..116) when the state is ready, else null; null outside the range.
const uint8_t* getSysTable(int32_t index);

// Re-reads one table from a fresh copy of "/sys/sys" (or its loose file when
// the table came from one) into the memory it already occupies, so pointers
// into it stay valid. False for an index outside 0..116, an absent table, a
// failed read or an entry whose size differs from the table's: a table never
// changes size or place. Yields while it reads: call it from the game-main
// micro-thread between frames, never while other code reads the table.
bool reloadSysTable(int32_t index);
