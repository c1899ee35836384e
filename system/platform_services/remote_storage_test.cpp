#include "system/platform_services/remote_storage.h"

#include <gtest/gtest.h>

#include "platform/store/remote_storage.h"
#include "system/testsupport/data_folder.h"

namespace {

TEST(StmwksRemoteStorageTest, MissingOrDisabledStorageAnswersNothing) {
  sysTestDataFolder folder;
  Platform::Store::LocalFolderRemoteStorage platform(folder.path());
  ASSERT_TRUE(platform.FileWrite("S/a", "abc", 3));

  CStmwksRemoteStorage wrapper(&platform);
  EXPECT_TRUE(wrapper.fileExists("S/a"));
  EXPECT_EQ(wrapper.fileSize("S/a"), 3);
  EXPECT_EQ(wrapper.fileCount(), 1);
  int32_t size = 0;
  EXPECT_STREQ(wrapper.fileNameByIndex(0, &size), "S/a");
  EXPECT_EQ(size, 3);

  CStmwksRemoteStorage absent(nullptr);
  wrapper.setDisabled(true);
  for (CStmwksRemoteStorage* w : {&wrapper, &absent}) {
    char buffer[4];
    EXPECT_FALSE(w->isUsable());
    EXPECT_FALSE(w->writeFile("S/b", "x", 1));
    EXPECT_EQ(w->readFile("S/a", buffer, 4), 0);
    EXPECT_FALSE(w->fileExists("S/a"));
    EXPECT_FALSE(w->deleteFile("S/a"));
    EXPECT_EQ(w->fileSize("S/a"), 0);
    EXPECT_EQ(w->fileCount(), 0);
    size = 5;
    EXPECT_EQ(w->fileNameByIndex(0, &size), nullptr);
    EXPECT_EQ(size, 0);
  }
  EXPECT_TRUE(platform.FileExists("S/a")) << "a disabled wrapper deletes nothing";
}

TEST(StmwksRemoteStorageTest, GuardsInstallNoneOrAnotherAndRestore) {
  CStmwksRemoteStorage* original = sysGetRemoteStorage();
  ASSERT_NE(original, nullptr);
  CStmwksRemoteStorage other(nullptr);
  {
    sysScopedRemoteStorage none(nullptr);
    EXPECT_EQ(sysGetRemoteStorage(), nullptr);
    {
      sysScopedRemoteStorage inner(&other);
      EXPECT_EQ(sysGetRemoteStorage(), &other);
    }
    EXPECT_EQ(sysGetRemoteStorage(), nullptr);
  }
  EXPECT_EQ(sysGetRemoteStorage(), original);
}

} // namespace
