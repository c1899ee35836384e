#include "game/ui/ui_ar_draw_manager.h"

#include <atomic>

namespace {
std::atomic<CUiArDrawManager*> g_instance{nullptr};
} // namespace

CUiArDrawManager::CUiArDrawManager() {
  CUiArDrawManager* expected = nullptr;
  g_instance.compare_exchange_strong(expected, this);
}

CUiArDrawManager::~CUiArDrawManager() {
  CUiArDrawManager* expected = this;
  g_instance.compare_exchange_strong(expected, nullptr);
}

CUiArDrawManager* CUiArDrawManager::instance() { return g_instance.load(std::memory_order_acquire); }

void CUiArDrawManager::releaseEntriesOf(int32_t index, const void* chrCell, int32_t chrSerial) {
  auto release = [](Entry& e) {
    e.state = kStateReleaseRequested;
    e.releaseFlag = 1;
  };
  if (index >= 0 && index < kEntryCount)
    release(entries[index]);
  if (chrCell == nullptr)
    return;
  for (Entry& e : entries)
    if (e.chrCell == chrCell && e.chrSerial == chrSerial)
      release(e);
}

int32_t CUiArDrawManager::createEntry(int32_t kind, const float4& position, float scale, const void* chrCell,
                                      int32_t chrSerial) {
  for (int32_t i = 0; i < kEntryCount; ++i) {
    Entry& e = entries[i];
    if (e.state != 0)
      continue;
    e = Entry{};
    e.state = 1;
    e.kind = kind;
    e.position = position;
    e.scale = scale;
    e.chrCell = chrCell;
    e.chrSerial = chrSerial;
    return i;
  }
  return -1;
}

void updateFieldMarker(CUiArDrawManager* manager, int32_t handle, const float4& position, float step, float value,
                       const float4& vector) {
  if (manager == nullptr || handle < 0 || handle >= CUiArDrawManager::kEntryCount)
    return;
  CUiArDrawManager::Entry& e = manager->entries[handle];
  e.position = position;
  e.step = step;
  if (value != -1.0f)
    e.values[1] = value;
  e.vector = vector;
  ++e.moves;
}
