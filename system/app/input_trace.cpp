#include "system/app/input_trace.h"

#include <cstdlib>
#include <sstream>

namespace {

// A trace expands to at most this many frames (about 28 minutes at 60 frames a
// second), so a few repeat tokens cannot ask for gigabytes.
constexpr std::size_t kMaxFrames = 100000;

bool parseNumber(const std::string& text, int32_t base, int64_t minimum, int64_t maximum, int64_t* out) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const int64_t value = std::strtoll(text.c_str(), &end, base);
  if (*end != '\0' || value < minimum || value > maximum) {
    return false;
  }
  *out = value;
  return true;
}

std::vector<std::string> split(const std::string& token, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(token);
  while (std::getline(in, part, separator)) {
    parts.push_back(part);
  }
  return parts;
}

bool parseToken(const std::string& token, Platform::Input::FrameRecord* frame, int32_t* repeat) {
  int64_t value = 0;
  if (token[0] == '*') {
    if (!parseNumber(token.substr(1), 10, 1, 100000, &value)) {
      return false;
    }
    *repeat = static_cast<int32_t>(value);
    return true;
  }
  const std::vector<std::string> parts = split(token, ':');
  if (parts.empty()) {
    return false;
  }
  if (parts[0] == "key" && parts.size() == 2) {
    if (!parseNumber(parts[1], 16, 1, 255, &value)) {
      return false;
    }
    frame->keyboard.keys[value] = 1;
    return true;
  }
  if (parts[0] == "pad" && (parts.size() == 2 || parts.size() == 8)) {
    Platform::Input::PadSnapshot& pad = frame->pads[0];
    pad.connected = true;
    if (!parseNumber(parts[1], 16, 0, 0x1FFFF, &value)) {
      return false;
    }
    pad.buttons = static_cast<uint32_t>(value);
    if (parts.size() == 8) {
      uint8_t* bytes[6] = {&pad.leftX, &pad.leftY, &pad.rightX, &pad.rightY, &pad.leftTrigger, &pad.rightTrigger};
      for (int32_t i = 0; i < 6; ++i) {
        if (!parseNumber(parts[static_cast<std::size_t>(i) + 2], 10, 0, 255, &value)) {
          return false;
        }
        *bytes[i] = static_cast<uint8_t>(value);
      }
    }
    return true;
  }
  if (parts[0] == "mouse" && (parts.size() == 4 || parts.size() == 5)) {
    int64_t buttons = 0, x = 0, y = 0, wheel = 0;
    if (!parseNumber(parts[1], 16, 0, 0xFF, &buttons) || !parseNumber(parts[2], 10, -100000, 100000, &x) ||
        !parseNumber(parts[3], 10, -100000, 100000, &y) ||
        (parts.size() == 5 && !parseNumber(parts[4], 10, -1000, 1000, &wheel))) {
      return false;
    }
    frame->mouse.buttons = static_cast<uint8_t>(buttons);
    frame->mouse.x = static_cast<int32_t>(x);
    frame->mouse.y = static_cast<int32_t>(y);
    frame->mouse.wheel = static_cast<float>(wheel);
    return true;
  }
  return false;
}

} // namespace

bool sysParseInputTrace(const std::string& text, std::vector<Platform::Input::FrameRecord>* frames, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int32_t lineNumber = 0;
  Platform::Input::MouseSnapshot lastMouse;
  const std::size_t first = frames->size();
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::size_t comment = line.find('#');
    if (comment != std::string::npos) {
      line.erase(comment);
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    Platform::Input::FrameRecord frame;
    frame.mouse.x = lastMouse.x;
    frame.mouse.y = lastMouse.y;
    int32_t repeat = 1;
    std::istringstream tokens(line);
    std::string token;
    bool any = false;
    while (tokens >> token) {
      any = true;
      if (!parseToken(token, &frame, &repeat)) {
        if (error != nullptr) {
          *error = "line " + std::to_string(lineNumber) + ": bad token \"" + token + "\"";
        }
        return false;
      }
    }
    // A line that held only a comment is no frame; an empty line is an idle one.
    if (!any && comment != std::string::npos) {
      continue;
    }
    if (frames->size() - first + static_cast<std::size_t>(repeat) > kMaxFrames) {
      if (error != nullptr) {
        *error = "line " + std::to_string(lineNumber) + ": more than " + std::to_string(kMaxFrames) + " frames";
      }
      return false;
    }
    lastMouse = frame.mouse;
    for (int32_t i = 0; i < repeat; ++i) {
      frames->push_back(frame);
    }
  }
  return true;
}

