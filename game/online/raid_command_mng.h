// The raid command manager as the character layer feeds it: a queue of raid
// entries (kind, 16-bit value) taken from received raid sync commands, the
// member list of the last per-member update, the queue of raid records (a
// member that left is one), and the raid values assigned to participants by
// their maker keys. It records what it is given; the raid mode that reads it
// runs elsewhere.
//
// Threads: the co-op command thread queues entries and replaces the member
// list, the back job queues records, the raid mode assigns values, the
// characters' main updates look their values up; one mutex guards all.
#pragma once

#include <cstdint>
#include <mutex>

// The key by which the raid command manager tells participants apart:
// kind 0 none (id -1), 1 a local character (id: its team id), 2 a session
// member (id: the member index).
struct RaidCommandKey {
  static constexpr uint8_t kKindNone = 0, kKindLocalChr = 1, kKindMember = 2;
  uint8_t kind = kKindNone;
  int32_t id = -1;
  friend bool operator==(const RaidCommandKey& a, const RaidCommandKey& b) { return a.kind == b.kind && a.id == b.id; }
};

// What makes a participant's key.
class IRaidCommandUniqueMakerBase {
public:
  virtual ~IRaidCommandUniqueMakerBase() = default;
  // Writes the key into out and returns out.
  virtual RaidCommandKey* makeKey(RaidCommandKey* out) const = 0;
};

// A session member: in a session kind 2 and the member index, else none.
class CRaidCommandUniqueMakerAid final : public IRaidCommandUniqueMakerBase {
public:
  explicit CRaidCommandUniqueMakerAid(int32_t member) : memberIndex(member) {}
  RaidCommandKey* makeKey(RaidCommandKey* out) const override;
  int32_t memberIndex;
};

// A raid assignment record of a raid value: the model group byte b (0xFF:
// not valid) and the 16-bit model number c (-1: not valid) of the model set
// b * 10000 + c it gives.
struct RaidAssignmentRecord {
  uint8_t value = 0;
  uint8_t modelGroup = 0xFF;
  int16_t modelNumber = -1;
};
// The record of value in the installed table, or null (no table, or no
// record of that value). The table is installed between frames.
const RaidAssignmentRecord* findRaidAssignment(int32_t value);
// Installs the table (null or count 0 removes it).
void setRaidAssignmentTable(const RaidAssignmentRecord* records, int32_t count);

class CRaidCommandMngCm {
public:
  static constexpr uint32_t kEntryCapacity = 32;
  static constexpr uint32_t kMemberCapacity = 4;
  static constexpr uint32_t kRecordLimit = 16; // a record is queued only below this
  static constexpr uint8_t kRecordMemberLeft = 1;
  static constexpr uint32_t kAssignmentCapacity = 4;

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
  // A participant's raid value.
  struct Assignment {
    RaidCommandKey key;
    uint8_t value = 0;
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
  // Adds an assignment; false (nothing stored) when 4 are held.
  bool addAssignment(const RaidCommandKey& key, uint8_t value);
  void clearAssignments();
  // The value of the first assignment whose key equals key; false (out
  // untouched) when none has it.
  bool findAssignedValue(const RaidCommandKey& key, uint8_t* out) const;

  std::mutex& mutex() { return m_mutex; }
  // Read under mutex().
  Entry entries[kEntryCapacity] = {};
  uint32_t entryCount = 0;
  MemberValue members[kMemberCapacity] = {};
  uint32_t memberCount = 0;
  bool membersUpdated = false;
  Record records[kRecordLimit] = {};
  uint32_t recordCount = 0;
  Assignment assignments[kAssignmentCapacity] = {};
  uint32_t assignmentCount = 0;
  bool active = true;

private:
  mutable std::mutex m_mutex;
};
