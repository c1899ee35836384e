#include "system/app/startup_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/thread/sys_mutex.h"

namespace {

constexpr int32_t kLineCapacity = 1024;
// Conversion room of the 8-bit setters: long enough that an over-long path
// reaches the setter, which then chooses the default.
constexpr int32_t kConversionCapacity = 1024;

sysBootParams g_bootParams;
char16_t g_packageDirectory[kDirectoryCapacity] = {};
char16_t g_userDataDirectory[kDirectoryCapacity] = {};
char g_packagePaths[kPackagePathSlots][kPackagePathCapacity] = {};
char g_pathPrefix[kPackagePathCapacity] = {};
sysMutex g_fileMappingMutex;

// ---------------------------------------------------------------- text conversion

// Strict UTF-8 to UTF-16 (pairs above U+FFFF). False for malformed text or
// when the result with its terminator needs more than capacity units.
bool utf8ToWide(const char* text, char16_t* out, int32_t capacity) {
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  int32_t at = 0;
  while (*s != 0) {
    uint32_t code;
    int32_t extra;
    if (*s < 0x80) {
      code = *s;
      extra = 0;
    } else if ((*s & 0xE0) == 0xC0) {
      code = *s & 0x1Fu;
      extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
      code = *s & 0x0Fu;
      extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
      code = *s & 0x07u;
      extra = 3;
    } else {
      return false;
    }
    ++s;
    for (int32_t i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (*s & 0x3Fu);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    const int32_t units = code >= 0x10000 ? 2 : 1;
    if (at + units >= capacity)
      return false;
    if (units == 2) {
      code -= 0x10000;
      out[at++] = static_cast<char16_t>(0xD800 + (code >> 10));
      out[at++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out[at++] = static_cast<char16_t>(code);
    }
  }
  out[at] = 0;
  return true;
}

// UTF-16 to UTF-8 with every backslash turned into a slash; a lone surrogate
// becomes U+FFFD.
std::string wideToUtf8Slashes(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; *p != 0; ++p) {
    uint32_t code = *p;
    if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code == '\\')
      code = '/';
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

int32_t wideLength(const char16_t* text) {
  int32_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

bool endsWithSeparator(const char16_t* text, int32_t length) {
  return length > 0 && (text[length - 1] == u'/' || text[length - 1] == u'\\');
}

// Copies a path with its trailing separator into a directory; false (directory
// untouched) when the result would not fit.
bool takeDirectory(char16_t* directory, const char16_t* path) {
  int32_t length = wideLength(path);
  const bool needsSeparator = !endsWithSeparator(path, length);
  if (length + (needsSeparator ? 1 : 0) >= kDirectoryCapacity)
    return false;
  std::memcpy(directory, path, static_cast<std::size_t>(length) * sizeof(char16_t));
  if (needsSeparator)
    directory[length++] = u'/';
  directory[length] = 0;
  return true;
}

// Copies an 8-bit directory with the text appended, converted; false when it
// does not convert or fit.
bool takeDirectoryA(char16_t* directory, const std::string& path) {
  char16_t wide[kDirectoryCapacity];
  return utf8ToWide(path.c_str(), wide, kDirectoryCapacity) && takeDirectory(directory, wide);
}

// The running program's file name without folder and extension.
std::string programName() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return "program";
  path[length] = '\0';
  std::string name = path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
    name.erase(0, slash + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
    name.erase(dot);
  return name;
}

bool makeFolderChain(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/')
      continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
      return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---------------------------------------------------------------- line files

// Calls handle(line) for every line that is not a comment. The line feed and a
// carriage return before it are removed. A line longer than the buffer is
// dropped whole: a cut value would name another file.
template <class Handler>
void forEachLine(std::FILE* file, Handler handle) {
  char line[kLineCapacity];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
      line[--length] = '\0';
    } else {
      const int next = std::fgetc(file);
      if (next != '\n' && next != EOF) {
        int c = next;
        while (c != '\n' && c != EOF)
          c = std::fgetc(file);
        continue;
      }
    }
    if (length > 0 && line[length - 1] == '\r')
      line[--length] = '\0';
    if (line[0] == '/' && line[1] == '/')
      continue;
    handle(line);
  }
}

// The value after key when line begins with it, else null.
const char* valueAfter(const char* line, const char* key) {
  const std::size_t length = std::strlen(key);
  return std::strncmp(line, key, length) == 0 ? line + length : nullptr;
}

// atoi of the value, saturating instead of overflowing.
int32_t toInt(const char* value) {
  errno = 0;
  const long long parsed = std::strtoll(value, nullptr, 10);
  if (parsed > INT32_MAX)
    return INT32_MAX;
  if (parsed < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(parsed);
}

struct CodeValue {
  const char* code;
  int32_t value;
};
constexpr CodeValue kLanguageCodes[] = {{"usa", 1}, {"cht", 10}, {"kor", 9},  {"brp", 17}, {"fra", 2}, {"nsp", 20},
                                        {"ita", 5}, {"ger", 4},  {"esp", 3},  {"jpn", 0},  {"rus", 8}, {"chs", 11}};
constexpr CodeValue kMountTypes[] = {{"non", kMountTypeNone}, {"dir", kMountTypeDirectory}, {"arc", kMountTypeArchive}};

template <std::size_t N>
void matchCode(const char* value, const CodeValue (&table)[N], int32_t* out) {
  for (const CodeValue& entry : table) {
    if (std::strncmp(value, entry.code, std::strlen(entry.code)) == 0) {
      *out = entry.value;
      return;
    }
  }
}

void parseBootLine(const char* line) {
  if (const char* value = valueAfter(line, "LANGUAGE=")) {
    matchCode(value, kLanguageCodes, &g_bootParams.language);
  } else if (const char* value = valueAfter(line, "SCREEN_WIDTH=")) {
    g_bootParams.screenWidth = toInt(value);
  } else if (const char* value = valueAfter(line, "SCREEN_HEIGHT=")) {
    g_bootParams.screenHeight = toInt(value);
  } else if (const char* value = valueAfter(line, "MOUNT_TYPE=")) {
    matchCode(value, kMountTypes, &g_bootParams.archiveMountType);
  } else if (valueAfter(line, "NO_CHECK_GRAPHIC_SETTING") != nullptr) {
    g_bootParams.skipGraphicsSettings = true;
  }
  // "ENABLE_CLIP_CURSOR=" is known and has no effect; other lines are ignored.
}

void parseConfigLine(const char* line) {
  if (valueAfter(line, "version=") != nullptr)
    return;
  if (const char* value = valueAfter(line, "app0=")) {
    setPackageDirectoryA(value);
    return;
  }
  if (const char* value = valueAfter(line, "savedataRoot=")) {
    if (setUserDataDirectoryA(value) != 0)
      setUserDataDirectory(nullptr);
    return;
  }
  char key[] = "overlay0src=";
  for (int32_t slot = 0; slot < kPackagePathSlots; ++slot) {
    key[7] = static_cast<char>('1' + slot);
    if (const char* value = valueAfter(line, key)) {
      setPackagePath(value, slot);
      return;
    }
  }
  if (const char* value = valueAfter(line, "overlayDebug="))
    setPathPrefix(value);
}

void parseBootParams(std::FILE* file) { forEachLine(file, parseBootLine); }
void parsePathConfig(std::FILE* file) { forEachLine(file, parseConfigLine); }

// Opens a start-up file of the current directory (reserve: the room the name
// needs, as the boot step reckons it) and runs the parser over it.
bool readStartupFile(const char* name, uint32_t reserve, void (*parse)(std::FILE*)) {
  char directory[kStartupPathCapacity] = {};
  if (getcwd(directory, sizeof directory - 1) == nullptr)
    return false;
  char path[kStartupPathCapacity];
  if (!sysBuildStartupPath(directory, name, reserve, path))
    return false;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr)
    return false;
  parse(file);
  std::fclose(file);
  return true;
}

// The 8-bit directory setters: null chooses the default, text that does not
// convert changes nothing.
int32_t setDirectoryA(const char* path, void (*set)(const char16_t*)) {
  if (path == nullptr) {
    set(nullptr);
    return 0;
  }
  char16_t wide[kConversionCapacity];
  if (!utf8ToWide(path, wide, kConversionCapacity))
    return kPathConversionFailed;
  set(wide);
  return 0;
}

// Copies a path of fewer than kPackagePathCapacity characters into a zeroed
// slot (null empties it); false, slot kept, for a longer one.
bool takePackagePath(char* slot, const char* path) {
  if (path != nullptr && std::strlen(path) >= kPackagePathCapacity)
    return false;
  std::memset(slot, 0, kPackagePathCapacity);
  if (path != nullptr)
    std::strcpy(slot, path);
  return true;
}

int32_t copyOut(const std::string& text, char* destination, int32_t capacity) {
  const int32_t needed = static_cast<int32_t>(text.size()) + 1;
  if (destination != nullptr) {
    if (capacity < needed)
      return 0;
    std::memcpy(destination, text.c_str(), static_cast<std::size_t>(needed));
  }
  return needed;
}

} // namespace

bool sysBuildStartupPath(const char* directory, const char* name, uint32_t reserve, char* out) {
  const std::size_t length = directory != nullptr ? std::strlen(directory) : 0;
  if (length == 0 || length + reserve >= kStartupPathCapacity)
    return false;
  std::memcpy(out, directory, length);
  std::size_t at = length;
  // Either separator ends the directory; ours is added otherwise.
  if (directory[length - 1] != '\\' && directory[length - 1] != '/')
    out[at++] = '/';
  const std::size_t nameLength = std::strlen(name);
  if (at + nameLength + 1 > kStartupPathCapacity)
    return false;
  std::memcpy(out + at, name, nameLength + 1);
  return true;
}

// ---------------------------------------------------------------- boot parameters

const sysBootParams& sysGetBootParams() { return g_bootParams; }

void resetBootParams() { g_bootParams = sysBootParams{}; }

bool readBootParams() {
  resetBootParams();
  return readBootParamsKeep();
}

bool readBootParamsKeep() { return readStartupFile("boot_param.txt", 16, parseBootParams); }

int32_t getBootLanguage() { return g_bootParams.language; }
int32_t getBootScreenWidth() { return g_bootParams.screenWidth; }
int32_t getBootScreenHeight() { return g_bootParams.screenHeight; }

void getBootWindowSize(int32_t* width, int32_t* height) {
  if (width != nullptr)
    *width = g_bootParams.screenWidth < 1 ? 1 : g_bootParams.screenWidth;
  if (height != nullptr)
    *height = g_bootParams.screenHeight < 1 ? 1 : g_bootParams.screenHeight;
}

int32_t getBootMountType() { return g_bootParams.archiveMountType; }
bool getBootSkipGraphicsSettings() { return g_bootParams.skipGraphicsSettings; }

// ---------------------------------------------------------------- directories

void setPackageDirectory(const char16_t* path) {
  if (path != nullptr && takeDirectory(g_packageDirectory, path))
    return;
  char directory[kDirectoryCapacity] = {};
  if (getcwd(directory, sizeof directory) != nullptr && directory[0] != '\0') {
    std::string base = directory;
    if (base.back() != '/')
      base += '/';
    if (takeDirectoryA(g_packageDirectory, base + "./"))
      return;
  }
  takeDirectory(g_packageDirectory, u"./pkg/");
}

void setUserDataDirectory(const char16_t* path) {
  if (path != nullptr && takeDirectory(g_userDataDirectory, path))
    return;
  g_userDataDirectory[0] = 0;
  std::string base;
  // A relative $XDG_DATA_HOME is invalid and ignored.
  if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/') {
    base = dataHome;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    return;
  }
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  const std::string folder = base + "/" + programName() + "/userdata/";
  char16_t wide[kDirectoryCapacity];
  if (!utf8ToWide(folder.c_str(), wide, kDirectoryCapacity))
    return;
  makeFolderChain(folder.substr(0, folder.size() - 1));
  takeDirectory(g_userDataDirectory, wide);
}

int32_t setPackageDirectoryA(const char* path) { return setDirectoryA(path, setPackageDirectory); }

int32_t setUserDataDirectoryA(const char* path) { return setDirectoryA(path, setUserDataDirectory); }

const char16_t* getPackageDirectory() { return g_packageDirectory; }
const char16_t* getUserDataDirectory() { return g_userDataDirectory; }

int32_t getPackageDirectoryA(char* destination, int32_t capacity) {
  return copyOut(wideToUtf8Slashes(g_packageDirectory), destination, capacity);
}

int32_t getUserDataDirectoryA(char* destination, int32_t capacity) {
  return copyOut(wideToUtf8Slashes(g_userDataDirectory), destination, capacity);
}

// ---------------------------------------------------------------- path slots

bool setPackagePath(const char* path, int32_t slot) {
  return slot >= 0 && slot < kPackagePathSlots && takePackagePath(g_packagePaths[slot], path);
}

const char* getPackagePath(int32_t slot) {
  return slot >= 0 && slot < kPackagePathSlots ? g_packagePaths[slot] : "";
}

bool setPathPrefix(const char* path) { return takePackagePath(g_pathPrefix, path); }

const char* getPathPrefix() { return g_pathPrefix; }

void clearPackagePaths() {
  std::memset(g_packagePaths, 0, sizeof g_packagePaths);
  std::memset(g_pathPrefix, 0, sizeof g_pathPrefix);
}

void resetPaths() {
  setPackageDirectory(nullptr);
  setUserDataDirectory(nullptr);
  clearPackagePaths();
}

bool readPathConfig() {
  createFileMappingMutex();
  resetPaths();
  return readPathConfigKeep();
}

bool readPathConfigKeep() { return readStartupFile("configuration.x64path", 23, parsePathConfig); }

// ---------------------------------------------------------------- the "FileMapping" mutex

bool createFileMappingMutex() {
  if (g_fileMappingMutex.isValid())
    return true;
  return g_fileMappingMutex.create("FileMapping");
}

void closeFileMappingMutex() { g_fileMappingMutex.close(); }

bool isFileMappingMutexValid() { return g_fileMappingMutex.isValid(); }
