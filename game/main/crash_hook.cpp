#include "game/main/crash_hook.h"

#include <atomic>
#include <cstdio>

#include "engine/core/crash.h"
#include "platform/os/os.h"

namespace {

constexpr size_t kPathSize = 4352;

std::atomic<bool> g_reported{false};
// Static, not on the crashing stack; used once per process.
char g_joined[kPathSize];
char g_basePath[kPathSize];
char g_reportPath[kPathSize];

} // namespace

uint64_t gameCrashNameHash(const char* text) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    hash ^= *p;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool gameCrashBasePath(char* out, size_t size, const char* folder, const char* user) {
  const int joined = user ? std::snprintf(g_joined, sizeof(g_joined), "%s_%s", folder, user)
                          : std::snprintf(g_joined, sizeof(g_joined), "%s", folder);
  if (joined < 0 || static_cast<size_t>(joined) >= sizeof(g_joined))
    return false;
  const int written = std::snprintf(out, size, "%s/%llx", folder,
                                    static_cast<unsigned long long>(gameCrashNameHash(g_joined)));
  return written >= 0 && static_cast<size_t>(written) < size;
}

int32_t gameCrashHook(const Platform::Crash::CrashInfo* info) {
  bool expected = false;
  if (!g_reported.compare_exchange_strong(expected, true))
    return 1;
  // No screenshot: there is no renderer to read the back buffer from yet.
  if (gameCrashBasePath(g_basePath, sizeof(g_basePath), Platform::Os::userDataFolder(), Platform::Os::userName())) {
    const int written = std::snprintf(g_reportPath, sizeof(g_reportPath), "%s.dmp", g_basePath);
    if (written >= 0 && static_cast<size_t>(written) < sizeof(g_reportPath))
      Radad::writeCrashReport(info, g_reportPath);
  }
  return 1;
}
