#include "system/platform_services/store_language.h"

#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kLanguageSize = 16;

std::mutex g_lock;
char g_configured[kLanguageSize] = "english";
char g_cached[kLanguageSize] = {};

struct LanguageRow {
  const char* name;
  int32_t index;
};
constexpr LanguageRow kLanguages[] = {
    {"japanese", 0}, {"english", 1}, {"french", 2},   {"spanish", 3},   {"german", 4},     {"italian", 5},
    {"russian", 8},  {"koreana", 9}, {"tchinese", 10}, {"schinese", 11}, {"brazilian", 17}, {"latam", 20},
};

} // namespace

const char* getStoreLanguage() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_cached[0] == '\0') {
    std::strncpy(g_cached, g_configured, kLanguageSize - 1);
    g_cached[kLanguageSize - 1] = '\0';
  }
  return g_cached[0] != '\0' ? g_cached : nullptr;
}

int32_t storeLanguageIndex(const char* name) {
  if (name == nullptr) {
    return 1;
  }
  for (const LanguageRow& row : kLanguages) {
    if (std::strcmp(name, row.name) == 0) {
      return row.index;
    }
  }
  return 1;
}

int32_t storeLanguageIndexCurrent() { return storeLanguageIndex(getStoreLanguage()); }

void storeSetConfiguredLanguage(const char* name) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::memset(g_configured, 0, sizeof g_configured);
  if (name != nullptr) {
    std::strncpy(g_configured, name, kLanguageSize - 1);
  }
}

void storeResetLanguageCache() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::memset(g_cached, 0, sizeof g_cached);
}

bool storeIsBetaBranch() {
  // GetCurrentBetaName has nothing to report without a store back end.
  static const bool beta = false;
  return beta;
}
