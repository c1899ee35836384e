// Facts about the process and its user.
#include "platform/os/os_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform::Os {
namespace {

// Creates every missing folder along an absolute path.
bool makeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The user's password entry fields we use; empty when there is no entry.
struct PasswordEntry {
  std::string name;
  std::string home;
};

PasswordEntry readPasswordEntry() {
  PasswordEntry entry;
  long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
  passwd record{};
  passwd* result = nullptr;
  while (::getpwuid_r(::geteuid(), &record, buffer.data(), buffer.size(), &result) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (result != nullptr) {
    if (result->pw_name != nullptr)
      entry.name = result->pw_name;
    if (result->pw_dir != nullptr)
      entry.home = result->pw_dir;
  }
  return entry;
}

const char* nonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // namespace

const char* userDataFolder() {
  static const std::string folder = [] {
    std::string base;
    // A relative $XDG_DATA_HOME is invalid and ignored.
    if (const char* dataHome = nonEmptyEnvironment("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/') {
      base = dataHome;
    } else {
      std::string home;
      if (const char* value = nonEmptyEnvironment("HOME"))
        home = value;
      else
        home = readPasswordEntry().home;
      if (home.empty())
        return std::string();
      base = home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/')
      base.pop_back();
    std::string path = base + "/zephal";
    if (!makeFolders(path))
      return std::string();
    return path;
  }();
  return folder.empty() ? nullptr : folder.c_str();
}

const char* userName() {
  static const std::string name = [] {
    std::string found = readPasswordEntry().name;
    if (found.empty())
      if (const char* value = nonEmptyEnvironment("USER"))
        found = value;
    return found;
  }();
  return name.empty() ? nullptr : name.c_str();
}

bool debuggerAttached() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr)
    return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), status) != nullptr) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(status);
  return attached;
}

int32_t acquireSingleInstanceLock(const char* name) {
  const char* folder = nonEmptyEnvironment("XDG_RUNTIME_DIR");
  std::string path = folder != nullptr ? folder : "/tmp";
  path += '/';
  path += name;
  path += '.';
  path += std::to_string(static_cast<uint32_t>(getuid()));
  path += ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return -1;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? kLockHeldElsewhere : -1;
  }
  return fd;
}

void releaseSingleInstanceLock(int32_t lock) {
  if (lock >= 0)
    ::close(lock);
}

} // namespace Platform::Os
