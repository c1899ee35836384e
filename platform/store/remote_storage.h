// The store platform's remote storage: named files kept for the user by the
// platform. The local backend keeps them in a folder: a leading "./" names the
// same file as the name without it, "/" in a name maps to subfolders, writes
// go to a temporary file that is renamed over the old one, and the file list
// is sorted by name. Tests inject failures per operation.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Store {

class RemoteStorage {
public:
  virtual ~RemoteStorage() = default;
  // Stores size bytes under the name, replacing any old file; false on failure.
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // Reads at most size bytes of the file; the bytes read (0 when missing or failed).
  virtual int32_t FileRead(const char* name, void* buffer, int32_t size) = 0;
  // Removes the file; false when it did not exist or could not be removed.
  virtual bool FileDelete(const char* name) = 0;
  virtual bool FileExists(const char* name) = 0;
  // Bytes of the file; 0 when missing.
  virtual int32_t GetFileSize(const char* name) = 0;
  // Number of files; takes the snapshot GetFileNameAndSize reads.
  virtual int32_t GetFileCount() = 0;
  // Name ("folder/file") and size of the file at an index of the last snapshot,
  // in ascending byte order of the names; null (size 0) outside it. The name
  // stays valid until the next GetFileCount.
  virtual const char* GetFileNameAndSize(int32_t index, int32_t* size) = 0;
};

// Remote storage in a local folder.
class LocalFolderRemoteStorage final : public RemoteStorage {
public:
  enum class Operation : int32_t { Write, Read, Delete, Exists, Size, Count };

  // Files live under root (created on the first write).
  explicit LocalFolderRemoteStorage(std::string root);

  bool FileWrite(const char* name, const void* data, int32_t size) override;
  int32_t FileRead(const char* name, void* buffer, int32_t size) override;
  bool FileDelete(const char* name) override;
  bool FileExists(const char* name) override;
  int32_t GetFileSize(const char* name) override;
  int32_t GetFileCount() override;
  const char* GetFileNameAndSize(int32_t index, int32_t* size) override;

  const std::string& root() const { return m_root; }
  // The file's path under root for a name; empty for a name that is refused
  // (empty, absolute, or with an empty, "." or ".." part).
  std::string pathOf(const char* name) const;

  // ---- test side
  // The next count calls of the operation fail (Write false, Read 0, Delete
  // false, Exists false, Size 0).
  void injectFailure(Operation operation, int32_t count);
  void clearFailures();

private:
  bool takeFailure(Operation operation);

  std::string m_root;
  std::mutex m_mutex;
  int32_t m_failures[static_cast<int32_t>(Operation::Count)] = {};
  struct Entry {
    std::string name;
    int32_t size;
  };
  std::vector<Entry> m_snapshot;
};

// The process-wide remote storage: the installed one, else a local folder
// "remote" under the per-user data folder.
RemoteStorage* currentRemoteStorage();

// Installs a remote storage for the life of the guard.
class ScopedRemoteStorage {
public:
  explicit ScopedRemoteStorage(RemoteStorage* storage);
  ~ScopedRemoteStorage();
  ScopedRemoteStorage(const ScopedRemoteStorage&) = delete;
  ScopedRemoteStorage& operator=(const ScopedRemoteStorage&) = delete;

private:
  RemoteStorage* m_previous;
};

} // namespace Platform::Store
