#include "system/testsupport/startup_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "system/app/startup_files.h"

sysStartupFolderScope::sysStartupFolderScope() {
  char directory[PATH_MAX];
  if (m_folder.path().empty() || getcwd(directory, sizeof directory) == nullptr)
    return;
  m_previousDirectory = directory;
  if (const char* value = std::getenv("XDG_DATA_HOME")) {
    m_hadDataHome = true;
    m_previousDataHome = value;
  }
  if (setenv("XDG_DATA_HOME", dataHome().c_str(), 1) != 0 || chdir(m_folder.path().c_str()) != 0)
    return;
  m_entered = true;
  resetBootParams();
  resetPaths();
}

sysStartupFolderScope::~sysStartupFolderScope() {
  if (!m_previousDirectory.empty() && chdir(m_previousDirectory.c_str()) != 0)
    ADD_FAILURE() << "cannot return to " << m_previousDirectory;
  if (m_hadDataHome)
    setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  resetBootParams();
  clearPackagePaths();
  closeFileMappingMutex();
}
