// Fixture for save-storage tests: a local remote-storage folder in a private
// temporary folder, installed as the process's remote storage, with the
// micro-thread scheduler running and the save manager set up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/remote_storage.h"
#include "system/platform_services/remote_storage.h"
#include "system/testsupport/data_folder.h"

class sysSaveStorageTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs body on a micro-thread of the main list, dispatching frames until it
  // has finished.
  void runOnMicroThread(void (*body)(void* context), void* context);
  // Writes a remote file directly (no save thread).
  bool putRemote(const std::string& name, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> getRemote(const std::string& name);
  bool remoteExists(const std::string& name);

  sysTestDataFolder m_folder;
  std::unique_ptr<Platform::Store::LocalFolderRemoteStorage> m_platform;
  std::unique_ptr<CStmwksRemoteStorage> m_storage;
  std::unique_ptr<sysScopedRemoteStorage> m_guard;
};
