#include "engine/framework/application_script.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "engine/framework/application.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/input_device.h"
#include "engine/framework/input_mapper.h"
#include "engine/inputs/input_map.h"
#include "engine/stream/stream_writer_file.h"
#include "platform/os/whole_file.h"

namespace Radad::PFramework {

namespace {

constexpr PResult kScriptEnd = 17;
constexpr PResult kUnknownArgument = 5;
constexpr uint64_t kLogLimit = uint64_t{1} << 30;

// ---- device access of the commands and of the log

// Whether the mapper's keyboard slot holds a keyboard.
bool hasKeyboard(PApplication& application, uint32_t keyboard) {
  return keyboard < 7 && application.m_inputMapper.keyboard(keyboard) != nullptr;
}

// The state of a key on a keyboard slot of the mapper; false when the slot
// holds no keyboard.
bool setKeyboardKey(PApplication& application, uint32_t keyboard, uint32_t code, uint8_t state) {
  PInputDeviceKeyboard* device = keyboard < 7 ? application.m_inputMapper.keyboard(keyboard) : nullptr;
  if (device == nullptr || code < 30 || code > 125) {
    return false;
  }
  device->setKeyState(code, state);
  return true;
}

// The state of a button of the first gamepad (channel 11 + button); false
// when none is bound.
bool setPadButton(PApplication& application, uint32_t button, uint8_t state) {
  PInputDevicePad* pad = application.m_inputMapper.pad(0);
  if (pad == nullptr || button >= 19) {
    return false;
  }
  pad->m_effective[button].store(state, std::memory_order_relaxed);
  return true;
}

bool isKeySource(const PInputs::PInputSource* source) {
  return source != nullptr && PInputs::sourceKindOf(source->m_typeSemantic) == PInputs::kSourceKey;
}

// Sets on keyboard 0 the positive (or negative) key of every keyboard source
// of the actions named name in the active map; false when none was set.
bool setActionKeys(PApplication& application, const char* name, bool positive, uint8_t value) {
  const PInputs::PInputMap* map = application.m_inputMapper.activeInputMap();
  if (map == nullptr) {
    return false;
  }
  bool set = false;
  const PArray<PInputs::PInputAction*>& actions = map->m_inputActions;
  for (uint32_t i = 0; i < actions.count(); ++i) {
    PInputs::PInputAction* action = actions.data()[i];
    if (action == nullptr || std::strcmp(action->name(), name) != 0) {
      continue;
    }
    for (uint32_t j = 0; j < action->m_inputSources.count(); ++j) {
      const PInputs::PInputSource* source = action->m_inputSources.data()[j];
      if (!isKeySource(source)) {
        continue;
      }
      const int32_t channel = positive ? source->m_primaryChannel : source->m_secondaryChannel;
      if (channel >= 30 && channel <= 125) {
        set |= setKeyboardKey(application, 0, static_cast<uint32_t>(channel), value);
      }
    }
  }
  return set;
}

// Appends one line to the input log.
void writeLogLine(PApplication& application, const char* line, int32_t length) {
  if (length <= 0) {
    return;
  }
  const int32_t kept = length < 255 ? length : 254;
  if (application.m_inputLog->write(line, kept)) {
    application.m_inputLogBytes += static_cast<uint64_t>(kept);
  }
}

// ---- the recorded input table

std::vector<PRecordedInput>& recorded() {
  static std::vector<PRecordedInput> table;
  return table;
}
uint32_t g_playbackPosition = 0;

void freeRecorded() {
  std::vector<PRecordedInput>().swap(recorded());
  g_playbackPosition = 0;
}

// Each warning is printed once in the process.
bool g_warnedKeyboardIndex = false;
bool g_warnedNoKeyboard = false;
bool g_warnedUnknownIdentifier = false;
bool g_warnedUnknownRecord = false;

PApplicationScript* runningScript() {
  PApplication* application = PApplication::getInstance();
  return application != nullptr ? application->m_scriptProxy : nullptr;
}

bool equalsNoCase(const char* a, const char* b, size_t bLimit = SIZE_MAX) {
  size_t i = 0;
  for (; i < bLimit && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return a[i] == '\0';
}

// ---- the framework's commands

PResult commandFrames(PApplication* application, const char*) {
  if (application == nullptr) {
    return kResultOk;
  }
  application->m_resizePending = false;
  std::vector<PRecordedInput>& table = recorded();
  if (!table.empty()) {
    // The frames this script has stepped so far: the first "Frames" step is
    // frame 0. (The application's count also holds the script callback's
    // command-reading steps, which would play records early.)
    const uint32_t frame = application->m_scriptFramesStepped;
    bool applied = false;
    while (g_playbackPosition < table.size() && table[g_playbackPosition].frame <= frame) {
      applied |= applyRecordedInput(table[g_playbackPosition], frame);
      ++g_playbackPosition;
    }
    if (applied) {
      const PResult result = application->preAnimate();
      if (result != kResultOk) {
        return result;
      }
    }
    if (g_playbackPosition >= table.size()) {
      freeRecorded();
    }
  }
  if (application->m_stopped) {
    freeRecorded();
    return kResultOk;
  }
  const PResult result = application->stepFrame();
  if (result == kResultOk) {
    --application->m_frameCount;
    ++application->m_scriptFramesStepped;
  }
  return result;
}

PResult commandTimestep(PApplication* application, const char* parameters) {
  if (application == nullptr) {
    return kResultOk;
  }
  application->m_fixedTimestep = static_cast<float>(std::strtod(parameters, nullptr));
  if (application->m_fixedTimestep <= 0.0f) {
    // The real-time clock continues from the time already elapsed.
    application->m_startTime =
        PTimer::readClock() - PTimer::startTime() - application->m_totalElapsedTime;
  }
  return kResultOk;
}

PResult commandFramerate(PApplication* application, const char* parameters) {
  if (application == nullptr) {
    return kResultOk;
  }
  std::string label = parameters;
  const size_t comma = label.find(',', 1);
  if (comma != std::string::npos) {
    label.resize(comma);
  }
  ttyPrintf(2, "Framerate:%s: %f %d\n", label.c_str(), static_cast<double>(application->m_frameRate),
            static_cast<int32_t>(application->m_frameCount));
  return kResultOk;
}

PResult commandNothing(PApplication*, const char*) { return kResultOk; }

PResult commandRenderFrame(PApplication* application, const char* parameters) {
  if (application == nullptr) {
    return kResultOk;
  }
  const PResult result = application->render();
  if (result != kResultOk) {
    return result;
  }
  return application->screenshot(parameters);
}

// Key down and up around one preAnimate.
PResult pressKey(PApplication* application, const char* parameters, int32_t state) {
  if (application == nullptr || parameters[0] == '\0') {
    return kResultOk;
  }
  const uint32_t code = scriptKeyCode(parameters);
  if (code == 0) {
    return kResultOk;
  }
  if (state >= 0) {
    setKeyboardKey(*application, 0, code, static_cast<uint8_t>(state));
    return kResultOk;
  }
  if (!setKeyboardKey(*application, 0, code, 1)) {
    return kResultOk;
  }
  const PResult result = application->preAnimate();
  setKeyboardKey(*application, 0, code, 0);
  return result;
}

PResult commandKeypress(PApplication* application, const char* parameters) {
  return pressKey(application, parameters, -1);
}
PResult commandKeyDown(PApplication* application, const char* parameters) {
  return pressKey(application, parameters, 1);
}
PResult commandKeyUp(PApplication* application, const char* parameters) {
  return pressKey(application, parameters, 0);
}

PResult pressButton(PApplication* application, const char* parameters, int32_t state) {
  if (application == nullptr || parameters[0] == '\0') {
    return kResultOk;
  }
  const int32_t button = scriptButtonIndex(parameters);
  if (button < 0) {
    ttyPrintf(1, "Unrecognised argument '%s' passed to Buttonpress()\n", parameters);
    if (PApplicationScript* script = runningScript()) {
      script->markError();
    }
    return kUnknownArgument;
  }
  const uint32_t index = static_cast<uint32_t>(button);
  if (state >= 0) {
    setPadButton(*application, index, static_cast<uint8_t>(state));
    return kResultOk;
  }
  if (!setPadButton(*application, index, 1)) {
    return kResultOk;
  }
  const PResult result = application->preAnimate();
  setPadButton(*application, index, 0);
  return result;
}

PResult commandButtonpress(PApplication* application, const char* parameters) {
  return pressButton(application, parameters, -1);
}
PResult commandButtonDown(PApplication* application, const char* parameters) {
  return pressButton(application, parameters, 1);
}
PResult commandButtonUp(PApplication* application, const char* parameters) {
  return pressButton(application, parameters, 0);
}

PResult commandMousepress(PApplication* application, const char* parameters) {
  if (application == nullptr) {
    return kResultOk;
  }
  int32_t x = 0;
  int32_t y = 0;
  std::sscanf(parameters, "%d,%d", &x, &y);
  PInputMapper& mapper = application->m_inputMapper;
  mapper.m_mouseHeld[0] = 1;
  mapper.m_inputChanged = 1;
  mapper.m_mouseDx = 0;
  mapper.m_mouseDy = 0;
  mapper.m_mouseX = x;
  mapper.m_mouseY = y;
  const PResult result = application->preAnimate();
  mapper.m_mouseHeld[0] = 0;
  return result;
}

PResult commandInputSource(PApplication*, const char* parameters) {
  std::string path = parameters;
  const size_t comma = path.find(',');
  if (comma != std::string::npos) {
    path.resize(comma);
  }
  return loadInputLog(path.c_str());
}

PResult commandEcho(PApplication*, const char* parameters) {
  ttyPrintf(2, "%s\n", parameters);
  return kResultOk;
}

PResult commandQuit(PApplication* application, const char*) {
  if (application != nullptr) {
    application->m_stopped = true;
  }
  return kResultOk;
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Strips one trailing CR (a CRLF line).
void stripCr(std::string& line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
}

} // namespace

// ---- script buffer and script

PApplicationScriptBuffer::PApplicationScriptBuffer(const char* text, uint64_t length) {
  if (text == nullptr || length == 0) {
    return;
  }
  m_text = new (std::nothrow) char[length + 1];
  if (m_text == nullptr) {
    return;
  }
  std::memcpy(m_text, text, length);
  m_text[length] = '\0';
  m_length = length;
  m_end = length;
}

PApplicationScriptBuffer::~PApplicationScriptBuffer() { delete[] m_text; }

PApplicationScript::PApplicationScript(const char* text, uint64_t length, PApplication* context)
    : PApplicationScriptBuffer(text, length), m_context(context) {}

PApplicationScript::~PApplicationScript() { std::free(m_commands); }

void PApplicationScript::addCommand(PApplicationScriptFunction function, const char* name) {
  if (m_commandCount == m_commandCapacity) {
    const uint32_t capacity = m_commandCapacity == 0 ? 16 : m_commandCapacity * 2;
    void* grown = std::realloc(m_commands, sizeof(PApplicationScriptCommand) * capacity);
    if (grown == nullptr) {
      return;
    }
    m_commands = static_cast<PApplicationScriptCommand*>(grown);
    m_commandCapacity = capacity;
  }
  PApplicationScriptCommand& entry = m_commands[m_commandCount++];
  entry.function = function;
  std::strncpy(entry.name, name, sizeof entry.name);
  entry.reserved = 0;
}

const PApplicationScriptCommand* PApplicationScript::findCommand(const char* name) const {
  for (uint32_t i = 0; i < m_commandCount; ++i) {
    if (equalsNoCase(name, m_commands[i].name, sizeof m_commands[i].name)) {
      return &m_commands[i];
    }
  }
  return nullptr;
}

PResult PApplicationScript::runNextCommand() {
  if (m_framesRemaining != 0) {
    const PApplicationScriptCommand* frames = findCommand("Frames");
    if (frames == nullptr) {
      return kScriptEnd;
    }
    --m_framesRemaining;
    return frames->function(m_context, "");
  }
  if (m_text == nullptr) {
    return kScriptEnd;
  }
  for (;;) {
    while (m_position < m_end && isSpace(m_text[m_position])) {
      ++m_position;
    }
    if (m_position >= m_end) {
      return kScriptEnd;
    }
    if (m_text[m_position] != '#') {
      break;
    }
    while (m_position < m_end && m_text[m_position] != '\n') {
      ++m_position;
    }
  }
  const uint64_t start = m_position;
  const char* open = static_cast<const char*>(std::memchr(m_text + start, '(', m_end - start));
  const char* close = static_cast<const char*>(std::memchr(m_text + start, ')', m_end - start));
  if (open == nullptr || close == nullptr) {
    // "Frames 3" and the like: nothing more can be read.
    m_position = m_end;
    markError();
    return kScriptEnd;
  }
  uint64_t next = static_cast<uint64_t>(close - m_text) + 1;
  while (next < m_end && !isSpace(m_text[next])) {
    ++next;
  }
  m_position = next;
  const uint64_t openAt = static_cast<uint64_t>(open - m_text);
  const uint64_t closeAt = static_cast<uint64_t>(close - m_text);
  if (!(start < openAt && openAt < closeAt && closeAt < next)) {
    const std::string line(m_text + start, next - start);
    ttyPrintf(1, "Badly formed command %s\n", line.c_str());
    markError();
    return kScriptEnd;
  }
  const std::string name(m_text + start, openAt - start);
  const std::string parameters(m_text + openAt + 1, closeAt - openAt - 1);
  if (m_commandCount != 0 && equalsNoCase(name.c_str(), "Frames")) {
    m_framesRemaining = static_cast<uint32_t>(std::strtoul(parameters.c_str(), nullptr, 10));
    return kResultOk;
  }
  const PApplicationScriptCommand* command = findCommand(name.c_str());
  if (command == nullptr) {
    ttyPrintf(1, "Unrecognised command %s(%s)\n", name.c_str(), parameters.c_str());
    markError();
    return kScriptEnd;
  }
  return command->function(m_context, parameters.c_str());
}

PApplicationScriptProxy::PApplicationScriptProxy(const char* text, uint64_t length, PApplication* application)
    : PApplicationScript(text, length, application) {
  addCommand(&commandFrames, "Frames");
  addCommand(&commandTimestep, "Timestep");
  addCommand(&commandFramerate, "Framerate");
  addCommand(&commandNothing, "MinFramerate");
  addCommand(&commandRenderFrame, "RenderFrame");
  addCommand(&commandKeypress, "Keypress");
  addCommand(&commandKeyDown, "KeyDown");
  addCommand(&commandKeyUp, "KeyUp");
  addCommand(&commandButtonpress, "Buttonpress");
  addCommand(&commandButtonDown, "ButtonDown");
  addCommand(&commandButtonUp, "ButtonUp");
  addCommand(&commandMousepress, "Mousepress");
  addCommand(&commandInputSource, "InputSource");
  addCommand(&commandNothing, "Expect");
  addCommand(&commandEcho, "Echo");
  addCommand(&commandQuit, "Quit");
}

// ---- key and button names

uint32_t scriptKeyCode(const char* name) {
  static const struct {
    const char* name;
    uint32_t code;
  } kNamed[] = {{"Up", 95},       {"Down", 96},      {"Left", 93},   {"Right", 94},    {"Escape", 66},
                {"F1", 67},       {"F2", 68},        {"F3", 69},     {"F4", 70},       {"F5", 71},
                {"F6", 72},       {"F7", 73},        {"F8", 74},     {"F9", 75},       {"F10", 76},
                {"F11", 77},      {"F12", 78},       {"Enter", 79},  {"Backspace", 80}, {"Tab", 81},
                {"Home", 97},     {"End", 98},       {"PageUp", 99}, {"PageDown", 100}, {"Insert", 101},
                {"Delete", 102}};
  for (const auto& key : kNamed) {
    if (equalsNoCase(name, key.name)) {
      return key.code;
    }
  }
  const unsigned char c = static_cast<unsigned char>(name[0]);
  if (c >= 'a' && c <= 'z') {
    return 30 + (c - 'a');
  }
  if (c >= 'A' && c <= 'Z') {
    return 30 + (c - 'A');
  }
  if (c >= '1' && c <= '9') {
    return 56 + (c - '1');
  }
  switch (c) {
    case '0': return 65;
    case 8: return 80;
    case 9: return 81;
    case 13: return 79;
    case 27: return 66;
    case 28: return 94;
    case 29: return 93;
    case 30: return 95;
    case 31: return 96;
    case ' ': return 82;
    case '-': return 83;
    case '=': return 84;
    case '[': return 85;
    case ']': return 86;
    case '\\': return 87;
    case ';': return 88;
    case ',': return 90;
    case '.': return 91;
    case '/': return 92;
    default: return 0;
  }
}

int32_t scriptButtonIndex(const char* name) {
  static const struct {
    const char* name;
    int32_t button;
  } kButtons[] = {{"Square", 0}, {"Cross", 1}, {"Circle", 2}, {"Triangle", 3}, {"Select", 8},
                  {"Start", 9},  {"Up", 12},   {"Right", 13}, {"Down", 14},    {"Left", 15}};
  for (const auto& button : kButtons) {
    if (equalsNoCase(name, button.name)) {
      return button.button;
    }
  }
  return -1;
}

// ---- recorded input

uint32_t recordedInputCount() { return static_cast<uint32_t>(recorded().size()); }
const PRecordedInput* recordedInputs() { return recorded().data(); }
uint32_t recordedInputPosition() { return g_playbackPosition; }
void clearRecordedInput() { freeRecorded(); }

PResult loadInputLog(const char* path) {
  std::vector<uint8_t> bytes;
  if (path == nullptr ||
      Platform::Os::readWholeFile(path, kLogLimit, &bytes, nullptr) != Platform::Os::ReadFileResult::Ok) {
    ttyPrintf(3, "Error opening : %s", path != nullptr ? path : "");
    return kResultNotFound;
  }
  // One record for every line that is no comment and has a ":".
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = begin;
    while (end < bytes.size() && bytes[end] != '\n') {
      ++end;
    }
    std::string line(reinterpret_cast<const char*>(bytes.data()) + begin, end - begin);
    begin = end + 1;
    if (line.empty() || line[0] == '#' || line.find(':') == std::string::npos) {
      continue;
    }
    lines.push_back(std::move(line));
  }
  std::vector<PRecordedInput>& table = recorded();
  const size_t first = table.size();
  table.resize(first + lines.size());
  PApplicationScript* script = runningScript();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    stripCr(line);
    PRecordedInput& record = table[first + i];
    std::memset(&record, 0, sizeof record);
    record.frame = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10));
    const size_t kindStart = line.find(':') + 1;
    size_t kindEnd = line.find(':', kindStart);
    if (kindEnd == std::string::npos) {
      kindEnd = line.size();
    }
    const std::string kind = line.substr(kindStart, kindEnd - kindStart);
    const char* rest = line.c_str() + (kindEnd < line.size() ? kindEnd : line.size());
    if (kind == "KB") {
      unsigned keyboard = 0;
      unsigned key = 0;
      unsigned state = 0;
      const int read = std::sscanf(rest, ":%u:%u:%u", &keyboard, &key, &state);
      if (read != 3 || keyboard >= 7 || key >= 96 || state > 255) {
        if (!g_warnedKeyboardIndex) {
          g_warnedKeyboardIndex = true;
          ttyPrintf(1, "Invalid keyboard index found for input stream (%d 0x%08x) (no more warnings).\n",
                    static_cast<int32_t>(keyboard), key);
        }
        continue;
      }
      PApplication* application = PApplication::getInstance();
      if (application == nullptr || !hasKeyboard(*application, keyboard)) {
        if (!g_warnedNoKeyboard) {
          g_warnedNoKeyboard = true;
          ttyPrintf(1, "No Keyboard found for input stream (no more warnings).\n");
        }
        continue;
      }
      record.kind = PRecordedInput::kRawKey;
      record.rawKey.keyboard = static_cast<uint8_t>(keyboard);
      record.rawKey.key = static_cast<uint8_t>(key);
      record.rawKey.state = static_cast<uint8_t>(state);
    } else if (kind == "IK") {
      record.kind = PRecordedInput::kAction;
      const char* name = rest[0] == ':' ? rest + 1 : rest;
      const char* nameEnd = std::strchr(name, ':');
      if (nameEnd == nullptr || nameEnd == name) {
        continue;
      }
      const size_t length = std::min<size_t>(static_cast<size_t>(nameEnd - name), 127);
      std::memcpy(record.action.name, name, length);
      record.action.name[length] = '\0';
      record.action.direction = nameEnd[1] == '+' ? 1 : 2;
      unsigned value = 0;
      if (nameEnd[1] != '\0') {
        std::sscanf(nameEnd + 2, ":%u", &value);
      }
      record.action.value = value & 0xFF;
    } else {
      const PApplicationScriptCommand* command = script != nullptr ? script->findCommand(kind.c_str()) : nullptr;
      if (command == nullptr) {
        if (!g_warnedUnknownIdentifier) {
          g_warnedUnknownIdentifier = true;
          ttyPrintf(1, "Unknown input identifier: <%s> (no more warnings).\n", kind.c_str());
        }
        continue;
      }
      record.kind = PRecordedInput::kCommand;
      record.command.name = command->name;
      const char* parameters = rest[0] == ':' ? rest + 1 : rest;
      std::strncpy(record.command.parameters, parameters, sizeof record.command.parameters - 1);
      ttyPrintf(0, "Found embedded script command: <%s> params: <%s> @ frame %d\n", kind.c_str(),
                record.command.parameters, static_cast<int32_t>(record.frame));
    }
  }
  return kResultOk;
}

uint32_t countInputLogFrames(const char* path) {
  std::vector<uint8_t> bytes;
  if (path == nullptr ||
      Platform::Os::readWholeFile(path, kLogLimit, &bytes, nullptr) != Platform::Os::ReadFileResult::Ok) {
    ttyPrintf(3, "Error opening : %s", path != nullptr ? path : "");
    return kResultNotFound;
  }
  bytes.push_back('\0');
  uint32_t last = 0;
  const char* line = reinterpret_cast<const char*>(bytes.data());
  const char* end = line + bytes.size() - 1;
  while (line < end) {
    unsigned value = 0;
    char colon = 0;
    if (std::sscanf(line, "%u%c", &value, &colon) == 2 && colon == ':') {
      last = value;
    }
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) {
      break;
    }
    line = next + 1;
  }
  return last;
}

bool applyRecordedInput(const PRecordedInput& record, uint32_t frame) {
  PApplication* application = PApplication::getInstance();
  switch (record.kind) {
    case PRecordedInput::kRawKey:
      ttyPrintf(0, "INPUT:%d:%s:%d:%d:%d @ frame=%d\n", static_cast<int32_t>(record.frame), "KB",
                record.rawKey.keyboard, record.rawKey.key, record.rawKey.state, static_cast<int32_t>(frame));
      return application != nullptr &&
             setKeyboardKey(*application, record.rawKey.keyboard, record.rawKey.key + 30u, record.rawKey.state);
    case PRecordedInput::kAction: {
      ttyPrintf(0, "INPUT:%d:%s:%s:%s:%d @ frame=%d\n", static_cast<int32_t>(record.frame), "IK",
                record.action.name, record.action.direction == 1 ? "+" : "-",
                static_cast<int32_t>(record.action.value), static_cast<int32_t>(frame));
      const bool set = application != nullptr &&
                       setActionKeys(*application, record.action.name, record.action.direction == 1,
                                     static_cast<uint8_t>(record.action.value));
      if (!set) {
        ttyPrintf(1, "Couldn't map input action (%s) to input device.\n", record.action.name);
      }
      return set;
    }
    case PRecordedInput::kCommand: {
      ttyPrintf(0, "INPUT:%d:%s:%s @ frame=%d\n", static_cast<int32_t>(record.frame), record.command.name,
                record.command.parameters, static_cast<int32_t>(frame));
      PApplicationScript* script = runningScript();
      if (script != nullptr) {
        if (const PApplicationScriptCommand* command = script->findCommand(record.command.name)) {
          command->function(application, record.command.parameters);
        }
      }
      return false;
    }
    default:
      if (!g_warnedUnknownRecord) {
        g_warnedUnknownRecord = true;
        ttyPrintf(1, "Unknown input identifier found (no more warnings).\n");
      }
      return false;
  }
}

PResult writeInputLogFrame() {
  PApplication* application = PApplication::getInstance();
  if (application == nullptr || application->m_inputLog == nullptr || !application->m_inputLog->isOpen()) {
    return kResultNotFound;
  }
  const int32_t frame = static_cast<int32_t>(application->m_frameCount);
  const PInputs::PInputMap* map = application->m_inputMapper.activeInputMap();
  char line[256];
  for (uint32_t slot = 0; slot < 7; ++slot) {
    const PInputDeviceKeyboard* keyboard = application->m_inputMapper.keyboard(slot);
    if (keyboard == nullptr) {
      continue;
    }
    for (uint32_t code = 30; code <= 125; ++code) {
      const uint8_t state = keyboard->rawState(code);
      if (state == keyboard->sampledState(code)) {
        continue;
      }
      bool wroteAction = false;
      if (map != nullptr) {
        const PArray<PInputs::PInputAction*>& actions = map->m_inputActions;
        for (uint32_t i = 0; i < actions.count(); ++i) {
          const PInputs::PInputAction* action = actions.data()[i];
          if (action == nullptr) {
            continue;
          }
          for (uint32_t j = 0; j < action->m_inputSources.count(); ++j) {
            const PInputs::PInputSource* source = action->m_inputSources.data()[j];
            if (!isKeySource(source)) {
              continue;
            }
            if (source->m_primaryChannel == static_cast<int32_t>(code)) {
              writeLogLine(*application, line,
                           std::snprintf(line, 255, "%d:%s:%s:+:%d\n", frame, "IK", action->name(), state));
              wroteAction = true;
            }
            if (source->m_secondaryChannel == static_cast<int32_t>(code)) {
              writeLogLine(*application, line,
                           std::snprintf(line, 255, "%d:%s:%s:-:%d\n", frame, "IK", action->name(), state));
              wroteAction = true;
            }
          }
        }
      }
      if (!wroteAction) {
        writeLogLine(*application, line,
                     std::snprintf(line, 255, "%d:%s:%d:%d:%d\n", frame, "KB", static_cast<int32_t>(slot),
                                   static_cast<int32_t>(code - 30), state));
      }
    }
  }
  return kResultOk;
}

} // namespace Radad::PFramework
