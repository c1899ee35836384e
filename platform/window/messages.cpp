#include "platform/window/messages.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace Platform::Window {

namespace {

struct ClassRecord {
  std::string name;
  WindowProc proc;
};

struct WindowRecord {
  WindowHandle handle = 0;
  WindowProc proc = nullptr; // null for a host window
  void* userData = nullptr;
  WindowHandle parent = 0;
  uint32_t style = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool shown = false;
};

// Everything but the queue belongs to the main thread; the queue is shared.
struct State {
  std::vector<ClassRecord> classes;
  std::vector<WindowRecord> windows;
  std::vector<std::string> registered;
  WindowHandle nextHandle = 0x100;
  bool deviceNotificationWorks = true;
  uint32_t translations = 0;
  std::vector<SentMessage> hostLog;

  std::mutex queueLock;
  std::deque<Message> queue;
};

State& state() {
  static State s;
  return s;
}

WindowRecord* findWindow(WindowHandle handle) {
  for (WindowRecord& w : state().windows) {
    if (w.handle == handle) {
      return &w;
    }
  }
  return nullptr;
}

void logHostMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  std::vector<SentMessage>& log = state().hostLog;
  if (log.size() >= 16) {
    log.erase(log.begin());
  }
  log.push_back(SentMessage{window, message, wParam, lParam});
}

int64_t callProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  WindowRecord* record = findWindow(window);
  if (record == nullptr) {
    return 0;
  }
  if (record->proc == nullptr) {
    logHostMessage(window, message, wParam, lParam);
    return 0;
  }
  // The procedure may create or destroy windows: call through a copy.
  const WindowProc proc = record->proc;
  return proc(window, message, wParam, lParam);
}

// The newest of our own windows: where a signal's close goes.
WindowHandle newestOwnWindow() {
  const std::vector<WindowRecord>& windows = state().windows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (it->proc != nullptr) {
      return it->handle;
    }
  }
  return 0;
}

} // namespace

bool registerClass(const char* name, WindowProc proc) {
  for (const ClassRecord& c : state().classes) {
    if (c.name == name) {
      return false;
    }
  }
  state().classes.push_back(ClassRecord{name, proc});
  return true;
}

WindowHandle createWindow(const char* className, const char*, uint32_t style, uint32_t width, uint32_t height,
                          WindowHandle parent, void* createParam) {
  WindowProc proc = nullptr;
  for (const ClassRecord& c : state().classes) {
    if (c.name == className) {
      proc = c.proc;
    }
  }
  if (proc == nullptr) {
    return 0;
  }
  WindowRecord record;
  record.handle = state().nextHandle++;
  record.proc = proc;
  record.parent = parent;
  record.style = style;
  record.width = static_cast<int32_t>(width);
  record.height = static_cast<int32_t>(height);
  state().windows.push_back(record);
  proc(record.handle, WM_CREATE, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(createParam)));
  return record.handle;
}

bool destroyWindow(WindowHandle window) {
  if (findWindow(window) == nullptr) {
    return false;
  }
  callProc(window, WM_DESTROY, 0, 0);
  std::vector<WindowRecord>& windows = state().windows;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->handle == window) {
      windows.erase(it);
      break;
    }
  }
  return true;
}

bool windowExists(WindowHandle window) { return findWindow(window) != nullptr; }

void setUserData(WindowHandle window, void* data) {
  if (WindowRecord* record = findWindow(window)) {
    record->userData = data;
  }
}

void* userData(WindowHandle window) {
  WindowRecord* record = findWindow(window);
  return record != nullptr ? record->userData : nullptr;
}

bool clientRect(WindowHandle window, int32_t* width, int32_t* height) {
  WindowRecord* record = findWindow(window);
  if (record == nullptr) {
    return false;
  }
  *width = record->width;
  *height = record->height;
  return true;
}

bool setParent(WindowHandle window, WindowHandle parent) {
  WindowRecord* record = findWindow(window);
  if (record == nullptr) {
    return false;
  }
  record->parent = parent;
  return true;
}

WindowHandle parentOf(WindowHandle window) {
  WindowRecord* record = findWindow(window);
  return record != nullptr ? record->parent : 0;
}

void showWindow(WindowHandle window) {
  if (WindowRecord* record = findWindow(window)) {
    record->shown = true;
  }
}

bool windowShown(WindowHandle window) {
  WindowRecord* record = findWindow(window);
  return record != nullptr && record->shown;
}

uint32_t windowStyle(WindowHandle window) {
  WindowRecord* record = findWindow(window);
  return record != nullptr ? record->style : 0;
}

bool registerDeviceNotification(WindowHandle window) {
  return findWindow(window) != nullptr && state().deviceNotificationWorks;
}

uint32_t registerWindowMessage(const char* name) {
  std::vector<std::string>& names = state().registered;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      return kFirstRegisteredMessage + static_cast<uint32_t>(i);
    }
  }
  names.emplace_back(name);
  return kFirstRegisteredMessage + static_cast<uint32_t>(names.size() - 1);
}

bool postMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.queueLock);
  s.queue.push_back(Message{window, message, wParam, lParam});
  return true;
}

void postQuitMessage(int32_t exitCode) { postMessage(0, WM_QUIT, static_cast<uint64_t>(exitCode), 0); }

bool peekMessage(Message* out, bool remove) {
  State& s = state();
  if (takeCloseSignal()) {
    const WindowHandle target = newestOwnWindow();
    postMessage(target, WM_CLOSE, 0, 0);
    postMessage(target, WM_NULL, 0, 0);
  }
  std::lock_guard<std::mutex> lock(s.queueLock);
  if (s.queue.empty()) {
    return false;
  }
  *out = s.queue.front();
  if (remove) {
    s.queue.pop_front();
  }
  return true;
}

void translateMessage(const Message&) { ++state().translations; }

int64_t dispatchMessage(const Message& message) {
  if (message.window == 0) {
    return 0;
  }
  return callProc(message.window, message.message, message.wParam, message.lParam);
}

int64_t sendMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  return callProc(window, message, wParam, lParam);
}

int64_t defWindowProc(WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }

void resetMessages() {
  State& s = state();
  s.classes.clear();
  s.windows.clear();
  s.registered.clear();
  s.hostLog.clear();
  s.deviceNotificationWorks = true;
  s.translations = 0;
  std::lock_guard<std::mutex> lock(s.queueLock);
  s.queue.clear();
}

WindowHandle addHostWindow(int32_t width, int32_t height) {
  WindowRecord record;
  record.handle = state().nextHandle++;
  record.width = width;
  record.height = height;
  state().windows.push_back(record);
  return record.handle;
}

int32_t hostMessages(SentMessage* out, int32_t capacity) {
  const std::vector<SentMessage>& log = state().hostLog;
  int32_t count = 0;
  for (const SentMessage& m : log) {
    if (count == capacity) {
      break;
    }
    out[count++] = m;
  }
  return count;
}

void setDeviceNotificationWorks(bool works) { state().deviceNotificationWorks = works; }
uint32_t translateCount() { return state().translations; }

int32_t queuedCount() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.queueLock);
  return static_cast<int32_t>(s.queue.size());
}

} // namespace Platform::Window
