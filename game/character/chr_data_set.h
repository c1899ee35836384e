// The character data set: the one object through which the game finds a
// character's static records by chara id. It borrows the loaded sys tables
// (sorted ascending by their first field) and owns no record memory, only a
// copy of each table's keys that its searches read:
//
//   param   CHR_PARAM_SETTING   760 bytes  u16 chara id   npc 12 / enemy 18
//   graphic CHR_GRAPHIC_SETTING 900 bytes  u16 graphic id npc 11 / enemy 17
//   profile CHR_PROFILE_SETTING 136 bytes  u16 profile id npc 10 / enemy 16
//   loiter  CHR_LOITERING_DATA   20 bytes  u8 pattern id  31
//   sensor  CHR_SENSOR_DATA      12 bytes  u8 sensor id   33
//
// Ids 20000-49998 are enemies (enemy tables); every other id uses the NPC
// tables. Parameter records delivered with the back end's tuning data are
// consulted first, so they shadow the tables (enemy ids too).
//
// Member of the game world (worldChrDataSet); lookups are lock-free and run
// on the game-main micro-thread and on character jobs. Only the tuning view
// changes at run time: refreshTuningParams installs it between frames (the
// map-loading step), published as one {pointer, count} value.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "game/battle/attach_table.h"
#include "game/character/chr_param.h"
#include "system/file/offs3.h"

// A graphic record: default weapon types, the style-40 byte, the body type,
// and the values a character's looks start from (model, shading, its own
// graphic index, proportions and colours). The bytes are zero-initialised so
// that a record built in place starts empty.
struct CHR_GRAPHIC_SETTING {
  // Where the game's graphic tables keep the look fields.
  static constexpr size_t kModelId = 2;       // i16: the model the record names (-1 none)
  static constexpr size_t kCarrySetOverride = 20; // i16: carry-set id (-1 none)
  static constexpr size_t kBodyType = 66;     // u8: 1 a body without costume variants
  static constexpr size_t kShading = 67;      // u8: shading (colour) kind of non-humanoid models
  static constexpr size_t kSettingIndex = 68; // i32: the record's own graphic index (selection lookup)
  static constexpr size_t kPercents = 72;     // 3 x f32: tenths, 5.0 gives 50
  static constexpr size_t kColourKind = 84;   // u8: the appearance record's colour-kind byte
  static constexpr size_t kColours = 88;      // 3 x 3 f32: three RGB triples, 0..1
  static constexpr size_t kViewDistances = 0x2F4; // 3 x f32: near, far, third
  static constexpr size_t kAuras = 0x300;         // 8 x 12 bytes (CHR_AURA_RECORD)
  static constexpr size_t kVoiceSets = 0x360;     // 2 x {i8 kind, pad, i16 id}
  static constexpr size_t kScaleParts = 0x368;    // 2 x f32, added for the body scale
  static constexpr size_t kGroundFitKind = 132;   // u8: 0 upright, 1-4 the ground tilt of the models
  static constexpr size_t kFlashStrength = 136;  // f32: strength of the hit flash (0: none)
  static constexpr size_t kBodyRadius = 340;      // f32: body radius of a non-humanoid model
  static constexpr size_t kReaches = 344;         // 3 x f32: the reach distances conditions test
  static constexpr size_t kAuraSize = 12;
  static constexpr int32_t kAuraCount = 8;

  uint8_t bytes[900] = {};

  // The 16-bit attach-point name ids of attach indexes 0..34 (-1: none).
  static constexpr size_t kAttachNameIds[35] = {
      0x5E, 0x8C, 0x8E, 0x90, 0x92, 0x230, 0x24C, 0x268, 0x284, 0x54, 0x62, 0x64, 0x56, 0x5A, 0x5C, 0x60, 0x58, 0x66,
      0x68, 0x6A, 0x6C, 0x6E, 0x70, 0x72, 0x74, 0x76, 0x78, 0x7A, 0x7C, 0x7E, 0x80, 0x82, 0x2A0, 0x2BC, 0x2D8};
  int16_t attachNameId(int32_t index) const {
    return index >= 0 && index < 35 ? load<int16_t>(kAttachNameIds[index]) : int16_t{-1};
  }
  void setAttachNameId(int32_t index, int16_t id) {
    if (index >= 0 && index < 35)
      store(kAttachNameIds[index], id);
  }
  uint16_t graphicId() const { return load<uint16_t>(0); }
  uint8_t mainWeaponType() const { return bytes[4]; }
  uint8_t offWeaponType() const { return bytes[12]; }
  bool allowsStyle40() const { return bytes[29] != 0; }
  // The carry set the record forces (-1: chosen by style and look).
  int16_t carrySetOverride() const { return load<int16_t>(kCarrySetOverride); }
  uint8_t bodyType() const { return bytes[kBodyType]; }
  uint8_t groundFitKind() const { return bytes[kGroundFitKind]; }
  int16_t modelId() const { return load<int16_t>(kModelId); }
  uint8_t shading() const { return bytes[kShading]; }
  int32_t settingIndex() const { return load<int32_t>(kSettingIndex); }
  // Percent i (0..2), colour c (0..2) channel k (0..2).
  float percent(int32_t i) const { return load<float>(kPercents + 4 * static_cast<size_t>(i)); }
  uint8_t colourKind() const { return bytes[kColourKind]; }
  float colour(int32_t c, int32_t k) const { return load<float>(kColours + 4 * static_cast<size_t>(c * 3 + k)); }

  void setGraphicId(uint16_t v) { store(0, v); }
  void setBodyType(uint8_t v) { bytes[kBodyType] = v; }
  void setModelId(int16_t v) { store(kModelId, v); }
  void setShading(uint8_t v) { bytes[kShading] = v; }
  void setSettingIndex(int32_t v) { store(kSettingIndex, v); }
  void setPercent(int32_t i, float v) { store(kPercents + 4 * static_cast<size_t>(i), v); }
  void setColourKind(uint8_t v) { bytes[kColourKind] = v; }
  void setColour(int32_t c, int32_t k, float v) { store(kColours + 4 * static_cast<size_t>(c * 3 + k), v); }
  float viewDistance(int32_t i) const { return load<float>(kViewDistances + 4 * static_cast<size_t>(i)); }
  void setViewDistance(int32_t i, float v) { store(kViewDistances + 4 * static_cast<size_t>(i), v); }
  // The two bounds of a flier's hover height (either order) and its battle hover height.
  static constexpr size_t kHoverBounds = 356, kBattleHoverHeight = 364;
  float hoverBound(int32_t i) const { return load<float>(kHoverBounds + 4 * static_cast<size_t>(i & 1)); }
  float battleHoverHeight() const { return load<float>(kBattleHoverHeight); }
  void setHoverBound(int32_t i, float v) { store(kHoverBounds + 4 * static_cast<size_t>(i & 1), v); }
  void setBattleHoverHeight(float v) { store(kBattleHoverHeight, v); }
  // Aura record i (0..7, 12 bytes): i16 effect id at 0, i16 parameter id at
  // 2, kind byte at 4, flag bytes at 5 and 6, a pad byte, i32 value at 8.
  int16_t auraEffectId(int32_t i) const { return load<int16_t>(auraAt(i)); }
  int16_t auraParamId(int32_t i) const { return load<int16_t>(auraAt(i) + 2); }
  uint8_t auraKind(int32_t i) const { return bytes[auraAt(i) + 4]; }
  uint8_t auraFlag(int32_t i, int32_t f) const { return bytes[auraAt(i) + 5 + static_cast<size_t>(f & 1)]; }
  int32_t auraValue(int32_t i) const { return load<int32_t>(auraAt(i) + 8); }
  void setAura(int32_t i, int16_t effectId, int16_t paramId, uint8_t kind, uint8_t flag0, uint8_t flag1,
               int32_t value) {
    const size_t o = auraAt(i);
    store(o, effectId);
    store(o + 2, paramId);
    bytes[o + 4] = kind;
    bytes[o + 5] = flag0;
    bytes[o + 6] = flag1;
    store(o + 8, value);
  }
  int8_t voiceKind(int32_t i) const { return static_cast<int8_t>(bytes[kVoiceSets + 4 * static_cast<size_t>(i & 1)]); }
  int16_t voiceId(int32_t i) const { return load<int16_t>(kVoiceSets + 4 * static_cast<size_t>(i & 1) + 2); }
  void setVoice(int32_t i, int8_t kind, int16_t id) {
    bytes[kVoiceSets + 4 * static_cast<size_t>(i & 1)] = static_cast<uint8_t>(kind);
    store(kVoiceSets + 4 * static_cast<size_t>(i & 1) + 2, id);
  }
  float flashStrength() const { return load<float>(kFlashStrength); }
  void setFlashStrength(float v) { store(kFlashStrength, v); }
  float bodyRadius() const { return load<float>(kBodyRadius); }
  void setBodyRadius(float v) { store(kBodyRadius, v); }
  // Reach i (0-2; other values read reach 0).
  float reach(int32_t i) const { return load<float>(kReaches + 4 * static_cast<size_t>(i >= 0 && i < 3 ? i : 0)); }
  void setReach(int32_t i, float v) { store(kReaches + 4 * static_cast<size_t>(i >= 0 && i < 3 ? i : 0), v); }
  float scalePart(int32_t i) const { return load<float>(kScaleParts + 4 * static_cast<size_t>(i & 1)); }
  void setScalePart(int32_t i, float v) { store(kScaleParts + 4 * static_cast<size_t>(i & 1), v); }

private:
  static size_t auraAt(int32_t i) { return kAuras + kAuraSize * static_cast<size_t>(i & 7); }
  template <class T>
  T load(size_t o) const {
    T v;
    std::memcpy(&v, bytes + o, sizeof v);
    return v;
  }
  template <class T>
  void store(size_t o, T v) {
    std::memcpy(bytes + o, &v, sizeof v);
  }
};
static_assert(sizeof(CHR_GRAPHIC_SETTING) == 900);

// A profile record: name and alternative-name message ids, profile kind.
struct CHR_PROFILE_SETTING {
  uint8_t bytes[136];
  uint16_t profileId() const {
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    return v;
  }
  int32_t nameMessageId() const { return load32(4); }
  int32_t altNameMessageId() const { return load32(8); }
  uint8_t profileKind() const { return bytes[40]; }

private:
  int32_t load32(size_t o) const {
    int32_t v;
    std::memcpy(&v, bytes + o, 4);
    return v;
  }
};
static_assert(sizeof(CHR_PROFILE_SETTING) == 136);

struct CHR_LOITERING_DATA {
  uint8_t bytes[20];
};
static_assert(sizeof(CHR_LOITERING_DATA) == 20);
struct CHR_SENSOR_DATA {
  uint8_t bytes[12];
};
static_assert(sizeof(CHR_SENSOR_DATA) == 12);

// The key of a record: its first field (u16, or one byte for the loitering
// and sensor records, zero-extended).
inline uint16_t chrRecordKey(const CHR_PARAM_SETTING& r) { return r.charaId(); }
inline uint16_t chrRecordKey(const CHR_GRAPHIC_SETTING& r) { return r.graphicId(); }
inline uint16_t chrRecordKey(const CHR_PROFILE_SETTING& r) { return r.profileId(); }
inline uint16_t chrRecordKey(const CHR_LOITERING_DATA& r) { return r.bytes[0]; }
inline uint16_t chrRecordKey(const CHR_SENSOR_DATA& r) { return r.bytes[0]; }

// A borrowed (or owned) table of records.
class CChrDataInterface {
public:
  virtual ~CChrDataInterface() = default;
  // False for null records or a count of 0 (the table keeps what it had);
  // else frees owned old records and takes the new ones, not owned.
  virtual bool attach(const void* records, uint32_t count) = 0;
  // Records in a byte size.
  virtual uint32_t countFromSize(int64_t bytes) const = 0;
};

template <class Record>
class CChrDataBase : public CChrDataInterface {
public:
  CChrDataBase() = default;
  CChrDataBase(const CChrDataBase&) = delete;
  CChrDataBase& operator=(const CChrDataBase&) = delete;
  ~CChrDataBase() override { detach(); }
  bool attach(const void* records, uint32_t count) override {
    if (records == nullptr || count == 0)
      return false;
    detach();
    m_records = static_cast<const Record*>(records);
    m_count = count;
    // The keys side by side: a search then reads a few cache lines instead
    // of one record each step. Without memory the records are searched.
    m_keys = new (std::nothrow) uint16_t[count];
    for (uint32_t i = 0; m_keys != nullptr && i < count; ++i)
      m_keys[i] = chrRecordKey(m_records[i]);
    return true;
  }
  uint32_t countFromSize(int64_t bytes) const override {
    return bytes > 0 ? static_cast<uint32_t>(bytes / static_cast<int64_t>(sizeof(Record))) : 0;
  }
  // The record with key id: false when the table is empty, out is null or id
  // lies outside the first and last keys. Half-open binary search.
  virtual bool find(const Record** out, uint16_t id) const {
    if (m_records == nullptr || m_count == 0 || out == nullptr)
      return false;
    if (id < keyAt(0) || id > keyAt(m_count - 1))
      return false;
    uint32_t low = 0;
    uint32_t high = m_count;
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      const uint16_t key = keyAt(mid);
      if (key == id) {
        *out = &m_records[mid];
        return true;
      }
      if (key < id)
        low = mid + 1;
      else
        high = mid;
    }
    return false;
  }
  // The record, or null.
  const Record* lookup(uint16_t id) const {
    const Record* r = nullptr;
    return find(&r, id) ? r : nullptr;
  }
  const Record* records() const { return m_records; }
  uint32_t count() const { return m_count; }
  // Empties the view (the records are borrowed: nothing of theirs is freed).
  void detach() {
    delete[] m_keys;
    m_keys = nullptr;
    m_records = nullptr;
    m_count = 0;
  }

private:
  uint16_t keyAt(uint32_t i) const { return m_keys != nullptr ? m_keys[i] : chrRecordKey(m_records[i]); }

  const Record* m_records = nullptr;
  uint32_t m_count = 0;
  // Owned: the key copy only (tables never own their records).
  uint16_t* m_keys = nullptr;
};

class CChrGraphicData : public CChrDataBase<CHR_GRAPHIC_SETTING> {};
class CChrParamData : public CChrDataBase<CHR_PARAM_SETTING> {};
class CChrProfileData : public CChrDataBase<CHR_PROFILE_SETTING> {};
class CChrLoiterData : public CChrDataBase<CHR_LOITERING_DATA> {};
class CChrSensorData : public CChrDataBase<CHR_SENSOR_DATA> {};

class CChrDataSet {
public:
  static constexpr uint16_t kEnemyIdFirst = 20000;
  static constexpr uint16_t kEnemyIdSpan = 29998; // 20000-49998

  CChrDataSet();
  CChrDataSet(const CChrDataSet&) = delete;
  CChrDataSet& operator=(const CChrDataSet&) = delete;

  // Binds every table from the sys-table store (null views for tables that
  // are absent or when the store is not ready). True only when the attach
  // table, "chr_material", the six tables, loitering and sensor were present;
  // it binds what there is either way.
  bool initialize();
  // Empties every view.
  void clear();
  // Installs the tuning parameter records when the tuning service has new
  // data (or always, onlyIfPending false); false when onlyIfPending and
  // nothing was reloaded. Between frames only.
  bool refreshTuningParams(bool onlyIfPending);

  // The tuning record of a chara id, or null.
  const CHR_PARAM_SETTING* findOwnParamSetting(uint16_t charaId) const;
  // The parameter record: tuning first, then the enemy or NPC table.
  const CHR_PARAM_SETTING* findParamSetting(uint16_t charaId) const;
  bool tryFindParamSetting(uint16_t charaId, const CHR_PARAM_SETTING** out) const;
  // The graphic (profile) record the parameter record names; the enemy
  // table when the id is at least that table's first key.
  const CHR_GRAPHIC_SETTING* findGraphicSetting(uint16_t charaId) const;
  const CHR_PROFILE_SETTING* findProfileSetting(uint16_t charaId) const;
  const CHR_LOITERING_DATA* findLoiterData(uint16_t id) const { return m_loiter.lookup(id); }
  const CHR_SENSOR_DATA* findSensorData(uint16_t id) const { return m_sensor.lookup(id); }

  // Whether an id uses the enemy tables.
  static bool isEnemyId(uint16_t charaId) {
    return static_cast<uint16_t>(charaId - kEnemyIdFirst) <= kEnemyIdSpan;
  }

  // Member 1: the attach table, filled by the battle code's attach loader.
  CAttachTable& attachTable() { return m_attach; }
  const CAttachTable& attachTable() const { return m_attach; }
  // The attach-point name service: names by 16-bit name id (the list stays
  // the caller's; null: none). A negative or unknown id names "".
  void setAttachPointNames(const char* const* names, int32_t count) {
    m_attachNames = names;
    m_attachNameCount = names != nullptr && count > 0 ? count : 0;
  }
  const char* findAttachPointName(int32_t id) const {
    const char* name = id >= 0 && id < m_attachNameCount ? m_attachNames[id] : nullptr;
    return name != nullptr ? name : "";
  }
  CChrGraphicData& graphicData(int32_t i) { return m_graphic[i & 1]; }
  const CChrParamData& paramData(int32_t i) const { return m_param[i & 1]; }
  // Attaches parameter table i (0 npc, 1 enemy) and rebuilds the slot index.
  bool attachParamTable(int32_t i, const void* records, uint32_t count);
  CChrProfileData& profileData(int32_t i) { return m_profile[i & 1]; }
  CChrLoiterData& loiterData() { return m_loiter; }
  CChrSensorData& sensorData() { return m_sensor; }
  // Installs a tuning view directly (records of 760 bytes, sorted by chara
  // id). Between frames only.
  void setTuningView(const CHR_PARAM_SETTING* records, uint32_t count);

  // The progress slot of a chara id: the parameter record's u16 at 724 when
  // it keeps records and the slot is below 420, else 0xFFFF. Read from an
  // index by chara id that every change of the parameter tables or of the
  // tuning view rebuilds (so between frames), giving what the lookup of
  // the parameter record gives.
  uint16_t progressSlotOf(uint16_t charaId) const { return m_progressSlots[charaId]; }
  // The same from the record (null: none).
  static uint16_t progressSlotOfRecord(const CHR_PARAM_SETTING* param) {
    return param != nullptr && param->hasRecords() && param->progressSlot() < 420 ? param->progressSlot()
                                                                                   : uint16_t{0xFFFF};
  }

private:
  void rebuildSlotIndex();

  struct TuningView {
    const CHR_PARAM_SETTING* records;
    uint32_t count;
  };

  CAttachTable m_attach;                      // 1
  const char* const* m_attachNames = nullptr;
  int32_t m_attachNameCount = 0;
  CChrGraphicData m_graphic[2];               // 2: npc, enemy
  CChrParamData m_param[2];                   // 3
  CChrProfileData m_profile[2];               // 4
  CChrLoiterData m_loiter;                    // 5
  CChrSensorData m_sensor;                    // 6
  // 7: the tuning view, published as one pointer to one of two slots; an
  // install writes the slot readers do not hold and then swaps.
  TuningView m_tuningSlots[2] = {{nullptr, 0}, {nullptr, 0}};
  std::atomic<const TuningView*> m_tuning{&m_tuningSlots[0]};
  // Progress slot by chara id (0xFFFF none), rebuilt with the views; held
  // in the object (128 KB), which the world makes once.
  uint16_t m_progressSlots[65536];
};

// The world's data set (null without a world). The world publishes its own.
namespace ChrDataDetail {
extern std::atomic<CChrDataSet*> worldDataSet;
} // namespace ChrDataDetail
// Inline: nearly every lookup by chara id starts here.
inline CChrDataSet* worldChrDataSet() { return ChrDataDetail::worldDataSet.load(std::memory_order_acquire); }
void setWorldChrDataSet(CChrDataSet* dataSet);

// The personal slot of a chara id: the u16 at 728 when the record keeps
// records and the slot is at most 300; 0xFFFF otherwise.
uint16_t getChrPersonalSlot(uint16_t charaId);
// The parameter record through the world's data set; null without one.
const CHR_PARAM_SETTING* findChrParamSetting(uint16_t charaId);

// ---- "chr_material" (sys table 66) ----------------------------------------

// Section 3 and 4 records: a key and four floats (section 4 has 8 more bytes).
struct CHR_MATERIAL_VALUES {
  uint32_t key;
  float values[4];
};
static_assert(sizeof(CHR_MATERIAL_VALUES) == 20);

// The views of the material container (process-wide, like the table).
struct CChrMaterialTable {
  const uint8_t* sections[6] = {};
  uint32_t counts[6] = {};
  COffs3 nested; // section 5
};
const CChrMaterialTable& chrMaterialTable();

// An entry of a model's material list: 16 bytes, kind at 5, key at 8,
// section number at 14.
struct CHR_MATERIAL_ENTRY {
  uint8_t bytes[16];
};
static_assert(sizeof(CHR_MATERIAL_ENTRY) == 16);
struct CChrMaterialSection {
  int32_t kind = 2; // 1 found, 2 none
  const uint8_t* section = nullptr;
};

// Clears the views, then opens container (null or unparsable: empty views).
// Always true.
bool loadChrMaterialTable(const void* container, int64_t size);
// Entry n's section of the nested container; false when n >= count.
bool findChrMaterialSection(const CHR_MATERIAL_ENTRY* entries, int32_t count, int32_t n, CChrMaterialSection* out);
// Entry n's four values from section 3 (kind 3) or 4 (kind 4); false when
// n >= count, for other kinds or when the key is missing.
bool findChrMaterialValues(const CHR_MATERIAL_ENTRY* entries, int32_t count, int32_t n, float out[4]);
