// Application scripts: a small text of commands ("Frames(3)", "KeyDown(a)",
// "RenderFrame(shot.bmp)", "Quit()") that drives the application instead of
// a person, and the recorded input that an input log plays back through the
// script's "Frames" steps. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad::PFramework {

class PApplication;

// A command of a script: takes the application and the text between the
// parentheses, answers a result (anything but 0 ends the script run).
using PApplicationScriptFunction = PResult (*)(PApplication* context, const char* parameters);

// One entry of a script's command table.
struct PApplicationScriptCommand {
  PApplicationScriptFunction function;
  char name[64];  // copied with a 64-character limit, not necessarily terminated
  uint64_t reserved;
};
static_assert(sizeof(PApplicationScriptCommand) == 80);

// The script text (owned), the read position and the end (one past the last
// character).
class PApplicationScriptBuffer {
public:
  PApplicationScriptBuffer() = default;
  // Copies the text; an allocation failure leaves the buffer empty.
  explicit PApplicationScriptBuffer(const char* text, uint64_t length);
  virtual ~PApplicationScriptBuffer();
  PApplicationScriptBuffer(const PApplicationScriptBuffer&) = delete;
  PApplicationScriptBuffer& operator=(const PApplicationScriptBuffer&) = delete;

  bool hasText() const { return m_length != 0; }

protected:
  uint64_t m_length = 0;
  char* m_text = nullptr;  // m_length characters and a terminating zero
  uint64_t m_position = 0;
  uint64_t m_end = 0;
};

class PApplicationScript : public PApplicationScriptBuffer {
public:
  PApplicationScript(const char* text, uint64_t length, PApplication* context);
  ~PApplicationScript() override;

  // Runs the next step: one frame while a "Frames(N)" count remains,
  // otherwise the next command. 17 when nothing is left or the text cannot
  // be read as a command; the command's result otherwise.
  PResult runNextCommand();
  // Appends a command; dropped when the table cannot grow.
  void addCommand(PApplicationScriptFunction function, const char* name);
  // The first command whose name equals name without regard to case; null for none.
  const PApplicationScriptCommand* findCommand(const char* name) const;

  uint32_t framesRemaining() const { return m_framesRemaining; }
  // Whether the last step ended the script because of a broken line or an
  // unknown command or argument, rather than by running out of text.
  bool endedOnError() const { return m_endedOnError; }
  void markError() { m_endedOnError = true; }

private:
  PApplicationScriptCommand* m_commands = nullptr;
  uint32_t m_commandCount = 0;
  uint32_t m_commandCapacity = 0;
  PApplication* m_context = nullptr;
  uint32_t m_framesRemaining = 0;
  bool m_endedOnError = false;
};

// The script the application runs: the framework's sixteen commands.
class PApplicationScriptProxy : public PApplicationScript {
public:
  PApplicationScriptProxy(const char* text, uint64_t length, PApplication* application);
};

// The engine key code of a key name ("Up", "F5", "PageDown", ...; any other
// name stands for its first character): 0 when it names no key.
uint32_t scriptKeyCode(const char* name);
// The gamepad button of a name ("Cross", "Start", ...); -1 for none.
int32_t scriptButtonIndex(const char* name);

// One record of recorded input (152 bytes).
struct PRecordedInput {
  enum Kind : uint32_t { kIgnored = 0, kRawKey = 1, kAction = 2, kCommand = 3 };
  uint32_t kind;
  uint32_t frame;
  union {
    struct {
      uint8_t keyboard;
      uint8_t key;  // key code - 30
      uint8_t state;
    } rawKey;
    struct {
      char name[128];
      uint32_t direction;  // 1 "+", 2 "-"
      uint32_t value;
    } action;
    struct {
      const char* name;  // in the running script's command table
      char parameters[136];
    } command;
  };
};
static_assert(sizeof(PRecordedInput) == 152);

// The process-wide recorded input table, filled by "InputSource" and played
// by "Frames".
uint32_t recordedInputCount();
const PRecordedInput* recordedInputs();
uint32_t recordedInputPosition();
void clearRecordedInput();

// Reads an input log into the recorded input table: 19 when it cannot be opened.
PResult loadInputLog(const char* path);
// The frame number of the log's last numbered line (0 for none); 19 when
// the file cannot be opened.
uint32_t countInputLogFrames(const char* path);
// Applies one record for the current frame; true when a device state changed.
bool applyRecordedInput(const PRecordedInput& record, uint32_t frame);
// The log lines of one frame's key changes; 19 when no log is open.
PResult writeInputLogFrame();

} // namespace Radad::PFramework
