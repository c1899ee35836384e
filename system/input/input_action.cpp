#include "system/input/input_action.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "platform/input/input.h"
#include "system/app/app_main_base.h"
#include "system/app/sys_accessors.h"
#include "system/file/offs3.h"
#include "system/input/input_device.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"

namespace {
CSysInputAction* g_inputAction = nullptr;

namespace Pad = Platform::Input;

// Pad bit of the digital pad ids 1..16 (index 0 unused).
constexpr uint32_t kPadIdBits[17] = {
    0,           Pad::kPadUp,     Pad::kPadDown, Pad::kPadLeft,     Pad::kPadRight,       Pad::kPadCircle,
    Pad::kPadCross, Pad::kPadTriangle, Pad::kPadSquare, Pad::kPadL1, Pad::kPadR1,         Pad::kPadL2,
    Pad::kPadR2,    Pad::kPadL3,      Pad::kPadR3,     Pad::kPadStartOption, Pad::kPadSelectShare};
constexpr uint32_t kDirections = Pad::kPadUp | Pad::kPadDown | Pad::kPadLeft | Pad::kPadRight;
constexpr int32_t kPadIdCircle = 5, kPadIdCross = 6;

// Engine key code of the plain key ids (0: none or a special id).
constexpr uint8_t kKeyCodes[kSysActionKeyIdMax + 1] = {
    0,
    Key_Up, Key_Down, Key_Left, Key_Right,
    // 5-30 A..Z
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
    // 31-39 1..9, 40 0
    56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
    // 41 numpad 0, 42-50 numpad 1..9, 51 period, 52 slash, 53 asterisk, 54 minus, 55 plus, 56 enter
    112, 103, 104, 105, 106, 107, 108, 109, 110, 111, 118, 113, 114, 115, 116, 117,
    // 57-68 F1..F12
    67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
    // 69 LShift, RShift, LControl, RControl, Enter, Backspace, Space, Escape,
    // 77 Insert, Delete, Home, End, PageUp, 82 PageDown
    120, 123, 119, 122, 79, 80, 82, 66, 101, 102, 97, 98, 99, 100,
    // 83 movement group, 84 any key (special)
    0, 0,
    // 85 W, S, A, 88 D
    52, 48, 30, 33,
    // 89 [, ], comma, period, slash, minus, equals, semicolon, backslash, 98 apostrophe
    85, 86, 90, 91, 92, 83, 84, 88, 87, 89,
    // 99-104 mouse and wheel (special), 105 Tab, 106-110 mouse (special)
    0, 0, 0, 0, 0, 0, 81, 0, 0, 0, 0, 0};
static_assert(kKeyCodes[105] == 81 && kKeyCodes[98] == 89 && kKeyCodes[68] == 78 && kKeyCodes[30] == 55);

constexpr int32_t kKeyMovement = 83, kKeyAny = 84, kKeyMouseMiddle = 99, kKeyMouseLeft = 100, kKeyMouseRight = 101,
                  kKeyWheel = 102, kKeyWheelUp = 103, kKeyWheelDown = 104, kKeyMouse4 = 106;

bool validPad(int32_t id, int32_t query) { return id > 0 && id <= kSysActionPadIdMax && query <= kSysActionQueryMax; }
bool validKey(int32_t id, int32_t query) { return id > 0 && id <= kSysActionKeyIdMax && query <= kSysActionQueryMax; }

bool isAnalogPadId(int32_t id) { return (id >= 17 && id <= 20) || (id >= 25 && id <= 32); }

// A pad bit mask under a query: not held is the complement of held.
bool maskHolds(const CSysInputAction::Snapshot& s, uint32_t mask, int32_t query) {
  switch (query) {
  case 0: return (s.held & mask) == 0;
  case 1: return (s.held & mask) != 0;
  case 2: return (s.repeat & mask) != 0;
  case 3: return (s.pressed & mask) != 0;
  case 4: return (s.released & mask) != 0;
  default: return false;
  }
}

// Mouse button bit of a key id (bits 0..7 are engine buttons 11..18: left,
// right, middle, then buttons 4..8); -1 for other ids.
int32_t mouseBit(int32_t id) {
  if (id == kKeyMouseLeft)
    return 0;
  if (id == kKeyMouseRight)
    return 1;
  if (id == kKeyMouseMiddle)
    return 2;
  if (id >= kKeyMouse4 && id <= kSysActionKeyIdMax)
    return 3 + id - kKeyMouse4;
  return -1;
}

bool mouseInputHolds(int32_t id, int32_t query) {
  CSysMouse* mouse = CSysMouse::getInstance();
  if (!mouse->isCursorInScreen())
    return false;
  if (isInputLayerLocked())
    return query == 0;
  const CSysMouseState& state = mouse->published();
  int32_t bit = mouseBit(id);
  if (bit >= 0) {
    uint32_t mask = 1u << bit;
    switch (query) {
    case 0: return (state.held & mask) == 0;
    case 1: return (state.held & mask) != 0;
    case 2: return (state.repeat & mask) != 0;
    case 3: return (state.pressed & mask) != 0;
    case 4: return (state.released & mask) != 0;
    default: return false;
    }
  }
  float wheel = state.wheel;
  if (query == 0)
    return wheel == 0.0f;
  if (id == kKeyWheel)
    return wheel != 0.0f;
  return id == kKeyWheelUp ? wheel > 0.0f : wheel < 0.0f;
}

// The decide button (bit value 2 Cross, 4 Circle) is Cross.
bool decideIsCross() { return sysGetDecideButton() == static_cast<int32_t>(Pad::kPadCross); }

int32_t currentDevice() {
  CSysInputDevice* device = CSysInputDevice::instance();
  return device ? device->getCurrentDevice() : 0;
}

// The container's entry k (by id with ids, else by index) and its size.
const uint8_t* entryOf(const COffs3& file, int32_t k, int32_t* size) {
  *size = file.getSize(k, false);
  return file.getByIndex(k, false);
}

// Opens a container that must hold exactly two entries.
bool openTwoEntries(COffs3& file, const void* buffer, int64_t size) {
  return buffer && size > 0 && file.parse(buffer, size) && file.getCount(false) == 2;
}

// The checked contents of an action file.
struct ParsedActionFile {
  const uint8_t* rows = nullptr;
  int32_t rowCount = 0;
  const uint8_t* bindings = nullptr;
  int32_t actionCount = 0;
  int32_t setCount = 0;
};

bool parseActionFile(const void* buffer, int64_t size, ParsedActionFile* out) {
  COffs3 file;
  if (!openTwoEntries(file, buffer, size))
    return false;
  int32_t rowBytes = 0, bindingBytes = 0;
  const uint8_t* rows = entryOf(file, 0, &rowBytes);
  if (!rows || rowBytes <= 0 || rowBytes % 8 != 0 || rowBytes / 8 > 0xFFFF)
    return false;
  int32_t rowCount = rowBytes / 8;
  int32_t groups = 0;
  uint16_t previous = 0;
  for (int32_t i = 0; i < rowCount; ++i) {
    uint16_t set;
    std::memcpy(&set, rows + i * 8, 2);
    if (i == 0 || set != previous)
      ++groups;
    previous = set;
  }
  if (groups < 1 || groups > 254)
    return false;
  const uint8_t* bindings = entryOf(file, 1, &bindingBytes);
  if (!bindings || bindingBytes <= 0 || bindingBytes % 24 != 0 || bindingBytes / 24 > 65534)
    return false;
  out->rows = rows;
  out->rowCount = rowCount;
  out->bindings = bindings;
  out->actionCount = bindingBytes / 24;
  out->setCount = groups;
  return true;
}
} // namespace

CSysInputAction::CSysInputAction() {
  std::memcpy(m_padIdBits, kPadIdBits, sizeof(m_padIdBits));
  buildPadSlots(true);
  m_stack.sets[0] = kSysActionNoInputSet;
  m_stack.count = 1;
  for (CSysInputTouchPoint& p : m_current.touch)
    p.id = -1;
  m_previous = m_current;
}

CSysInputAction::~CSysInputAction() = default;

CSysInputAction* CSysInputAction::create() {
  if (!g_inputAction)
    g_inputAction = new CSysInputAction;
  return g_inputAction;
}

CSysInputAction* CSysInputAction::instance() { return g_inputAction; }

void CSysInputAction::destroy() {
  delete g_inputAction;
  g_inputAction = nullptr;
}

void CSysInputAction::clearTables() {
  m_setCount = m_rowCount = m_actionCount = 0;
  m_setIndex.clear();
  m_rows.clear();
  m_bindings.clear();
  m_setEnabled.clear();
  m_published.clear();
  m_evaluation.clear();
  m_usedSlots.clear();
  m_actionSetsStart.clear();
  m_actionSets.clear();
  m_invalidInputs = 0;
}

bool CSysInputAction::loadNameTable(const void* buffer, int64_t size) {
  m_names[0] = m_names[1] = NameTable{};
  m_stack.sets[0] = kSysActionNoInputSet;
  m_stack.count = 1;
  COffs3 file;
  if (!openTwoEntries(file, buffer, size))
    return false;
  for (int32_t k = 0; k < 2; ++k) {
    int32_t bytes = 0;
    const uint8_t* data = entryOf(file, k, &bytes);
    m_names[k].data = data;
    m_names[k].count = data && bytes > 0 ? bytes / 32 : 0;
  }
  return true;
}

bool CSysInputAction::loadActionTable(const void* buffer, int64_t size) {
  clearTables();
  m_stack.sets[0] = kSysActionNoInputSet;
  m_stack.count = 1;
  ParsedActionFile parsed;
  if (!parseActionFile(buffer, size, &parsed))
    return false;
  m_rows.resize(parsed.rowCount);
  std::memcpy(m_rows.data(), parsed.rows, m_rows.size() * sizeof(CSysInputActionRow));
  m_bindings.resize(parsed.actionCount);
  std::memcpy(m_bindings.data(), parsed.bindings, m_bindings.size() * sizeof(CSysInputBindingRecord));
  m_setIndex.resize(parsed.setCount);
  int32_t group = -1;
  for (int32_t i = 0; i < parsed.rowCount; ++i) {
    if (i == 0 || m_rows[i].setId != m_rows[i - 1].setId)
      m_setIndex[++group] = SetRecord{static_cast<uint16_t>(i), 0};
    ++m_setIndex[group].rowCount;
  }
  m_setCount = static_cast<uint16_t>(parsed.setCount);
  m_rowCount = static_cast<uint16_t>(parsed.rowCount);
  m_actionCount = static_cast<uint16_t>(parsed.actionCount);
  m_setEnabled.assign(m_setCount, 1);
  m_published.assign(m_actionCount, 0);
  m_evaluation.assign(m_actionCount, 0);
  m_usedSlots.resize(m_actionCount);
  for (int32_t a = 0; a < m_actionCount; ++a)
    planUsedSlots(a);
  // The sets of each action, so availability is a scan of a few bytes.
  m_actionSetsStart.assign(m_actionCount + 1u, 0);
  for (const CSysInputActionRow& row : m_rows)
    if (row.actionId < m_actionCount)
      ++m_actionSetsStart[row.actionId + 1u];
  for (size_t a = 0; a < m_actionCount; ++a)
    m_actionSetsStart[a + 1] += m_actionSetsStart[a];
  m_actionSets.assign(m_actionSetsStart[m_actionCount], 0);
  std::vector<uint32_t> fill(m_actionSetsStart.begin(), m_actionSetsStart.end() - 1);
  for (int32_t set = 0; set < m_setCount; ++set)
    for (int32_t r = m_setIndex[set].firstRow; r < m_setIndex[set].firstRow + m_setIndex[set].rowCount; ++r)
      if (m_rows[r].actionId < m_actionCount)
        m_actionSets[fill[m_rows[r].actionId]++] = static_cast<uint8_t>(set);
  recountInvalidInputs();
  return true;
}

bool CSysInputAction::resetBindings(const void* buffer, int64_t size) {
  ParsedActionFile parsed;
  if (!parseActionFile(buffer, size, &parsed))
    return false;
  if (parsed.actionCount == m_actionCount) {
    std::memcpy(m_bindings.data(), parsed.bindings, m_bindings.size() * sizeof(CSysInputBindingRecord));
    recountInvalidInputs();
    return true;
  }
  // Another action count: the per-action arrays follow the file.
  CSysInputActSetStack stack = m_stack;
  std::vector<uint8_t> enabled = m_setEnabled;
  loadActionTable(buffer, size);
  m_stack.count = 0;
  for (int32_t i = 0; i < stack.count; ++i)
    if (stack.sets[i] == kSysActionNoInputSet || stack.sets[i] < m_setCount)
      m_stack.sets[m_stack.count++] = stack.sets[i];
  for (size_t s = 0; s < enabled.size() && s < m_setEnabled.size(); ++s)
    m_setEnabled[s] = enabled[s];
  return true;
}

int32_t CSysInputAction::recountInvalidInputs() {
  int32_t invalid = 0;
  for (const CSysInputBindingRecord& r : m_bindings) {
    auto count = [&invalid](const CSysInputBinding& b, bool (*valid)(int32_t, int32_t)) {
      if (b.id1 != 0 && !valid(b.id1, b.query1))
        ++invalid;
      if (b.id2 != 0 && !valid(b.id2, b.query2))
        ++invalid;
    };
    count(r.pad, validPad);
    count(r.key, validKey);
  }
  m_invalidInputs = invalid;
  return invalid;
}

// ---- set stack

bool CSysInputAction::setActionSet(int32_t set) {
  if (set < 0 || (set >= m_setCount && set != kSysActionNoInputSet))
    return false;
  m_stack.sets[0] = static_cast<uint8_t>(set);
  m_stack.count = 1;
  return true;
}

bool CSysInputAction::pushActionSet(int32_t set) {
  if (set < 0 || (set >= m_setCount && set != kSysActionNoInputSet))
    return false;
  if (m_stack.count >= 8)
    m_stack.sets[m_stack.count - 1] = static_cast<uint8_t>(set);
  else
    m_stack.sets[m_stack.count++] = static_cast<uint8_t>(set);
  return true;
}

bool CSysInputAction::removeActionSet(int32_t set) {
  if (m_stack.count == 0)
    return false;
  if (set == kSysActionNoInputSet) {
    --m_stack.count;
    return true;
  }
  for (int32_t i = 0; i < m_stack.count; ++i) {
    if (m_stack.sets[i] == set) {
      std::memmove(m_stack.sets + i, m_stack.sets + i + 1, m_stack.count - i - 1);
      --m_stack.count;
      return true;
    }
  }
  return false;
}

int32_t CSysInputAction::getTopActionSet() const {
  return m_stack.count > 0 ? m_stack.sets[m_stack.count - 1] : kSysActionNoInputSet;
}

bool CSysInputAction::isTopActionSet(int32_t set) const {
  return m_stack.count > 0 && m_stack.sets[m_stack.count - 1] == set;
}

bool CSysInputAction::containsActionSet(int32_t set) const {
  for (int32_t i = 0; i < m_stack.count; ++i)
    if (m_stack.sets[i] == set)
      return true;
  return false;
}

void CSysInputAction::setSetEnabled(int32_t set, bool exclusive) {
  if (set >= 0 && set < m_setCount)
    m_setEnabled[set] = exclusive ? 1 : 0;
}

bool CSysInputAction::isSetEnabled(int32_t set) const { return set >= 0 && set < m_setCount && m_setEnabled[set]; }

// ---- queries

bool CSysInputAction::isActionAvailable(int32_t action) const {
  if (action < 0 || action >= m_actionCount || m_stack.count == 0)
    return false;
  int32_t top = m_stack.sets[m_stack.count - 1];
  if (top == kSysActionNoInputSet)
    return false;
  for (uint32_t i = m_actionSetsStart[action]; i < m_actionSetsStart[action + 1]; ++i)
    if (m_actionSets[i] == 0 || m_actionSets[i] == top)
      return true;
  return false;
}

uint8_t CSysInputAction::getActionState(int32_t action) const {
  return isActionAvailable(action) ? m_published[action] : 0;
}

bool CSysInputAction::getAnalog(int32_t action, float* x, float* y) const {
  float gx = 0.0f, gy = 0.0f;
  bool result = false;
  if (isActionAvailable(action) && isAnalogPadId(m_bindings[action].pad.id1)) {
    const CSysInputBindingRecord& record = m_bindings[action];
    if (currentDevice() == 1) {
      switch (record.pad.id1) {
      case 17: gx = m_current.stick[0], gy = m_current.stick[1]; break;
      case 18: gx = m_current.stick[2], gy = m_current.stick[3]; break;
      case 19: gx = m_current.trigger[0]; break;
      case 20: gx = m_current.trigger[1]; break;
      default: break;
      }
      result = gx != 0.0f || gy != 0.0f || m_published[action] != 0;
    } else if (record.key.id1 == kKeyWheel) {
      float wheel = CSysMouse::getInstance()->published().wheel;
      gx = gy = -wheel;
      result = wheel != 0.0f;
    }
  }
  if (x)
    *x = gx;
  if (y)
    *y = gy;
  return result;
}

CSysInputBinding* CSysInputAction::getBinding(int32_t action, int32_t device) {
  if (action < 0 || action >= m_actionCount || (device != kSysActionDevicePad && device != kSysActionDeviceKey))
    return nullptr;
  return device == kSysActionDevicePad ? &m_bindings[action].pad : &m_bindings[action].key;
}

CSysInputBindingRecord* CSysInputAction::getBindingTable(int32_t* count) {
  if (count)
    *count = m_actionCount;
  return m_bindings.empty() ? nullptr : m_bindings.data();
}

int32_t CSysInputAction::resolveDecide(int32_t id) const {
  if (id != 23 && id != 24)
    return id;
  bool crossDecides = decideIsCross();
  return (id == 23) == crossDecides ? kPadIdCross : kPadIdCircle;
}

bool CSysInputAction::compareBindings(int32_t actionA, int32_t actionB, int32_t device, bool idsOnly) const {
  if (actionA < 0 || actionA >= m_actionCount || actionB < 0 || actionB >= m_actionCount ||
      (device != kSysActionDevicePad && device != kSysActionDeviceKey))
    return false;
  bool pad = device == kSysActionDevicePad;
  const CSysInputBinding& a = pad ? m_bindings[actionA].pad : m_bindings[actionA].key;
  const CSysInputBinding& b = pad ? m_bindings[actionB].pad : m_bindings[actionB].key;
  struct Input {
    int32_t id, query;
  };
  // The inputs a binding's mode uses.
  auto inputs = [&](const CSysInputBinding& binding, Input out[2]) {
    int32_t n = 0;
    if (binding.mode > 2)
      return 0;
    out[n++] = Input{pad ? resolveDecide(binding.id1) : binding.id1, binding.query1};
    if (binding.mode != 0)
      out[n++] = Input{pad ? resolveDecide(binding.id2) : binding.id2, binding.query2};
    return n;
  };
  Input ia[2], ib[2];
  int32_t na = inputs(a, ia), nb = inputs(b, ib);
  for (int32_t i = 0; i < na; ++i)
    for (int32_t j = 0; j < nb; ++j)
      if (ia[i].id != 0 && ia[i].id == ib[j].id && (idsOnly || ia[i].query == ib[j].query))
        return true;
  return false;
}

int32_t CSysInputAction::getTouchPoints(CSysInputTouchPoint out[kSysActionTouchPoints]) const {
  constexpr int32_t kTouchAction = 16, kTouchPadId = 16;
  if (!out || m_actionCount <= kTouchAction)
    return 0;
  const CSysInputBinding& b = m_bindings[kTouchAction].pad;
  if (b.id1 != kTouchPadId || b.id2 != kTouchPadId)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < kSysActionTouchPoints; ++i) {
    out[i] = m_current.touch[i];
    n += m_current.touch[i].id != -1 ? 1 : 0;
  }
  return n;
}

// ---- one input

bool CSysInputAction::padInputHolds(int32_t id, int32_t query) const {
  if (!validPad(id, query))
    return false;
  const Snapshot& s = m_current;
  if (id <= 16)
    return maskHolds(s, m_padIdBits[id], query);
  switch (id) {
  case 21: return maskHolds(s, kDirections, query);
  case 22: return maskHolds(s, kSysPadButtonMask, query);
  case 23:
  case 24: return maskHolds(s, m_padIdBits[resolveDecide(id)], query);
  default: break;
  }
  // Analogue ids: pressed reads the just-deflected values, the rest the axes;
  // not held is the axes at rest.
  const float* v = query == 3 ? s.deflected : s.stick;
  auto test = [query](bool deflected) { return query == 0 ? !deflected : deflected; };
  switch (id) {
  case 17: return test(v[0] != 0.0f || v[1] != 0.0f);
  case 18: return test(v[2] != 0.0f || v[3] != 0.0f);
  case 19: return test(s.trigger[0] != 0.0f);
  case 20: return test(s.trigger[1] != 0.0f);
  case 25: return test(v[1] < 0.0f);
  case 26: return test(v[1] > 0.0f);
  case 27: return test(v[0] < 0.0f);
  case 28: return test(v[0] > 0.0f);
  case 29: return test(v[3] < 0.0f);
  case 30: return test(v[3] > 0.0f);
  case 31: return test(v[2] < 0.0f);
  case 32: return test(v[2] > 0.0f);
  default: return false;
  }
}

bool CSysInputAction::keyInputHolds(int32_t id, int32_t query) {
  if (!validKey(id, query))
    return false;
  if (kKeyCodes[id] != 0)
    return getKeyState(query, kKeyCodes[id]);
  if (id == kKeyMovement)
    return getKeyState(query, kKeyCodes[85]) && getKeyState(query, kKeyCodes[86]) &&
           getKeyState(query, kKeyCodes[87]) && getKeyState(query, kKeyCodes[88]);
  if (id == kKeyAny) {
    for (int32_t code = Key_A; code <= Key_AccentGrave; ++code)
      if (getKeyState(query, code))
        return true;
    return false;
  }
  return mouseInputHolds(id, query);
}

bool getConfigKeyState(int32_t keyId, int32_t query) { return CSysInputAction::keyInputHolds(keyId, query); }

// ---- used inputs

namespace {
// The flag row an input claims: the two sticks' ids share one row each, the
// triggers share L2 and R2.
constexpr uint8_t kPadFlagRow[kSysActionPadIdMax + 1] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 11, 12, 21,
                                                         22, 23, 24, 17, 17, 17, 17, 18, 18, 18, 18};
constexpr int32_t kKeyUsedBase = (kSysActionPadIdMax + 1) * (kSysActionQueryMax + 1);
} // namespace

// Used-flag index of key id 0..255 with query 0; -1 for ids that are never valid.
constexpr auto kKeySlotBase = [] {
  std::array<int16_t, 256> table{};
  for (int32_t id = 0; id < 256; ++id)
    table[id] = static_cast<int16_t>(id >= 1 && id <= kSysActionKeyIdMax ? kKeyUsedBase + id * (kSysActionQueryMax + 1)
                                                                         : -1);
  return table;
}();

void CSysInputAction::buildPadSlots(bool crossDecides) {
  for (int32_t id = 0; id < 256; ++id) {
    int32_t row = id >= 1 && id <= kSysActionPadIdMax ? kPadFlagRow[id] : -1;
    if (id == 23 || id == 24)
      row = (id == 23) == crossDecides ? kPadIdCross : kPadIdCircle;
    m_padSlotBase[id] = static_cast<int16_t>(row >= 0 ? row * (kSysActionQueryMax + 1) : -1);
  }
  m_padSlotsDecideIsCross = crossDecides;
  // Ids 23 and 24 claim other flags now.
  for (size_t a = 0; a < m_usedSlots.size(); ++a)
    planUsedSlots(static_cast<int32_t>(a));
}

void CSysInputAction::markSlot(int32_t slot, int32_t id) {
  if (slot == kUsedNone)
    return;
  m_used[slot] = 1;
  int32_t query = slot % (kSysActionQueryMax + 1);
  if (slot >= kKeyUsedBase)
    return;
  if (id == 21)
    for (int32_t d = 1; d <= 4; ++d)
      m_used[d * (kSysActionQueryMax + 1) + query] = 1;
  if (id == 22)
    for (int32_t b = 1; b <= 16; ++b)
      m_used[b * (kSysActionQueryMax + 1) + query] = 1;
}

// ---- evaluation

inline bool CSysInputAction::padHolds(int32_t id, int32_t query) const {
  if (static_cast<uint32_t>(id - 1) < 16u && static_cast<uint32_t>(query) <= kSysActionQueryMax)
    return (m_padSets[query] & m_padIdBits[id]) != 0;
  return padInputHolds(id, query);
}

inline bool CSysInputAction::keyHolds(int32_t id, int32_t query) const {
  if (!validKey(id, query))
    return false;
  int32_t code = kKeyCodes[id];
  if (code == 0)
    return keyInputHolds(id, query);
  int32_t bit = code - Key_A;
  return m_keyboardPresent && ((m_keySets[query][bit >> 5] >> (bit & 31)) & 1u) != 0;
}

namespace {
// The pad and key bindings of a record as ten bytes.
const uint8_t* bindingBytes(const CSysInputBindingRecord& record) {
  static_assert(offsetof(CSysInputBindingRecord, key) == offsetof(CSysInputBindingRecord, pad) + 5);
  return reinterpret_cast<const uint8_t*>(&record) + offsetof(CSysInputBindingRecord, pad);
}
} // namespace

void CSysInputAction::planUsedSlots(int32_t action) {
  const CSysInputBindingRecord& record = m_bindings[action];
  const CSysInputBinding& pad = record.pad;
  const CSysInputBinding& key = record.key;
  // All four inputs take part whatever the combine modes: an action is
  // shadowed by, and claims, its second inputs too. An empty input (id 0) and
  // an out-of-range id or query read the flag that is never set.
  auto slot = [](int32_t base, uint8_t query) {
    return static_cast<int16_t>(base >= 0 && query <= kSysActionQueryMax ? base + query : kUsedNone);
  };
  UsedSlots& plan = m_usedSlots[action];
  std::memcpy(plan.binding, bindingBytes(record), sizeof(plan.binding));
  plan.slot[0] = slot(m_padSlotBase[pad.id1], pad.query1);
  plan.slot[1] = slot(m_padSlotBase[pad.id2], pad.query2);
  plan.slot[2] = slot(kKeySlotBase[key.id1], key.query1);
  plan.slot[3] = slot(kKeySlotBase[key.id2], key.query2);
}

inline const int16_t* CSysInputAction::usedSlotsOf(int32_t action) {
  UsedSlots& plan = m_usedSlots[action];
  if (std::memcmp(plan.binding, bindingBytes(m_bindings[action]), sizeof(plan.binding)) != 0)
    planUsedSlots(action);
  return plan.slot;
}

inline bool CSysInputAction::evaluate(int32_t action, bool exclusive) {
  const CSysInputBindingRecord& record = m_bindings[action];
  const CSysInputBinding& pad = record.pad;
  const CSysInputBinding& key = record.key;
  const int16_t* slots = usedSlotsOf(action);
  if (exclusive && (m_used[slots[0]] | m_used[slots[1]] | m_used[slots[2]] | m_used[slots[3]]) != 0)
    return false;
  int32_t device = m_frameDevice;
  bool result = false;
  switch (pad.mode) {
  case 0: result = device == 1 && padHolds(pad.id1, pad.query1); break;
  case 1: result = padHolds(pad.id1, pad.query1) || padHolds(pad.id2, pad.query2); break;
  case 2: result = device == 1 && padHolds(pad.id1, pad.query1) && padHolds(pad.id2, pad.query2); break;
  default: break;
  }
  if (!result) {
    switch (key.mode) {
    case 0: result = device == 0 && keyHolds(key.id1, key.query1); break;
    case 1: result = keyHolds(key.id1, key.query1) || keyHolds(key.id2, key.query2); break;
    case 2: result = device == 0 && keyHolds(key.id1, key.query1) && keyHolds(key.id2, key.query2); break;
    default: break;
    }
  }
  if (result && exclusive) {
    markSlot(slots[0], pad.id1);
    markSlot(slots[1], pad.id2);
    markSlot(slots[2], 0);
    markSlot(slots[3], 0);
  }
  return result;
}

void CSysInputAction::evaluateSet(int32_t set) {
  if (set < 0 || set >= m_setCount)
    return;
  const SetRecord& record = m_setIndex[set];
  bool exclusive = m_setEnabled[set] != 0;
  for (int32_t r = record.firstRow; r < record.firstRow + record.rowCount; ++r) {
    uint16_t action = m_rows[r].actionId;
    if (action >= m_actionCount || (m_evaluation[action] & 2) != 0)
      continue;
    m_evaluation[action] = static_cast<uint8_t>(2 | (evaluate(action, exclusive) ? 1 : 0));
  }
}

void CSysInputAction::capture() {
  CSysPadState pad{};
  CSysPadTouch touch{};
  if (CSysPad* p = CSysPad::instance()) {
    pad = p->published();
    touch = p->touchPad();
  }
  // Pad id 16 is the touch pad's click on a controller that reports one.
  m_padIdBits[16] = touch.reported ? Pad::kPadTouchPad : Pad::kPadSelectShare;
  m_current.pressed = pad.pressed;
  m_current.repeat = pad.repeat;
  m_current.held = pad.held;
  m_current.released = pad.released;
  m_padSets[0] = ~pad.held;
  m_padSets[1] = pad.held;
  m_padSets[2] = pad.repeat;
  m_padSets[3] = pad.pressed;
  m_padSets[4] = pad.released;
  CSysKeyboard* keyboard = CSysKeyboard::instance();
  m_keyboardPresent = keyboard != nullptr;
  if (keyboard) {
    const CSysKeyboardState& keys = keyboard->published();
    for (int32_t w = 0; w < 4; ++w) {
      m_keySets[0][w] = ~keys.held[w];
      m_keySets[1][w] = keys.held[w];
      m_keySets[2][w] = keys.repeat[w];
      m_keySets[3][w] = keys.pressed[w];
      m_keySets[4][w] = keys.released[w];
    }
  }
  const int16_t axes[4] = {pad.leftX, pad.leftY, pad.rightX, pad.rightY};
  for (int32_t i = 0; i < 4; ++i) {
    float v = (static_cast<float>(axes[i]) + 128.0f) / 128.0f - 1.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    m_current.stick[i] = v;
    float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
    m_current.deflected[i] = m_previous.stick[i] == 0.0f ? sign : 0.0f;
  }
  // The pad layer keeps the triggers for itself: this layer reports 0.
  m_current.trigger[0] = m_current.trigger[1] = 0.0f;
  for (CSysInputTouchPoint& p : m_current.touch)
    p = CSysInputTouchPoint{-1, 0.0f, 0.0f};
  if (touch.reported && touch.touching)
    m_current.touch[0] = CSysInputTouchPoint{0, static_cast<float>(touch.x), static_cast<float>(touch.y)};
}

void CSysInputAction::update() {
  m_previous = m_current;
  std::memset(&m_current, 0, sizeof(m_current));
  for (CSysInputTouchPoint& p : m_current.touch)
    p.id = -1;
  std::fill(m_evaluation.begin(), m_evaluation.end(), 0);
  std::memset(m_used, 0, sizeof(m_used));
  m_frameDevice = currentDevice();
  if (decideIsCross() != m_padSlotsDecideIsCross)
    buildPadSlots(!m_padSlotsDecideIsCross);
  if (!m_suspended) {
    capture();
    if (m_stack.count > 0) {
      int32_t top = m_stack.sets[m_stack.count - 1];
      if (top != kSysActionNoInputSet) {
        if (top != 0)
          evaluateSet(top);
        evaluateSet(0);
      }
    }
  }
  // Through plain pointers: stores into a byte vector would otherwise reload
  // the vectors' own pointers on every element.
  const uint8_t* evaluation = m_evaluation.data();
  uint8_t* published = m_published.data();
  for (size_t a = 0, n = m_evaluation.size(); a < n; ++a)
    published[a] = evaluation[a] & 1;
}
