#include "platform/store/remote_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/os/os.h"

namespace Platform::Store {

namespace {

// Temporary files of writes in progress: hidden, and never listed.
constexpr const char* kTempPrefix = ".";
constexpr const char* kTempSuffix = ".~wr";

bool isTempName(const std::string& leaf) {
  const std::size_t suffix = std::strlen(kTempSuffix);
  return leaf.size() > suffix + 1 && leaf[0] == kTempPrefix[0] &&
         leaf.compare(leaf.size() - suffix, suffix, kTempSuffix) == 0;
}

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

} // namespace

LocalFolderRemoteStorage::LocalFolderRemoteStorage(std::string root) : m_root(std::move(root)) {
  while (m_root.size() > 1 && m_root.back() == '/')
    m_root.pop_back();
}

std::string LocalFolderRemoteStorage::pathOf(const char* name) const {
  if (name == nullptr)
    return std::string();
  if (name[0] == '.' && name[1] == '/')
    name += 2;
  if (name[0] == '\0' || name[0] == '/')
    return std::string();
  // Every part must name something inside the folder.
  const char* part = name;
  for (;;) {
    const char* end = std::strchr(part, '/');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - part) : std::strlen(part);
    if (length == 0 || (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
      return std::string();
    if (end == nullptr)
      break;
    part = end + 1;
  }
  return m_root + "/" + name;
}

bool LocalFolderRemoteStorage::takeFailure(Operation operation) {
  int32_t& count = m_failures[static_cast<int32_t>(operation)];
  if (count <= 0)
    return false;
  --count;
  return true;
}

void LocalFolderRemoteStorage::injectFailure(Operation operation, int32_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failures[static_cast<int32_t>(operation)] = count;
}

void LocalFolderRemoteStorage::clearFailures() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::fill(std::begin(m_failures), std::end(m_failures), 0);
}

bool LocalFolderRemoteStorage::FileWrite(const char* name, const void* data, int32_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (takeFailure(Operation::Write))
    return false;
  const std::string path = pathOf(name);
  if (path.empty() || size < 0 || (data == nullptr && size > 0))
    return false;
  const std::filesystem::path target(path);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error)
    return false;
  const std::string temp =
      (target.parent_path() / (std::string(kTempPrefix) + target.filename().string() + kTempSuffix)).string();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data), static_cast<std::size_t>(size));
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // The old file stays whole until the new one is complete.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

int32_t LocalFolderRemoteStorage::FileRead(const char* name, void* buffer, int32_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (takeFailure(Operation::Read))
    return 0;
  const std::string path = pathOf(name);
  if (path.empty() || buffer == nullptr || size <= 0)
    return 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  int32_t total = 0;
  while (total < size) {
    const ssize_t got = ::read(fd, static_cast<uint8_t*>(buffer) + total, static_cast<std::size_t>(size - total));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    total += static_cast<int32_t>(got);
  }
  ::close(fd);
  return total;
}

bool LocalFolderRemoteStorage::FileDelete(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (takeFailure(Operation::Delete))
    return false;
  const std::string path = pathOf(name);
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  return ::unlink(path.c_str()) == 0;
}

bool LocalFolderRemoteStorage::FileExists(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (takeFailure(Operation::Exists))
    return false;
  const std::string path = pathOf(name);
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int32_t LocalFolderRemoteStorage::GetFileSize(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (takeFailure(Operation::Size))
    return 0;
  const std::string path = pathOf(name);
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  // Sizes the 32-bit interface cannot carry read as its maximum.
  return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

int32_t LocalFolderRemoteStorage::GetFileCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_snapshot.clear();
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(m_root, error);
  if (error)
    return 0;
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error)
      break;
    if (!it->is_regular_file(error) || isTempName(it->path().filename().string()))
      continue;
    const std::uintmax_t bytes = it->file_size(error);
    const std::string relative = it->path().lexically_relative(m_root).generic_string();
    m_snapshot.push_back(Entry{relative, bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes)});
  }
  std::sort(m_snapshot.begin(), m_snapshot.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return static_cast<int32_t>(m_snapshot.size());
}

const char* LocalFolderRemoteStorage::GetFileNameAndSize(int32_t index, int32_t* size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_snapshot.size()) {
    if (size != nullptr)
      *size = 0;
    return nullptr;
  }
  if (size != nullptr)
    *size = m_snapshot[static_cast<std::size_t>(index)].size;
  return m_snapshot[static_cast<std::size_t>(index)].name.c_str();
}

namespace {

std::atomic<RemoteStorage*> g_current{nullptr};

LocalFolderRemoteStorage& defaultStorage() {
  static LocalFolderRemoteStorage storage([] {
    const char* folder = Platform::Os::userDataFolder();
    return std::string(folder != nullptr ? folder : ".") + "/remote";
  }());
  return storage;
}

} // namespace

RemoteStorage* currentRemoteStorage() {
  RemoteStorage* storage = g_current.load(std::memory_order_acquire);
  return storage != nullptr ? storage : &defaultStorage();
}

ScopedRemoteStorage::ScopedRemoteStorage(RemoteStorage* storage)
    : m_previous(g_current.exchange(storage, std::memory_order_acq_rel)) {}
ScopedRemoteStorage::~ScopedRemoteStorage() { g_current.store(m_previous, std::memory_order_release); }

} // namespace Platform::Store
