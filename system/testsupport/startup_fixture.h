// Start-up file state for tests: a private folder that is the current
// directory and holds $XDG_DATA_HOME while a test runs, with fresh boot
// parameters and paths; the working directory, the variable, the boot
// parameters, the paths and the "FileMapping" mutex are restored afterwards.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "system/testsupport/data_folder.h"

// The folder and its scope; anything that boots the application or reads the
// start-up files holds one, so nothing is read from or made in the real home.
class sysStartupFolderScope {
public:
  sysStartupFolderScope();
  ~sysStartupFolderScope();
  sysStartupFolderScope(const sysStartupFolderScope&) = delete;
  sysStartupFolderScope& operator=(const sysStartupFolderScope&) = delete;

  // The folder could be made and entered.
  bool entered() const { return m_entered; }
  // The folder's path of $XDG_DATA_HOME.
  std::string dataHome() const { return m_folder.file("xdg"); }
  const sysTestDataFolder& folder() const { return m_folder; }

private:
  sysTestDataFolder m_folder;
  std::string m_previousDirectory;
  std::string m_previousDataHome;
  bool m_hadDataHome = false;
  bool m_entered = false;
};

class sysStartupFilesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_scope.entered()); }

  std::string dataHome() const { return m_scope.dataHome(); }

  sysStartupFolderScope m_scope;
  const sysTestDataFolder& m_folder = m_scope.folder();
};
