#include "system/platform_services/remote_storage.h"

#include "platform/store/remote_storage.h"

bool CStmwksRemoteStorage::writeFile(const char* name, const void* data, int32_t size) {
  return isUsable() && m_platform->FileWrite(name, data, size);
}

int32_t CStmwksRemoteStorage::readFile(const char* name, void* buffer, int32_t size) {
  return isUsable() ? m_platform->FileRead(name, buffer, size) : 0;
}

bool CStmwksRemoteStorage::deleteFile(const char* name) { return isUsable() && m_platform->FileDelete(name); }

bool CStmwksRemoteStorage::fileExists(const char* name) { return isUsable() && m_platform->FileExists(name); }

int32_t CStmwksRemoteStorage::fileSize(const char* name) { return isUsable() ? m_platform->GetFileSize(name) : 0; }

int32_t CStmwksRemoteStorage::fileCount() { return isUsable() ? m_platform->GetFileCount() : 0; }

const char* CStmwksRemoteStorage::fileNameByIndex(int32_t index, int32_t* size) {
  if (!isUsable()) {
    if (size != nullptr)
      *size = 0;
    return nullptr;
  }
  return m_platform->GetFileNameAndSize(index, size);
}

namespace {

CStmwksRemoteStorage* defaultWrapper() {
  static CStmwksRemoteStorage wrapper(Platform::Store::currentRemoteStorage());
  return &wrapper;
}

// Set while a guard is installed.
bool g_installed = false;
CStmwksRemoteStorage* g_installedWrapper = nullptr;

} // namespace

CStmwksRemoteStorage* sysGetRemoteStorage() { return g_installed ? g_installedWrapper : defaultWrapper(); }

sysScopedRemoteStorage::sysScopedRemoteStorage(CStmwksRemoteStorage* storage)
    : m_previous(sysGetRemoteStorage()) {
  g_installed = true;
  g_installedWrapper = storage;
}

sysScopedRemoteStorage::~sysScopedRemoteStorage() {
  // The default wrapper comes back as it was; any other earlier one is reinstalled.
  if (m_previous == defaultWrapper()) {
    g_installed = false;
    g_installedWrapper = nullptr;
  } else {
    g_installedWrapper = m_previous;
  }
}
