#include "game/character/model/personal_selection.h"

#include <atomic>

#include "game/character/chr_appearance.h"

namespace {
std::atomic<const CHR_SELECTION_ENTRY*> g_entries{nullptr};
std::atomic<int32_t> g_count{0};
} // namespace

void bindPersonalSelectionTable(const CHR_SELECTION_ENTRY* entries, int32_t count) {
  g_count.store(entries != nullptr && count > 0 ? count : 0, std::memory_order_relaxed);
  g_entries.store(entries, std::memory_order_release);
}

int8_t getPersonalSelection(const uint8_t* personal, int32_t graphicIndex) {
  const CHR_SELECTION_ENTRY* entries = g_entries.load(std::memory_order_acquire);
  if (personal == nullptr || entries == nullptr)
    return 0;
  int32_t count = g_count.load(std::memory_order_relaxed);
  if (count > ChrPersonal::kSelectionCount)
    count = ChrPersonal::kSelectionCount;
  const uint8_t female = personal[ChrPersonal::kBodyType] == 2 ? 1 : 0;
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].graphicIndex == graphicIndex && (entries[i].female != 0 ? 1 : 0) == female)
      return static_cast<int8_t>(personal[ChrPersonal::kSelections + i]);
  return 0;
}
