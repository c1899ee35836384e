// The co-op record service: per character key, the skill-action record the
// session sends to the other members ({kind 1, state 1, skill, play handle}).
// A key has a record only while the session registered it.
//
// Threads: characters' late updates store into it; every call takes its mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct CoopSkillActionRecord {
  uint8_t kind = 0;
  uint8_t state = 0;
  uint16_t skillId = 0;
  uint32_t handle = 0;
};

class CCoopRecordService {
public:
  // Registers a key (its record empty); a registered key keeps its record.
  void registerKey(uint32_t key);
  // Stores the record of a registered key; false when the key has none.
  bool storeSkillAction(uint32_t key, const CoopSkillActionRecord& record);
  // The record of a key; false when the key has none.
  bool find(uint32_t key, CoopSkillActionRecord* out) const;

  static CCoopRecordService* instance();
  static CCoopRecordService* install(CCoopRecordService* service);

private:
  struct Entry {
    uint32_t key;
    CoopSkillActionRecord record;
  };
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};
