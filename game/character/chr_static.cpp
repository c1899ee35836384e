#include "game/character/chr_static.h"

#include <atomic>

#include "game/character/chr_base.h"

namespace {
std::atomic<const CHR_DATA_ENTRY*> g_entries{nullptr};
std::atomic<int32_t> g_entryCount{0};
} // namespace

void bindChrDataEntries(const CHR_DATA_ENTRY* entries, int32_t count) {
  g_entryCount.store(entries != nullptr && count > 0 ? count : 0, std::memory_order_relaxed);
  g_entries.store(entries, std::memory_order_release);
}

const CHR_DATA_ENTRY* findChrDataEntry(uint16_t charaId) {
  const CHR_DATA_ENTRY* entries = g_entries.load(std::memory_order_acquire);
  const int32_t count = g_entryCount.load(std::memory_order_relaxed);
  for (int32_t i = 0; entries != nullptr && i < count; ++i)
    if (entries[i].charaId == charaId)
      return &entries[i];
  return nullptr;
}

uint8_t getChrCategory(uint16_t charaId) {
  const CHR_DATA_ENTRY* e = findChrDataEntry(charaId);
  return e != nullptr ? e->category : 255;
}

bool CChrStatic::isSerialFree(uint32_t serial) const {
  for (const CChrStaticSlot& s : m_slots)
    if (s.chr != nullptr && s.chrSerial == serial)
      return false;
  return true;
}

int32_t CChrStatic::registerChr(CChrBase* chr, uint32_t key, int32_t ownerPeer) {
  if (chr == nullptr)
    return -1;
  for (int32_t i = 0; i < kSlotCount; ++i) {
    CChrStaticSlot& s = m_slots[i];
    if (s.chr != nullptr)
      continue;
    s.chr = chr;
    s.serial = s.serial + 1 != 0 ? s.serial + 1 : 1;
    s.key = key;
    s.ownerPeer = ownerPeer;
    s.chrSerial = chr->chrSerial;
    m_checkChr[i] = chr;
    m_checkSerial[i] = handleSerial(i);
    ++m_count;
    return i;
  }
  return -1;
}

void CChrStatic::releaseChr(int32_t index, uint32_t serial) {
  if (index < 0 || index >= kSlotCount)
    return;
  CChrStaticSlot& s = m_slots[index];
  if (s.chr == nullptr || s.serial != serial)
    return;
  s.chr = nullptr;
  m_checkChr[index] = nullptr;
  s.key = 0;
  s.ownerPeer = -1;
  s.chrSerial = 0xFFFFFFFFu;
  --m_count;
}

CChrBase* CChrStatic::resolve(int32_t index, uint32_t serial) const {
  if (index < 0 || index >= kSlotCount || serial == 0)
    return nullptr;
  const CChrStaticSlot& s = m_slots[index];
  return s.serial == serial ? s.chr : nullptr;
}

const CChrStaticSlot* CChrStatic::slot(int32_t index) const {
  return index >= 0 && index < kSlotCount ? &m_slots[index] : nullptr;
}

uint32_t CChrStatic::getChrKey(const CChrBase* chr) const {
  if (chr == nullptr)
    return 0;
  for (const CChrStaticSlot& s : m_slots) {
    if (s.chr == chr)
      return s.key;
  }
  return 0;
}

uint8_t CChrStatic::getOwnerPeer(uint32_t charaId) const {
  if (charaId == 0)
    return 0;
  for (const CChrStaticSlot& s : m_slots) {
    if (s.chr != nullptr && (s.key >> 16) == charaId)
      return s.ownerPeer > 0 ? static_cast<uint8_t>(s.ownerPeer) : 0;
  }
  return 0;
}
