// The store layer's remote-storage wrapper: the platform's remote storage (null
// when the platform offers none) and a disabled switch. The save storage reads
// a missing or disabled wrapper as "storage unavailable".
#pragma once

#include <cstdint>

namespace Platform::Store {
class RemoteStorage;
}

class CStmwksRemoteStorage {
public:
  explicit CStmwksRemoteStorage(Platform::Store::RemoteStorage* platform) : m_platform(platform) {}

  Platform::Store::RemoteStorage* platform() const { return m_platform; }
  bool isDisabled() const { return m_disabled; }
  void setDisabled(bool disabled) { m_disabled = disabled; }
  // The platform storage exists and is not disabled.
  bool isUsable() const { return m_platform != nullptr && !m_disabled; }

  // Each forwards to the platform storage; when not usable: false, 0 or null.
  bool writeFile(const char* name, const void* data, int32_t size);
  // The bytes read.
  int32_t readFile(const char* name, void* buffer, int32_t size);
  bool deleteFile(const char* name);
  bool fileExists(const char* name);
  int32_t fileSize(const char* name);
  int32_t fileCount();
  // Name of the file at an index of the last fileCount, and its size.
  const char* fileNameByIndex(int32_t index, int32_t* size);

private:
  Platform::Store::RemoteStorage* m_platform;
  bool m_disabled = false;
};

// The process's wrapper (over the platform's current remote storage unless one
// was installed); null when none is installed in its place.
CStmwksRemoteStorage* sysGetRemoteStorage();

// Installs a wrapper (or none: null) for the life of the guard.
class sysScopedRemoteStorage {
public:
  explicit sysScopedRemoteStorage(CStmwksRemoteStorage* storage);
  ~sysScopedRemoteStorage();
  sysScopedRemoteStorage(const sysScopedRemoteStorage&) = delete;
  sysScopedRemoteStorage& operator=(const sysScopedRemoteStorage&) = delete;

private:
  CStmwksRemoteStorage* m_previous;
};
