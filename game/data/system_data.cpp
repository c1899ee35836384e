#include "game/data/system_data.h"

#include <atomic>
#include <cstring>
#include <new>

#include "game/data/item_create.h"
#include "game/data/limited_value.h"
#include "game/data/sys_tables.h"
#include "game/event/script_globals.h"

namespace {

constexpr float kCalibrationDefault1 = 1.0f;
constexpr float kCalibrationDefault2 = 1000.0f;
constexpr uint32_t kDefaultOptionFlags = 0x700;
constexpr int32_t kGameSpeedConstant = 396; // float in the character constants
constexpr int32_t kExtraMarkFlag = 4008;
constexpr int32_t kExtraMark2Flag = 4009;
constexpr int32_t kNoRecordGalleryKey = 5051;
constexpr int32_t kNoRecordGalleryBit = 500;
constexpr uint8_t kDefaultByteOptions[16] = {8, 8, 10, 10, 10, 8, 2, 2, 0, 0, 0, 1, 6, 2, 2, 0};

void defaultCalibration(float* first, float* second) {
  *first = kCalibrationDefault1;
  *second = kCalibrationDefault2;
}
void defaultApplyMusicVolume(float) {}

SystemDataLinks& links() {
  static SystemDataLinks installed{defaultCalibration, defaultApplyMusicVolume};
  return installed;
}

float g_bgmFactor = 0.8f;

uint32_t* wordAt(SYSTEM_DATA* block, int32_t offset) {
  return reinterpret_cast<uint32_t*>(block->bytes + (offset & ~3));
}

// Replaces the bits of mask in the aligned word at offset.
void updateWord(SYSTEM_DATA* block, int32_t offset, uint32_t mask, uint32_t bits) {
  std::atomic_ref<uint32_t> word(*wordAt(block, offset));
  uint32_t old = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(old, (old & ~mask) | (bits & mask), std::memory_order_acq_rel))
    ;
}

// Stores a byte of the head (below 360) as part of its word.
void storeByte(SYSTEM_DATA* block, int32_t offset, uint8_t value) {
  if (offset < 0 || offset >= kSystemDataKeyListOffset)
    return;
  const int32_t shift = (offset & 3) * 8;
  updateWord(block, offset, 0xFFu << shift, static_cast<uint32_t>(value) << shift);
}

void setBit(SYSTEM_DATA* block, int32_t firstByte, int32_t bit) {
  const int32_t offset = firstByte + (bit / 32) * 4;
  std::atomic_ref<uint32_t>(*wordAt(block, offset)).fetch_or(1u << (bit % 32), std::memory_order_acq_rel);
}

void setGalleryBit(int32_t bit) {
  if (bit >= 0 && bit < kGalleryBitCount)
    setBit(liveSystemData(), kSysGalleryBits, bit);
}

uint8_t optionParam(int32_t at, uint8_t fallback) {
  const uint8_t* table = getSysTable(kOptionParamTable);
  if (table == nullptr || sysTableSize[kOptionParamTable] <= at)
    return fallback;
  return table[at];
}

// Binary search over records sorted by key; null outside the keys.
template <class Record>
const Record* findByKey(const Record* records, int32_t count, uint32_t key) {
  if (records == nullptr || count <= 0 || key < records[0].key || key > records[count - 1].key)
    return nullptr;
  int32_t low = 0, high = count - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    if (records[mid].key == key)
      return &records[mid];
    if (records[mid].key < key)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return nullptr;
}

template <class Record>
const Record* tableRecords(int32_t table, int32_t* count) {
  const uint8_t* data = getSysTable(table);
  *count = data != nullptr ? sysTableSize[table] / static_cast<int32_t>(sizeof(Record)) : 0;
  return reinterpret_cast<const Record*>(data);
}

void fillKeyLists(AppKeyConfig* lists) {
  initKeyConfigLists(lists);
  int32_t count = 0;
  const AppDefaultKeyRecord* records = AppInputAction::defaultKeyTable(&count);
  int32_t next = 0;
  for (int32_t i = 0; i < count && next < kAppKeyConfigEntries; ++i) {
    const AppDefaultKeyRecord& record = records[i];
    if (record.actionA != record.actionB)
      continue;
    uint16_t action = 0;
    setLimitedU16Max999(&action, record.actionA);
    for (AppKeyConfigEntry* entry : {&lists->pad[next], &lists->key[next]}) {
      entry->id1 = record.keys[0];
      entry->query1 = record.keys[1];
      entry->mode = record.keys[2];
      entry->id2 = record.keys[3];
      entry->query2 = record.keys[4];
      entry->slotId = static_cast<int16_t>(action);
      entry->flags |= kAppKeyConfigWhole;
    }
    ++next;
  }
}

} // namespace

SYSTEM_DATA* liveSystemData() {
  static SYSTEM_DATA* live = [] {
    SYSTEM_DATA* made = new SYSTEM_DATA{};
    // The block takes over the tables the input layer kept until now.
    made->keyConfig = AppInputAction::savedKeyConfig();
    AppInputAction::bindSavedKeyConfig(&made->keyConfig);
    return made;
  }();
  return live;
}

void setSystemDataLinks(const SystemDataLinks& given) {
  links().calibrationDefaults = given.calibrationDefaults != nullptr ? given.calibrationDefaults : defaultCalibration;
  links().applyMusicVolume = given.applyMusicVolume != nullptr ? given.applyMusicVolume : defaultApplyMusicVolume;
}

void resetSystemData() {
  SYSTEM_DATA* block = liveSystemData();
  std::memset(static_cast<void*>(block), 0, sizeof(SYSTEM_DATA));
  const uint16_t optionValues[2] = {30, 30};
  std::memcpy(block->bytes + kSysOptionValues, optionValues, sizeof optionValues);
  std::memcpy(block->bytes + kSysMusicVolume, kDefaultByteOptions, sizeof kDefaultByteOptions);
  float first = 0.0f, second = 0.0f;
  links().calibrationDefaults(&first, &second);
  std::memcpy(block->bytes + kSysCalibration1, &first, 4);
  std::memcpy(block->bytes + kSysCalibration2, &second, 4);
  const uint32_t flags = kDefaultOptionFlags;
  std::memcpy(block->bytes + kSysOptionFlags, &flags, 4);

  float speed = 0.0f;
  if (const uint8_t* constants = itemParamConstants())
    std::memcpy(&speed, constants + kGameSpeedConstant, 4);
  int32_t percent = truncFloatToInt32(speed * 100.0f);
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  setGameSpeedPercent(static_cast<uint8_t>(percent));

  fillKeyLists(&block->keyConfig);
}

bool loadSystemData(const void* bytes, int64_t size) {
  if (bytes == nullptr || size != kSystemDataSize)
    return false;
  std::memcpy(static_cast<void*>(liveSystemData()), bytes, kSystemDataSize);
  AppInputAction::applyKeyConfig();
  return true;
}

uint8_t getSystemByteAt(int32_t offset) {
  if (offset < 0 || offset >= kSystemDataSize)
    return 0;
  return reinterpret_cast<const uint8_t*>(liveSystemData())[offset];
}

uint32_t getSystemWordAt(int32_t offset) {
  if (offset < 0 || offset > kSystemDataKeyListOffset - 4 || (offset & 3) != 0)
    return 0;
  return std::atomic_ref<uint32_t>(*wordAt(liveSystemData(), offset)).load(std::memory_order_acquire);
}

void setSystemByte(int32_t index, uint8_t value) {
  if (index >= 0 && index < kSystemByteCount)
    storeByte(liveSystemData(), kSysBytes + index, value);
}

void setSystemValue64(int32_t index, uint64_t value, SYSTEM_DATA* block) {
  if (index < 0 || index >= kSystemValue64Count)
    return;
  std::memcpy((block != nullptr ? block : liveSystemData())->bytes + kSysValues64 + 8 * index, &value, 8);
}

uint64_t getSystemValue64(int32_t index, const SYSTEM_DATA* block) {
  uint64_t value = 0;
  if (index >= 0 && index < kSystemValue64Count)
    std::memcpy(&value, (block != nullptr ? block : liveSystemData())->bytes + kSysValues64 + 8 * index, 8);
  return value;
}

void setBgmVolume(uint32_t level) {
  const uint32_t capped = level > 10 ? 10 : level;
  storeByte(liveSystemData(), kSysMusicVolume, static_cast<uint8_t>(capped));
  g_bgmFactor = static_cast<float>(capped) / 10.0f;
  links().applyMusicVolume(g_bgmFactor);
}

float bgmVolumeFactor() { return g_bgmFactor; }

int32_t getMessageSpeed() {
  if (sysTableState != kSysTableReady)
    return 2;
  const uint8_t index = getSystemByteAt(kSysMessageSpeed);
  return optionParam(index > 4 ? 4 : index, 2);
}

int32_t getMessageAutoWait() {
  if (sysTableState != kSysTableReady)
    return 30;
  const uint8_t index = getSystemByteAt(kSysMessageAutoWait);
  return optionParam(5 + (index > 4 ? 4 : index), 30);
}

bool getControllerOptionBit() { return (getSystemWordAt(kSysOptionFlags) >> 17) & 1u; }

uint8_t getGameSpeedPercent() { return getSystemByteAt(kSysGameSpeed); }

void setGameSpeedPercent(uint8_t percent) { storeByte(liveSystemData(), kSysGameSpeed, percent); }

const MEMORY_SUB_RECORD* findMemoryRecord(const MEMORY_SUB_RECORD* records, int32_t count, uint32_t key) {
  return findByKey(records, count, key);
}

const MOVIE_SUB_RECORD* findMovieRecord(const MOVIE_SUB_RECORD* records, int32_t count, uint32_t key) {
  return findByKey(records, count, key);
}

void unlockGalleryEntry(int32_t group, int32_t number, int32_t table) {
  int32_t count = 0;
  if (table == 0) {
    const int64_t key = static_cast<int64_t>(number) + static_cast<int64_t>(group) * 1000;
    const MEMORY_SUB_RECORD* records = tableRecords<MEMORY_SUB_RECORD>(kMemorySubTable, &count);
    const MEMORY_SUB_RECORD* record =
        key >= 0 && key <= UINT32_MAX ? findMemoryRecord(records, count, static_cast<uint32_t>(key)) : nullptr;
    if (record != nullptr)
      setGalleryBit(record->bit);
    else if (key == kNoRecordGalleryKey)
      setGalleryBit(kNoRecordGalleryBit);
  } else if (table == 1) {
    const MOVIE_SUB_RECORD* records = tableRecords<MOVIE_SUB_RECORD>(kMovieSubTable, &count);
    if (number >= 0)
      if (const MOVIE_SUB_RECORD* record = findMovieRecord(records, count, static_cast<uint32_t>(number)))
        setGalleryBit(record->bit);
  }
}

void unlockMovieEntry(const char* name) {
  // The key is the fifth character: a shorter name names no entry.
  if (name == nullptr || name[0] != 'm' || name[1] != 'v' || name[2] == '\0' || name[3] == '\0' || name[4] == '\0')
    return;
  const int32_t key = name[4] - '0';
  if (key < 0)
    return;
  int32_t count = 0;
  const MOVIE_SUB_RECORD* records = tableRecords<MOVIE_SUB_RECORD>(kMovieSubTable, &count);
  if (const MOVIE_SUB_RECORD* record = findMovieRecord(records, count, static_cast<uint32_t>(key)))
    setGalleryBit(record->bit);
}

bool isGalleryBitSet(int32_t bit) {
  if (bit < 0 || bit >= kGalleryBitCount)
    return false;
  return (getSystemWordAt(kSysGalleryBits + (bit / 32) * 4) >> (bit % 32)) & 1u;
}

void setExtraMarks() {
  updateWord(liveSystemData(), kSysGameMarks, kMarkExtra, kMarkExtra);
  setScriptFlag(kExtraMarkFlag, true);
}

void clearExtraMarks() {
  updateWord(liveSystemData(), kSysGameMarks, kMarkExtra | kMarkExtra2, 0);
  setScriptFlag(kExtraMark2Flag, false);
  setScriptFlag(kExtraMarkFlag, false);
}

uint32_t getGameMarks() { return getSystemWordAt(kSysGameMarks); }

void setGameMarkBits(uint32_t bits) { updateWord(liveSystemData(), kSysGameMarks, bits, bits); }

void updateGameMarks(uint32_t setBits, uint32_t clearBits) {
  updateWord(liveSystemData(), kSysGameMarks, setBits | clearBits, setBits);
}

void initKeyConfigLists(AppKeyConfig* lists) {
  for (int32_t i = 0; i < kAppKeyConfigEntries; ++i)
    for (AppKeyConfigEntry* entry : {&lists->pad[i], &lists->key[i]})
      *entry = AppKeyConfigEntry{0, 0, 0, 0, 0, 0, -1};
}
