// The raid command manager as the character layer feeds it: a queue of raid
// entries (kind, 16-bit value) taken from received raid sync commands, the
// member list of the last per-member update, and the queue of raid records
// (a member that left is one). It records what it is given; the raid mode
// that reads it runs elsewhere.
//
// Threads: the co-op command thread queues entries and replaces the member
// list, the back job queues records, the raid mode reads; one mutex guards all.
#pragma once

#include <cstdint>
#include <mutex>

class CRaidCommandMngCm {
public:
  static constexpr uint32_t kEntryCapacity = 32;
  static constexpr uint32_t kMemberCapacity = 4;
  static constexpr uint32_t kRecordLimit = 16; // a record is queued only below this
  static constexpr uint8_t kRecordMemberLeft = 1;

  struct Entry {
    uint8_t kind;
    uint16_t value;
  };
  struct MemberValue {
    uint8_t member;
    uint8_t value;
  };
  struct Record {
    uint8_t kind;
    uint8_t member;
  };

  // The game main's manager, or null; install answers the previous one.
  static CRaidCommandMngCm* instance();
  static CRaidCommandMngCm* install(CRaidCommandMngCm* manager);

  bool isActive() const { return active; }
  // Queues an entry; false (dropped) when 32 wait.
  bool pushEntry(uint8_t kind, uint16_t value);
  // Empties the member list, sets the update flag and lists every member
  // 0-3 whose byte is nonzero.
  void setMemberValues(const uint8_t values[4]);
  // Queues a member-left record for member when fewer than 16 are queued.
  bool pushMemberLeftRecord(uint8_t member);

  std::mutex& mutex() { return m_mutex; }
  // Read under mutex().
  Entry entries[kEntryCapacity] = {};
  uint32_t entryCount = 0;
  MemberValue members[kMemberCapacity] = {};
  uint32_t memberCount = 0;
  bool membersUpdated = false;
  Record records[kRecordLimit] = {};
  uint32_t recordCount = 0;
  bool active = true;

private:
  std::mutex m_mutex;
};
