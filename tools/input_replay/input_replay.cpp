#include "tools/input_replay/input_replay.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "engine/framework/input_device.h"
#include "platform/os/whole_file.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "system/app/app_main_base.h"
#include "system/app/input_trace.h"
#include "system/input/input_action.h"
#include "system/input/input_device.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"
#include "system/proc/dev_test_procs.h"

namespace InputReplay {

namespace {

// The largest input-action file read (its tables count rows in 16 bits).
constexpr uint64_t kActionFileLimit = 16u << 20;

// Loads the mapping and sets its stack; false when the file or a set is refused.
bool setUpMapping(CSysInputAction* mapping, const ActionSetup& setup) {
  if (!mapping->loadActionTable(setup.file.data(), static_cast<int64_t>(setup.file.size())) || setup.sets.empty())
    return false;
  if (!mapping->setActionSet(setup.sets[0]))
    return false;
  for (std::size_t i = 1; i < setup.sets.size(); ++i)
    if (!mapping->pushActionSet(setup.sets[i]))
      return false;
  return true;
}

// Reads an "!actions <file> <set>..." line; the file is relative to the trace's folder.
bool parseDirective(const std::string& line, const std::string& folder, ActionSetup* setup, std::string* error) {
  std::istringstream tokens(line);
  std::string word, name;
  tokens >> word >> name;
  if (word != "!actions" || name.empty()) {
    *error = "bad directive \"" + line + "\"";
    return false;
  }
  std::string set;
  while (tokens >> set) {
    char* end = nullptr;
    const int64_t value = std::strtoll(set.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 255) {
      *error = "bad action set \"" + set + "\"";
      return false;
    }
    setup->sets.push_back(static_cast<int32_t>(value));
  }
  if (setup->sets.empty() || setup->sets.size() > 8) {
    *error = "an action directive needs 1 to 8 sets";
    return false;
  }
  const std::string path = name[0] == '/' ? name : folder + name;
  if (Platform::Os::readWholeFile(path.c_str(), kActionFileLimit, &setup->file, error) != Platform::Os::ReadFileResult::Ok)
    return false;
  CSysInputAction check;
  if (!setUpMapping(&check, *setup)) {
    *error = path + ": not an input-action file with the sets asked for";
    return false;
  }
  return true;
}

} // namespace

bool loadTrace(const std::string& path, std::vector<Platform::Input::FrameRecord>* frames,
               std::optional<ActionSetup>* actions, std::string* error) {
  std::vector<uint8_t> bytes;
  if (Platform::Os::readWholeFile(path.c_str(), kInputTraceFileLimit, &bytes, error) != Platform::Os::ReadFileResult::Ok)
    return false;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  actions->reset();
  // Directive lines become comment lines, so the parser's line numbers still hold.
  std::istringstream in(text);
  std::string line, rest;
  int32_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty() && line[0] == '!') {
      if (actions->has_value()) {
        *error = "line " + std::to_string(lineNumber) + ": a second action directive";
        return false;
      }
      ActionSetup setup;
      std::string message;
      if (!parseDirective(line, folder, &setup, &message)) {
        *error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
      }
      *actions = std::move(setup);
      line = "#";
    }
    rest += line;
    rest += '\n';
  }
  return sysParseInputTrace(rest, frames, error);
}

std::string replay(const std::vector<Platform::Input::FrameRecord>& frames, float frameTime,
                   const ActionSetup* actions) {
  Platform::Input::RecordedInput recorded;
  for (const Platform::Input::FrameRecord& frame : frames) {
    recorded.append(frame);
  }
  Platform::Input::ScopedInput inputScope(&recorded);
  Platform::Window::HeadlessWindow window;
  window.setClientSize(1920, 1080);
  Platform::Window::ScopedWindow windowScope(&window);
  Platform::Window::resetVirtualKeyState();
  Platform::Window::setNumLockOn(true);
  Platform::Window::setForegroundWindow(true);
  appGameInactive = false;
  appFrame.frameScale = frameTime * 60.0f;
  appFrame.frameTime = frameTime;

  // The engine's platform mouse and keyboard the modules read, unless a
  // running application made them already.
  const bool ownDevices = Radad::PFramework::findDevice(Radad::PFramework::kDeviceKeyboard, 0) == nullptr &&
                          Radad::PFramework::findDevice(Radad::PFramework::kDeviceMouse, 0) == nullptr;
  if (ownDevices) {
    Radad::PFramework::createDevices();
  }

  // The modules without their threads: the replay polls and updates by hand.
  CSysPad* pad = sysCreatePad();
  pad->stop();
  CSysKeyboard* keyboard = sysCreateKeyboard();
  keyboard->stop();
  CSysMouse* mouse = CSysMouse::getInstance();
  CSysInputDevice* device = sysCreateInputDevice();
  device->stop();
  sysSetKeyboardReadable(true);
  CSysInputAction mapping;
  const bool mapped = actions != nullptr && setUpMapping(&mapping, *actions);

  std::string out;
  char line[512];
  for (std::size_t index = 0; index < frames.size(); ++index) {
    if (index > 0) {
      recorded.advance();
    }
    keyboard->pollOnce();
    keyboard->update(frameTime);
    CSysMouseSample sample;
    if (mouse->capture(&sample)) {
      mouse->pushSample(sample);
    }
    mouse->update();
    mouse->publish();
    mouse->updateClicks();
    pad->capture();
    pad->process(frameTime);
    device->update();
    if (mapped)
      mapping.update();

    std::snprintf(line, sizeof line, "frame %zu\n", index);
    out += line;
    sysFormatPadState(line, sizeof line, pad->published());
    out += line;
    sysFormatKeyboardState(line, sizeof line, keyboard->published());
    out += line;
    sysFormatMouseState(line, sizeof line, *mouse);
    out += line;
    sysFormatInputDevice(line, sizeof line, device->getCurrentDevice(), device->getPreviousDevice());
    out += line;
    if (mapped) {
      std::snprintf(line, sizeof line, "act top %d ", mapping.getTopActionSet());
      out += line;
      for (int32_t a = 0; a < mapping.getActionCount(); ++a)
        out += mapping.isActionAvailable(a) ? static_cast<char>('0' + mapping.getActionState(a)) : '.';
      out += '\n';
    }
  }

  sysDestroyInputDevice();
  CSysMouse::destroyInstance();
  sysDestroyKeyboard();
  sysDestroyPad();
  if (ownDevices) {
    Radad::PFramework::destroyDevices();
  }
  return out;
}

} // namespace InputReplay
