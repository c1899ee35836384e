// Character static data: the slot table every character handle resolves
// through, the character command queue and the character data set's views.
#pragma once

#include <cstdint>

class CChrBase;

// One slot: the character, the serial its handles carry, its key and the
// peer that owns it. A freed slot keeps its serial, so old handles miss.
struct CChrStaticSlot {
  CChrBase* chr = nullptr;
  uint32_t serial = 0;
  uint32_t key = 0;
  int32_t ownerPeer = -1;
};

class CChrStatic {
public:
  static constexpr int32_t kSlotCount = 512;

  // Takes a free slot for chr; its index, or -1 when the table is full or
  // chr is null. The slot's serial goes up by one (never 0).
  int32_t registerChr(CChrBase* chr, uint32_t key, int32_t ownerPeer);
  // Frees the slot when the serial matches.
  void releaseChr(int32_t index, uint32_t serial);
  // The character of a handle {index, serial}; null when freed or reused.
  CChrBase* resolve(int32_t index, uint32_t serial) const;
  const CChrStaticSlot* slot(int32_t index) const;
  int32_t count() const { return m_count; }

private:
  CChrStaticSlot m_slots[kSlotCount];
  int32_t m_count = 0;
};

// The queue of character commands; flushed in the late stage. Nothing is
// queued yet.
class CChrCmdManager {
public:
  void flush() {}
};

// The character data set: views the world set-up binds to the data tables.
// Unbound views are null with count 0.
struct CChrDataView {
  const void* data = nullptr;
  int32_t count = 0;
};
struct CChrDataSet {
  CChrDataView paramTable;
  CChrDataView graphicData[2];
  CChrDataView paramData[2];
  CChrDataView profileData[2];
  CChrDataView loiterData;
  CChrDataView sensorData;
};
