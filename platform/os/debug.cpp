// Debugger output: stderr, or a sink a test installs.
#include "platform/os/os_internal.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace Platform::Os {
namespace {

// Recursive, so that a sink may itself write debug output. Calls are serialised,
// and a sink is not removed while a call into it is running.
constinit std::recursive_mutex g_sinkLock;
constinit DebugSink g_sink = nullptr;
constinit void* g_sinkUser = nullptr;

void writeAll(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(2, text, length);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

} // namespace

void debugOutput(const char* text) {
  if (text == nullptr)
    return;
  std::lock_guard<std::recursive_mutex> guard(g_sinkLock);
  if (g_sink != nullptr)
    g_sink(text, g_sinkUser);
  else
    writeAll(text, std::strlen(text));
}

ScopedDebugSink::ScopedDebugSink(DebugSink sink, void* user) {
  std::lock_guard<std::recursive_mutex> guard(g_sinkLock);
  m_previousSink = g_sink;
  m_previousUser = g_sinkUser;
  g_sink = sink;
  g_sinkUser = user;
}

ScopedDebugSink::~ScopedDebugSink() {
  std::lock_guard<std::recursive_mutex> guard(g_sinkLock);
  g_sink = m_previousSink;
  g_sinkUser = m_previousUser;
}

} // namespace Platform::Os
