// The field map's gimmick manager and placement manager as the characters'
// late update meets them. The gimmick manager owns an area set (boxes that
// name up to two area ids) and the trigger list whose conditions a contact
// event is matched against; events posted to it are queued for the gimmick
// step of the map (kept here, oldest first, up to kEventCapacity). The
// placement manager (area names, quest areas, gather points) checks a
// character against its placement boxes; it keeps the characters it was
// asked about.
//
// Threads: the characters' phase-5 jobs search the area set and walk the
// trigger list at the same time (both are read only while the phases run)
// and post events and placement checks, which take the manager's own lock.
// Areas and triggers are set up by the map load (or a test) between frames.
// Nothing here allocates after set-up.
#pragma once

#include <cstdint>
#include <mutex>

#include "system/math/vec_math.h"

class CChrBase;

namespace Gimmick {

// A gimmick area found at a position: its two area ids (-1 none), then the
// body the search fills (a kind word of 3, 48 bytes and a trailing -1 until filled).
struct GIMMICK_AREA_RECORD {
  int32_t areaIds[2] = {-1, -1};
  int32_t kind = 3;
  uint8_t body[48] = {};
  int32_t tail = -1;
};
static_assert(sizeof(GIMMICK_AREA_RECORD) == 64);

// A contact event: kind 0 is a character standing in an area.
struct GIMMICK_EVENT {
  int32_t kind = 0;
  uint32_t chrKey = 0;
  float4 position{};
  float angle = 0.0f;
  int32_t areaIds[2] = {-1, -1};
  int32_t values[3] = {-1, -1, -1};
  int32_t flags = 0;
};

// A trigger's condition record: the event kind it listens to and a filter
// per area id (-1 or less accepts every id).
struct GIMMICK_TRIGGER {
  int32_t kind = 0;
  int32_t filters[2] = {-1, -1};
  int32_t action = -1;
};

// A filter accepts an id when either is -1 or less, or when both are equal.
bool acceptsAreaId(int32_t filter, int32_t id);

// The gimmick areas of a map: boxes, each naming two area ids.
class CGimmickAreaSet {
public:
  static constexpr int32_t kMaxAreas = 32;
  // Adds a box (corners in any order); false when the set is full.
  bool addArea(const float4& a, const float4& b, int32_t firstId, int32_t secondId);
  void clear() { m_count = 0; }
  // Fills out (at most maximum records, in the order the areas were added)
  // with the areas whose box holds position (faces included); the count in *count.
  void findAt(const float4& position, GIMMICK_AREA_RECORD* out, int32_t maximum, int32_t* count) const;

private:
  struct Area {
    float4 min;
    float4 max;
    int32_t ids[2];
  };
  Area m_areas[kMaxAreas] = {};
  int32_t m_count = 0;
};

class CGimmickMng {
public:
  static constexpr int32_t kMaxTriggers = 32;
  static constexpr int32_t kEventCapacity = 256;

  // The area set (null: none; not owned).
  CGimmickAreaSet* areaSet = nullptr;

  // Appends a trigger; false when the list is full.
  bool addTrigger(const GIMMICK_TRIGGER& trigger);
  void clearTriggers() { m_triggerCount = 0; }
  int32_t triggerCount() const { return m_triggerCount; }
  const GIMMICK_TRIGGER& trigger(int32_t index) const { return m_triggers[index]; }

  // Queues an event (under the manager's lock); false when the queue is full.
  bool post(const GIMMICK_EVENT& event);
  // Events queued so far (read after the phases), oldest first.
  int32_t eventCount() const;
  GIMMICK_EVENT event(int32_t index) const;
  void clearEvents();

private:
  GIMMICK_TRIGGER m_triggers[kMaxTriggers] = {};
  int32_t m_triggerCount = 0;
  mutable std::mutex m_mutex;
  GIMMICK_EVENT m_events[kEventCapacity] = {};
  int32_t m_eventCount = 0;
};

// The area set's search at position: up to maximum records into out and
// their number into *count (0 without a set).
void findGimmickAreasAt(const CGimmickAreaSet* set, const float4& position, GIMMICK_AREA_RECORD* out,
                        int32_t maximum, int32_t* count);
// Posts a contact event to the manager (nothing without one).
void postGimmickEvent(CGimmickMng* manager, const GIMMICK_EVENT& event);

} // namespace Gimmick

// The placement manager of a field map: the characters checked against its
// placement boxes this frame (up to kCapacity, oldest first).
class CPlacementMng {
public:
  static constexpr int32_t kCapacity = 256;
  // Checks chr against the placement boxes (under the manager's lock).
  void checkContacts(const CChrBase* chr);
  int32_t checkCount() const;
  const CChrBase* checked(int32_t index) const;
  void clear();

private:
  mutable std::mutex m_mutex;
  const CChrBase* m_checked[kCapacity] = {};
  int32_t m_count = 0;
};
// The placement manager checks chr against its placement boxes (nothing without one).
void updatePlacementContacts(CPlacementMng* manager, const CChrBase* chr);
