#include "game/techrec/tech_recorder.h"

#include <atomic>

#include "system/thread/locked_record.h"

namespace {
std::atomic<CTechRecorderMng*> g_recorder{nullptr};
std::mutex g_cmdMutex;
std::vector<TrEncodedCmd> g_cmds;
LockedRecord<TrStanceLeave>& stanceLeaves() {
  static LockedRecord<TrStanceLeave> record;
  return record;
}
}  // namespace

CTechRecorderMng::Record* CTechRecorderMng::findLocked(uint32_t key) {
  for (Record& r : m_records) {
    if (r.key == key)
      return &r;
  }
  return nullptr;
}

void CTechRecorderMng::addRecord(const Record& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (Record* r = findLocked(record.key); r != nullptr)
    *r = record;
  else
    m_records.push_back(record);
}

CTechRecorderMng* CTechRecorderMng::instance() { return g_recorder.load(std::memory_order_acquire); }

CTechRecorderMng* CTechRecorderMng::install(CTechRecorderMng* recorder) {
  return g_recorder.exchange(recorder, std::memory_order_acq_rel);
}

void trRecordEncodedCmd(const void* slot, uint32_t serial, uint16_t skillId, uint16_t heldSkillId, uint8_t marker) {
  std::lock_guard<std::mutex> lock(g_cmdMutex);
  g_cmds.push_back(TrEncodedCmd{slot, serial, skillId, heldSkillId, marker});
}

std::vector<TrEncodedCmd> trRecordedCmds() {
  std::lock_guard<std::mutex> lock(g_cmdMutex);
  return g_cmds;
}

void trClearRecordedCmds() {
  std::lock_guard<std::mutex> lock(g_cmdMutex);
  g_cmds.clear();
}

void trNoticeStanceLeave(const void* slot, uint32_t serial) { stanceLeaves().append(TrStanceLeave{slot, serial}); }

std::vector<TrStanceLeave> trStanceLeaves() { return stanceLeaves().items(); }

void trClearStanceLeaves() { stanceLeaves().clear(); }

// ---- Data bank

CTrDataBank::Entry* CTrDataBank::findLocked(uint16_t charaId) {
  for (Entry& e : m_entries)
    if (e.charaId == charaId)
      return &e;
  return nullptr;
}

bool CTrDataBank::setEntry(uint16_t charaId, int32_t weaponCode) {
  if (charaId == 0)
    return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  Entry* entry = findLocked(charaId);
  if (entry == nullptr)
    entry = findLocked(0);
  if (entry == nullptr)
    return false;
  if (entry->charaId == charaId && entry->weaponCode == weaponCode)
    return false;
  entry->charaId = charaId;
  entry->weaponCode = weaponCode;
  ++entry->validations;
  return true;
}

CTrDataBank::Entry CTrDataBank::findEntry(uint16_t charaId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Entry* entry = charaId != 0 ? findLocked(charaId) : nullptr;
  return entry != nullptr ? *entry : Entry{};
}

bool CTrDataBank::findTrChrData(uint16_t charaId, int32_t weaponCode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Entry* entry = charaId != 0 ? findLocked(charaId) : nullptr;
  return entry != nullptr && entry->weaponCode == weaponCode;
}

bool CTrDataBank::addRecording(uint16_t charaId, const TR_RECORDING& recording) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Entry* entry = charaId != 0 ? findLocked(charaId) : nullptr;
  if (entry == nullptr)
    return false;
  for (int32_t i = 0; i < entry->recordingCount; ++i)
    if (entry->recordings[i].id == recording.id) {
      entry->recordings[i] = recording;
      return true;
    }
  if (entry->recordingCount >= kRecordings)
    return false;
  entry->recordings[entry->recordingCount++] = recording;
  return true;
}

bool CTrDataChrObj::attach(uint16_t charaId, int32_t weaponCode) {
  m_count = 0;
  const CTrDataBank::Entry entry = trDataBank().findEntry(charaId);
  if (entry.charaId == 0 || entry.weaponCode != weaponCode)
    return false;
  m_count = entry.recordingCount;
  for (int32_t i = 0; i < m_count; ++i)
    m_recordings[i] = entry.recordings[i];
  return true;
}

const TR_RECORDING* CTrDataChrObj::findRecording(int32_t id) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_recordings[i].id == id)
      return &m_recordings[i];
  return nullptr;
}

void CTrDataBank::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Entry& e : m_entries)
    e = Entry{};
}

CTrDataBank& trDataBank() {
  static CTrDataBank bank;
  return bank;
}
