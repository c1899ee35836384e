#include "system/ui/absolute_path.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_baseLock;
std::string g_baseOverride;
bool g_hasOverride = false;

bool executableFolder(char* out, std::size_t size) {
  const ssize_t n = ::readlink("/proc/self/exe", out, size - 1);
  if (n <= 0) {
    return false;
  }
  out[n] = '\0';
  char* slash = std::strrchr(out, '/');
  if (slash == nullptr) {
    return false;
  }
  slash[1] = '\0';
  return true;
}

} // namespace

bool makeAbsolutePath(char* out, const char* relative) {
  if (out == nullptr) {
    return false;
  }
  out[0] = '\0';
  if (relative == nullptr) {
    return false;
  }
  char folder[kAbsolutePathSize];
  {
    std::lock_guard<std::mutex> lock(g_baseLock);
    if (g_hasOverride) {
      if (g_baseOverride.size() >= sizeof folder) {
        return false;
      }
      std::memcpy(folder, g_baseOverride.c_str(), g_baseOverride.size() + 1);
    } else if (!executableFolder(folder, sizeof folder)) {
      return false;
    }
  }
  const int written = std::snprintf(out, kAbsolutePathSize, "%s%s", folder, relative);
  if (written < 0 || written >= kAbsolutePathSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void setAbsolutePathBase(const char* folder) {
  std::lock_guard<std::mutex> lock(g_baseLock);
  g_hasOverride = folder != nullptr;
  g_baseOverride = folder != nullptr ? folder : "";
}
