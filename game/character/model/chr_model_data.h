// What the character's model code reads besides the character: the model
// parameter tables of the character data (bound at start-up), the model part
// of a chara's graphic record, and the game's switches the model code asks
// (finishing-arts focus, event timeline, model-reload mode, co-op display,
// render layer). Tables are read-only once bound; the view is written
// between frames.
#pragma once

#include <cstddef>
#include <cstdint>

class CChrBase;

// Model parameter table entry, 16 bytes, sorted by set id.
struct CHR_MODEL_PARAM_ENTRY {
  uint32_t setId;
  int8_t target;   // model part index (-1: every part)
  uint8_t kind;    // 1 colour, 2 value, 3 value-3, 4 vector pair
  uint8_t pad[2];
  uint32_t key;    // value-table key
  int16_t frames;  // timed application only
  int16_t nameIndex; // into the name table, -1 none
};
// Kind 1 values, 16 bytes, sorted by key.
struct CHR_MODEL_PARAM_COLOUR {
  uint32_t key;
  float values[3];
};
// Kind 2 values, 8 bytes, sorted by key.
struct CHR_MODEL_PARAM_VALUE {
  uint32_t key;
  uint32_t value;
};
// Kind 4 values, 28 bytes, sorted by key.
struct CHR_MODEL_PARAM_VECTORS {
  uint32_t key;
  float a[3];
  float b[3];
};
// Kind 3 values: one record per parameter entry, at the entry's index.
struct CHR_MODEL_PARAM_VALUE3 {
  float values[3];
};
static_assert(sizeof(CHR_MODEL_PARAM_ENTRY) == 16 && offsetof(CHR_MODEL_PARAM_ENTRY, key) == 8 &&
              offsetof(CHR_MODEL_PARAM_ENTRY, frames) == 12 && offsetof(CHR_MODEL_PARAM_ENTRY, nameIndex) == 14);
static_assert(sizeof(CHR_MODEL_PARAM_COLOUR) == 16 && sizeof(CHR_MODEL_PARAM_VALUE) == 8 &&
              sizeof(CHR_MODEL_PARAM_VECTORS) == 28);

struct CChrModelParamTables {
  const CHR_MODEL_PARAM_ENTRY* entries = nullptr;
  int32_t entryCount = 0;
  const CHR_MODEL_PARAM_COLOUR* colours = nullptr;
  int32_t colourCount = 0;
  const CHR_MODEL_PARAM_VALUE* values = nullptr;
  int32_t valueCount = 0;
  const CHR_MODEL_PARAM_VALUE3* values3 = nullptr;
  int32_t value3Count = 0;
  const CHR_MODEL_PARAM_VECTORS* vectors = nullptr;
  int32_t vectorCount = 0;
  // Part names (null entries: missing); null table: none.
  const char* const* names = nullptr;
  int32_t nameCount = 0;
};
// Binds the tables (copied by value; the arrays stay the caller's); a
// default-constructed argument unbinds.
void bindChrModelParamTables(const CChrModelParamTables& tables);
const CChrModelParamTables& chrModelParamTables();
// The entries of a set id: [first, last) by equal-range search.
void findModelParamSet(uint32_t setId, const CHR_MODEL_PARAM_ENTRY** first, const CHR_MODEL_PARAM_ENTRY** last);

// The model part of a chara's graphic record.
struct CHR_GRAPHIC_MODEL_DATA {
  static constexpr int32_t kJointGroups = 7;
  int32_t baseMotions[2] = {-1, -1}; // layers 1 and 2
  uint8_t outline = 0;
  int16_t effectId = 0;
  // The effect of a hit the character negates (reason 11); negative: none.
  int16_t negationEffectId = -1;
  float scale = 1.0f;
  uint8_t boxOverride = 0;
  float boxLow[3] = {};
  float boxHigh[3] = {};
  // Per joint group: {x min, x max, y min, y max, z min, z max, axis scale}, degrees.
  float jointLimits[kJointGroups][7] = {};
  // The attach slot the record describes (slot id -1: none).
  int32_t attachSlotId = -1;
  float attachValues[3] = {1.0f, 1.0f, 1.0f};
  int32_t attachKind = -1;
  uint8_t attachValue = 0;
  // The distance level tests whether the camera is inside the body.
  uint8_t cameraCheck = 0;
};

// The game's switches as the model code sees them.
struct CChrModelView {
  // The finishing-arts object: active, and the character it names.
  bool finishArtsActive = false;
  const CChrBase* finishArtsChr = nullptr;
  // An event scene's timeline plays (set at its start, cleared at its end).
  bool timelinePlaying = false;
  // The game's model-reload switch.
  bool modelReload = false;
  // Whether remote characters are shown in this world (co-op display flag).
  bool coopDisplay = true;
  // The render options' character layer.
  uint8_t renderLayer = 0;
  // The graphics detail setting (0 high, 2 low) and the update option
  // setting the distance levels read; the reduced-update option.
  uint8_t graphicsDetail = 1;
  uint8_t updateOptionSetting = 1;
  bool reducedUpdate = true;
  // The character manager's display query (null: never holds).
  bool (*managerDisplayHold)(bool throttled) = nullptr;
};
CChrModelView& chrModelView();
void resetChrModelView();
