// The technical recorder as the characters feed it: per character key, a
// recording that may be active and may record skills, with 18 skill entries
// whose play handles are filled as the plays start; and the encoded skill
// commands of player characters.
//
// Threads: characters' jobs call in; every operation takes the recorder's
// mutex (lock() gives it to a caller that reads and writes a record in one go).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class CTechRecorderMng {
public:
  static constexpr int32_t kSkillEntries = 18;
  struct SkillEntry {
    uint16_t skillId = 0;
    uint32_t handle = 0;  // 0: no play yet
  };
  struct Record {
    uint32_t key = 0;
    bool active = false;
    bool recordsSkills = false;
    SkillEntry skills[kSkillEntries];
  };

  // The record of a key, or null; call with the mutex held.
  Record* findLocked(uint32_t key);
  // Adds (or replaces) the record of its key.
  void addRecord(const Record& record);
  std::mutex& mutex() { return m_mutex; }

  static CTechRecorderMng* instance();
  static CTechRecorderMng* install(CTechRecorderMng* recorder);

private:
  std::mutex m_mutex;
  std::vector<Record> m_records;
};

// A recorded skill command: the character's handle record (slot and serial),
// the skill, the skill that was playing and the play's marker.
struct TrEncodedCmd {
  const void* slot = nullptr;
  uint32_t serial = 0;
  uint16_t skillId = 0;
  uint16_t heldSkillId = 0;
  uint8_t marker = 0;
};
void trRecordEncodedCmd(const void* slot, uint32_t serial, uint16_t skillId, uint16_t heldSkillId, uint8_t marker);
// The commands recorded so far (oldest first) and their reset.
std::vector<TrEncodedCmd> trRecordedCmds();
void trClearRecordedCmds();

// The recorder hears that a character (its handle record: slot and serial)
// left its ready stance. Kept in order for the recording code and tests.
struct TrStanceLeave {
  const void* slot = nullptr;
  uint32_t serial = 0;
};
void trNoticeStanceLeave(const void* slot, uint32_t serial);
std::vector<TrStanceLeave> trStanceLeaves();
void trClearStanceLeaves();

// One recording of a chara: its id and up to 3 equipment slots {flagged
// byte (0: slot not in use), kind (2: an attachment), 16-bit value}.
struct TR_EQUIP_SLOT {
  uint8_t flagged = 0;
  uint8_t kind = 0;
  uint16_t value = 0;
};
struct TR_RECORDING {
  static constexpr int32_t kEquipSlots = 3;
  static constexpr uint8_t kKindAttachment = 2;
  int32_t id = 0;
  TR_EQUIP_SLOT equip[kEquipSlots];
};

// The recording data bank: per chara id the entry the recorded weapon sets
// are keyed by {chara id, weapon code}; a change of either validates the
// entry's recorded nodes again (counted). Each entry keeps the chara's
// recordings. Under the bank's mutex.
class CTrDataBank {
public:
  static constexpr int32_t kEntries = 64;
  static constexpr int32_t kRecordings = 8;
  struct Entry {
    uint16_t charaId = 0;
    int32_t weaponCode = 0;
    int32_t validations = 0;
    int32_t recordingCount = 0;
    TR_RECORDING recordings[kRecordings];
  };
  // Adds (or replaces, by id) a recording of the entry of charaId; false
  // without an entry or when the entry is full.
  bool addRecording(uint16_t charaId, const TR_RECORDING& recording);
  // Sets the entry of charaId (a new one when the bank has room); true when
  // either field changed (the nodes were validated again).
  bool setEntry(uint16_t charaId, int32_t weaponCode);
  // A copy of the entry of charaId (charaId 0 in the copy: none).
  Entry findEntry(uint16_t charaId);
  // Whether the bank holds recording data for charaId and weaponCode.
  bool findTrChrData(uint16_t charaId, int32_t weaponCode);
  void clear();
  std::mutex& mutex() { return m_mutex; }

private:
  Entry* findLocked(uint16_t charaId);
  std::mutex m_mutex;
  Entry m_entries[kEntries];
};
// The process's data bank.
CTrDataBank& trDataBank();

// A character's view on its recording data: the recordings of the bank's
// entry of a chara id while its weapon code matches (a copy taken under the
// bank's mutex).
class CTrDataChrObj {
public:
  CTrDataChrObj() = default;
  ~CTrDataChrObj() = default;
  // Binds the view; false (empty view) without data for the chara and code.
  bool attach(uint16_t charaId, int32_t weaponCode);
  // The recording of an id, or null.
  const TR_RECORDING* findRecording(int32_t id) const;
  int32_t count() const { return m_count; }

private:
  int32_t m_count = 0;
  TR_RECORDING m_recordings[CTrDataBank::kRecordings];
};
