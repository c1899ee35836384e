#include "game/main/crash_hook.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/core/crash.h"
#include "platform/os/os.h"

namespace {

// Built once by prepareCrashReport, read by the filter: static storage, so the
// signal context needs neither the heap nor the crashing stack.
char g_baseName[kCrashPathSize];
char g_dumpPath[kCrashPathSize];
std::atomic<bool> g_prepared{false};

// 0: no report yet; 1: being written; 2: written.
std::atomic<uint32_t> g_reportState{0};
std::atomic<uint32_t> g_writerThread{0};
constexpr int32_t kWaitForReportMs = 10000;

// "%s%s" of a and b into out; false (out empty) when it does not fit.
bool join(char* out, size_t size, const char* a, const char* b) {
  const int written = std::snprintf(out, size, "%s%s", a, b);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void sleepOneMillisecond() {
  const timespec pause{0, 1000000};
  nanosleep(&pause, nullptr); // async-signal-safe
}

} // namespace

uint64_t gameCrashNameHash(const char* text) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    hash ^= *p;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

bool makeCrashFolderText(char* out, size_t size, const char* folder) {
  if (size == 0)
    return false;
  out[0] = '\0';
  if (folder == nullptr || folder[0] == '\0')
    return false;
  size_t length = 0;
  for (const char* p = folder; *p != '\0'; ++p) {
    if (length + 1 >= size) {
      out[0] = '\0';
      return false;
    }
    out[length++] = *p == '\\' ? '/' : *p;
  }
  if (out[length - 1] != '/') {
    if (length + 1 >= size) {
      out[0] = '\0';
      return false;
    }
    out[length++] = '/';
  }
  out[length] = '\0';
  return true;
}

bool makeCrashReportBaseName(char out[kCrashPathSize], const char* folder, const char* user) {
  out[0] = '\0';
  char folderText[kCrashFolderSize];
  if (!makeCrashFolderText(folderText, sizeof folderText, folder))
    return false;
  // A name longer than the 260-character buffer cannot be read: as no name.
  const bool withUser = user != nullptr && user[0] != '\0' && std::strlen(user) < kCrashUserSize;
  char key[kCrashKeySize];
  const int keyLength = withUser ? std::snprintf(key, sizeof key, "%s_%s", folderText, user)
                                 : std::snprintf(key, sizeof key, "%s", folderText);
  if (keyLength < 0 || static_cast<size_t>(keyLength) >= sizeof key)
    return false;
  const int written = std::snprintf(out, kCrashPathSize, "%s%llx", folderText,
                                    static_cast<unsigned long long>(gameCrashNameHash(key)));
  // The base name must leave room for the longest extension (".dmp", ".jpg").
  if (written < 0 || static_cast<size_t>(written) + 4 >= kCrashPathSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool prepareCrashReport(const char* folder, const char* user) {
  g_prepared.store(false);
  char base[kCrashPathSize];
  char dump[kCrashPathSize];
  if (!makeCrashReportBaseName(base, folder, user) || !join(dump, sizeof dump, base, ".dmp")) {
    g_baseName[0] = '\0';
    return false;
  }
  std::memcpy(g_baseName, base, sizeof base);
  std::memcpy(g_dumpPath, dump, sizeof dump);
  g_prepared.store(true);
  return true;
}

const char* crashReportBaseName() { return g_prepared.load() ? g_baseName : ""; }

bool installGameCrashHook() {
  const bool prepared = prepareCrashReport(Platform::Os::userDataFolder(), Platform::Os::userName());
  Radad::crashHook = &writeCrashReportOnce;
  return prepared;
}

int32_t writeGameCrashReport(const Platform::Crash::CrashInfo* info) {
  if (!g_prepared.load())
    return 0;
  // The picture of the last frame would be written here, before the dump.
  return Radad::writeCrashReport(info, g_dumpPath);
}

int32_t writeCrashReportOnce(const Platform::Crash::CrashInfo* info) {
  const uint32_t self = Platform::Os::currentThreadId();
  uint32_t expected = 0;
  if (g_reportState.compare_exchange_strong(expected, 1)) {
    g_writerThread.store(self);
    writeGameCrashReport(info);
    g_reportState.store(2);
    return 1;
  }
  // Another thread writes the report (a fault of the writer itself does not wait).
  if (g_writerThread.load() != self)
    for (int32_t waited = 0; waited < kWaitForReportMs && g_reportState.load() == 1; ++waited)
      sleepOneMillisecond();
  return 1;
}
