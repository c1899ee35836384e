// Input action mapping: game code asks for actions by number, never for
// buttons. The action file groups actions into sets; a stack of active sets
// decides which actions are available, and once per frame every action of the
// top set and of the common set 0 is evaluated against the pad, keyboard and
// mouse into one state byte. Actions of the top set claim their inputs first,
// so the common set does not see an input the top set already used.
#pragma once

#include <cstdint>
#include <vector>

// One binding of an action on one device: up to two inputs and how they combine.
struct CSysInputBinding {
  uint8_t id1, query1; // input 1: id and query (0 not held, 1 held, 2 repeat, 3 pressed, 4 released)
  uint8_t mode;        // 0 input 1 alone (on its device), 1 either input, 2 both inputs (on its device)
  uint8_t id2, query2; // input 2
};
static_assert(sizeof(CSysInputBinding) == 5);

// One action's record of the binding entry (24 bytes, as stored).
struct CSysInputBindingRecord {
  uint8_t head[10]; // kept for the screens
  CSysInputBinding pad;
  CSysInputBinding key;
  uint16_t configSlot;  // the record joins the saved configuration when both slots are equal
  uint16_t configSlot2;
};
static_assert(sizeof(CSysInputBindingRecord) == 24);

// One action row of the row entry (8 bytes, as stored).
struct CSysInputActionRow {
  uint16_t setId;
  uint16_t actionId;
  uint8_t unused[4];
};
static_assert(sizeof(CSysInputActionRow) == 8);

struct CSysInputTouchPoint {
  int32_t id; // -1: none
  float x, y;
};

// Stack of active action sets; the top is the last entry.
struct CSysInputActSetStack {
  static constexpr int32_t kCapacity = 9;
  uint8_t sets[kCapacity] = {};
  uint8_t count = 0;
};

// Input ids and limits of the bindings.
constexpr int32_t kSysActionNoInputSet = 255;
constexpr int32_t kSysActionPadIdMax = 32;
constexpr int32_t kSysActionKeyIdMax = 110;
constexpr int32_t kSysActionQueryMax = 4;
constexpr int32_t kSysActionDevicePad = 0; // getBinding / compareBindings device selector
constexpr int32_t kSysActionDeviceKey = 1;
constexpr int32_t kSysActionTouchPoints = 16;

class CSysInputAction {
public:
  // The device state the evaluation reads, captured once per frame.
  struct Snapshot {
    uint32_t pressed, repeat, held, released; // pad bit sets
    float stick[4];                           // left x, y, right x, y in -1..1
    float deflected[4];                       // sign of an axis on the frame it leaves 0, else 0
    float trigger[2];
    CSysInputTouchPoint touch[kSysActionTouchPoints];
  };

  CSysInputAction();
  virtual ~CSysInputAction();
  CSysInputAction(const CSysInputAction&) = delete;
  CSysInputAction& operator=(const CSysInputAction&) = delete;

  // Creates the single instance (stack holding only 255) when none exists.
  static CSysInputAction* create();
  static CSysInputAction* instance();
  static void destroy();

  // Keeps the two 32-byte name tables of the name file (the buffer must stay
  // alive); false for a container without exactly two entries.
  bool loadNameTable(const void* buffer, int64_t size);
  // Parses and copies the action file; false (and no actions) when malformed.
  bool loadActionTable(const void* buffer, int64_t size);
  // Restores the bindings from the action file. A file with another action
  // count replaces the whole table (the count sizes every per-action array);
  // the stack and set enables are kept where their sets still exist. False,
  // with the table unchanged, for a malformed file.
  bool resetBindings(const void* buffer, int64_t size);

  // ---- set stack
  bool setActionSet(int32_t set);
  bool pushActionSet(int32_t set);
  bool removeActionSet(int32_t set);
  int32_t getTopActionSet() const;
  bool isTopActionSet(int32_t set) const;
  bool containsActionSet(int32_t set) const;
  const CSysInputActSetStack& stack() const { return m_stack; }
  // Enable byte of a set: 1 exclusive (claims its inputs), 0 not.
  void setSetEnabled(int32_t set, bool exclusive);
  bool isSetEnabled(int32_t set) const;

  // ---- queries
  bool isActionAvailable(int32_t action) const;
  uint8_t getActionState(int32_t action) const;
  bool getAnalog(int32_t action, float* x, float* y) const;
  // The binding of an action on a device (0 pad, 1 key); null outside the table.
  CSysInputBinding* getBinding(int32_t action, int32_t device);
  CSysInputBindingRecord* getBindingTable(int32_t* count);
  // Whether two actions' bindings on a device share an input (with idsOnly,
  // whatever the queries).
  bool compareBindings(int32_t actionA, int32_t actionB, int32_t device, bool idsOnly) const;
  // Copies the frame's touch points (a finger on the active controller's touch
  // pad is point 0, in touch pad units) when action 16's two pad inputs are
  // both the touch pad; their number.
  int32_t getTouchPoints(CSysInputTouchPoint out[kSysActionTouchPoints]) const;
  void setSuspended(bool suspended) { m_suspended = suspended; }
  bool isSuspended() const { return m_suspended; }

  // Inputs of the bindings (id not 0) whose id or query is out of range: they
  // never hold, shadow nothing and claim nothing. Counted at each table change.
  int32_t getInvalidInputCount() const { return m_invalidInputs; }
  int32_t recountInvalidInputs();

  // One frame, after the pad and the current input device are updated.
  void update();

  uint16_t getSetCount() const { return m_setCount; }
  uint16_t getRowCount() const { return m_rowCount; }
  uint16_t getActionCount() const { return m_actionCount; }
  const Snapshot& snapshot() const { return m_current; }
  // Name tables: record count and address (null when none).
  int32_t getNameCount(int32_t table) const { return table == 0 || table == 1 ? m_names[table].count : 0; }
  const uint8_t* getNameTable(int32_t table) const { return table == 0 || table == 1 ? m_names[table].data : nullptr; }

  // One pad or key input as the evaluation sees it (false for invalid inputs).
  bool padInputHolds(int32_t id, int32_t query) const;
  static bool keyInputHolds(int32_t id, int32_t query);

private:
  struct SetRecord {
    uint16_t firstRow, rowCount;
  };
  struct NameTable {
    int32_t count = 0;
    const uint8_t* data = nullptr;
  };
  void clearTables();
  void capture();
  void evaluateSet(int32_t set);
  bool evaluate(int32_t action, bool exclusive);
  // The used-flag slots of an action's four inputs, planned again when its
  // binding bytes changed (the table is edited in place through getBinding).
  const int16_t* usedSlotsOf(int32_t action);
  void planUsedSlots(int32_t action);
  // One input during the update, from the sets captured for the frame.
  bool padHolds(int32_t id, int32_t query) const;
  bool keyHolds(int32_t id, int32_t query) const;
  // The used-flag row of every pad id byte under a decide setting.
  void buildPadSlots(bool crossDecides);
  // Marks a used flag (and the groups of ids 21 and 22).
  void markSlot(int32_t slot, int32_t id);
  int32_t resolveDecide(int32_t id) const;

  NameTable m_names[2];
  CSysInputActSetStack m_stack;
  uint16_t m_setCount = 0, m_rowCount = 0, m_actionCount = 0;
  std::vector<SetRecord> m_setIndex;
  std::vector<CSysInputActionRow> m_rows;
  std::vector<CSysInputBindingRecord> m_bindings;
  Snapshot m_current{}, m_previous{};
  std::vector<uint8_t> m_setEnabled;
  std::vector<uint8_t> m_published;
  std::vector<uint8_t> m_evaluation; // bit 0 the state, bit 1 evaluated this frame
  // Per action: the binding bytes its used-flag slots were planned from, and
  // the slots of pad input 1, pad input 2, key input 1 and key input 2.
  struct UsedSlots {
    uint8_t binding[10];
    int16_t slot[4];
  };
  std::vector<UsedSlots> m_usedSlots;
  std::vector<uint32_t> m_actionSetsStart; // per action: its first entry in m_actionSets
  std::vector<uint8_t> m_actionSets;       // the sets of each action
  // Used inputs of the frame, one byte per id and query: pad ids, then key ids.
  // The last byte stands for empty and invalid inputs and is never set.
  static constexpr int32_t kUsedNone = (kSysActionPadIdMax + 1 + kSysActionKeyIdMax + 1) * (kSysActionQueryMax + 1);
  uint8_t m_used[kUsedNone + 1] = {};
  int16_t m_padSlotBase[256] = {}; // used-flag index of each pad id with query 0; -1 invalid
  bool m_padSlotsDecideIsCross = true;
  uint32_t m_padIdBits[17] = {}; // pad bit of ids 1..16; id 16 follows the controller's touch pad
  uint32_t m_padSets[kSysActionQueryMax + 1] = {};     // pad bits by query: not held, held, repeat, pressed, released
  uint32_t m_keySets[kSysActionQueryMax + 1][4] = {};  // keyboard bits by query
  bool m_keyboardPresent = false;
  int32_t m_frameDevice = 0;         // the current input device during the update
  int32_t m_invalidInputs = 0;
  bool m_suspended = false;
};

// One key input of the binding table (key ids 1..110).
bool getConfigKeyState(int32_t keyId, int32_t query);
