#include "system/app/startup_files.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "system/testsupport/startup_fixture.h"

namespace {

std::string utf8(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text)
    out += static_cast<char>(*text); // the tests' paths are ASCII
  return out;
}

std::string currentDirectory() {
  char directory[PATH_MAX];
  return getcwd(directory, sizeof directory) != nullptr ? directory : "";
}

std::string packageDirectoryA() {
  char out[2048];
  return getPackageDirectoryA(out, sizeof out) > 0 ? out : "?";
}

std::string userDataDirectoryA() {
  char out[2048];
  return getUserDataDirectoryA(out, sizeof out) > 0 ? out : "?";
}

TEST(StartupPath, DirectoryLengthAndSeparatorRules) {
  struct Case {
    std::string directory;
    uint32_t reserve;
    bool built;
    std::string expected;
  };
  const std::string longDir(1024 - 16, 'a');      // plus 16 reaches 1024: skipped
  const std::string fitsDir(1024 - 17, 'b');      // plus 16 stays below: built
  const std::string configDir(1024 - 23, 'c');    // plus 23 reaches 1024: skipped
  const Case cases[] = {
      {"/home/user", 16, true, "/home/user/boot_param.txt"},
      {"/home/user/", 16, true, "/home/user/boot_param.txt"},
      {"C:\\game\\", 16, true, "C:\\game\\boot_param.txt"},
      {"", 16, false, ""},
      {longDir, 16, false, ""},
      {fitsDir, 16, true, fitsDir + "/boot_param.txt"},
      {configDir, 23, false, ""},
  };
  for (const Case& c : cases) {
    char out[1024];
    std::memset(out, 0, sizeof out);
    const bool built = sysBuildStartupPath(c.directory.c_str(), "boot_param.txt", c.reserve, out);
    EXPECT_EQ(built, c.built) << c.directory.size();
    if (c.built) {
      EXPECT_EQ(std::string(out), c.expected);
    }
  }
}

using BootParamsTest = sysStartupFilesTest;

TEST_F(BootParamsTest, MissingFileKeepsTheDefaults) {
  EXPECT_FALSE(readBootParams());
  const sysBootParams& params = sysGetBootParams();
  EXPECT_EQ(params.language, 1);
  EXPECT_EQ(params.screenWidth, 1920);
  EXPECT_EQ(params.screenHeight, 1080);
  EXPECT_EQ(params.archiveMountType, kMountTypeNone);
  EXPECT_FALSE(params.skipGraphicsSettings);
}

TEST_F(BootParamsTest, KeysSetTheirParameters) {
  ASSERT_TRUE(m_folder.write("boot_param.txt", "LANGUAGE=fra\r\n"
                                               "SCREEN_WIDTH=1280\r\n"
                                               "SCREEN_HEIGHT=720\n"
                                               "MOUNT_TYPE=dir\n"
                                               "ENABLE_CLIP_CURSOR=1\n"
                                               "UNKNOWN=5\n"
                                               "NO_CHECK_GRAPHIC_SETTING"));
  EXPECT_TRUE(readBootParams());
  const sysBootParams& params = sysGetBootParams();
  EXPECT_EQ(params.language, 2);
  EXPECT_EQ(params.screenWidth, 1280);
  EXPECT_EQ(params.screenHeight, 720);
  EXPECT_EQ(params.archiveMountType, kMountTypeDirectory);
  EXPECT_TRUE(params.skipGraphicsSettings);
  EXPECT_EQ(getBootLanguage(), 2);
}

TEST_F(BootParamsTest, LineValuesAsTheReaderSeesThem) {
  struct Case {
    const char* text;
    int32_t language;
    int32_t width;
    int32_t mountType;
  };
  const Case cases[] = {
      {"LANGUAGE=usa", 1, 1920, 0},         {"LANGUAGE=cht", 10, 1920, 0},
      {"LANGUAGE=kor", 9, 1920, 0},         {"LANGUAGE=brp", 17, 1920, 0},
      {"LANGUAGE=nsp", 20, 1920, 0},        {"LANGUAGE=ita", 5, 1920, 0},
      {"LANGUAGE=ger", 4, 1920, 0},         {"LANGUAGE=esp", 3, 1920, 0},
      {"LANGUAGE=rus", 8, 1920, 0},         {"LANGUAGE=chs", 11, 1920, 0},
      {"LANGUAGE=jpnxyz", 0, 1920, 0},      {"LANGUAGE=JPN", 1, 1920, 0},
      {"//LANGUAGE=jpn", 1, 1920, 0},       {"LANGUAGE=xx", 1, 1920, 0},
      {"SCREEN_WIDTH=abc", 1, 0, 0},        {"SCREEN_WIDTH=99999999999", 1, INT32_MAX, 0},
      {"SCREEN_WIDTH= 640px", 1, 640, 0},   {"MOUNT_TYPE=direct", 1, 1920, 1},
      {"MOUNT_TYPE=arc", 1, 1920, 2},       {"MOUNT_TYPE=non", 1, 1920, 0},
      {"MOUNT_TYPE=zip", 1, 1920, 0},       {" LANGUAGE=jpn", 1, 1920, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    resetBootParams();
    ASSERT_TRUE(m_folder.write("boot_param.txt", std::string("MOUNT_TYPE=non\n") + c.text + "\n"));
    ASSERT_TRUE(readBootParamsKeep());
    EXPECT_EQ(getBootLanguage(), c.language);
    EXPECT_EQ(getBootScreenWidth(), c.width);
    EXPECT_EQ(getBootMountType(), c.mountType);
  }
}

TEST_F(BootParamsTest, WindowSizeIsAtLeastOne) {
  ASSERT_TRUE(m_folder.write("boot_param.txt", "SCREEN_WIDTH=abc\nSCREEN_HEIGHT=-5\n"));
  ASSERT_TRUE(readBootParams());
  EXPECT_EQ(getBootScreenWidth(), 0);
  EXPECT_EQ(getBootScreenHeight(), -5);
  int32_t width = 0;
  int32_t height = 0;
  getBootWindowSize(&width, &height);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 1);
}

TEST_F(BootParamsTest, ReadResetsButKeepFormDoesNot) {
  ASSERT_TRUE(m_folder.write("boot_param.txt", "SCREEN_HEIGHT=600\n"));
  ASSERT_TRUE(readBootParams());
  ASSERT_TRUE(m_folder.write("boot_param.txt", "SCREEN_WIDTH=800\n"));
  ASSERT_TRUE(readBootParamsKeep());
  EXPECT_EQ(getBootScreenHeight(), 600);
  EXPECT_EQ(getBootScreenWidth(), 800);
  ASSERT_TRUE(readBootParams());
  EXPECT_EQ(getBootScreenHeight(), 1080);
}

TEST_F(BootParamsTest, OverlongLineIsDroppedWhole) {
  // A line that does not fit the 1024-byte buffer: neither its start nor its
  // rest may be taken as a line of its own.
  const std::string longLine = "SCREEN_WIDTH=7" + std::string(1100, '0') + "LANGUAGE=jpn";
  ASSERT_TRUE(m_folder.write("boot_param.txt", longLine + "\nSCREEN_HEIGHT=900\n"));
  ASSERT_TRUE(readBootParams());
  EXPECT_EQ(getBootScreenWidth(), 1920);
  EXPECT_EQ(getBootLanguage(), 1);
  EXPECT_EQ(getBootScreenHeight(), 900);
  // A line of exactly 1023 characters still fits.
  const std::string fitting = "SCREEN_WIDTH=" + std::string(1023 - 13 - 3, '0') + "123";
  ASSERT_EQ(fitting.size(), 1023u);
  ASSERT_TRUE(m_folder.write("boot_param.txt", fitting + "\n"));
  ASSERT_TRUE(readBootParams());
  EXPECT_EQ(getBootScreenWidth(), 123);
}

using PathConfigTest = sysStartupFilesTest;

TEST_F(PathConfigTest, KeysFillDirectoriesSlotsAndPrefix) {
  const std::string app = m_folder.file("packages");
  const std::string saves = m_folder.file("saves");
  ASSERT_TRUE(m_folder.write("configuration.x64path", "version=3\r\n"
                                                      "app0=" + app + "\r\n"
                                                      "savedataRoot=" + saves + "/\r\n"
                                                      "overlay1src=/o/one\r\n"
                                                      "overlay8src=/o/eight\n"
                                                      "overlay9src=/o/nine\n"
                                                      "//overlay2src=/o/two\n"
                                                      "overlayDebug=/dbg\n"));
  EXPECT_TRUE(readPathConfig());
  EXPECT_TRUE(isFileMappingMutexValid());
  EXPECT_EQ(utf8(getPackageDirectory()), app + "/");
  EXPECT_EQ(utf8(getUserDataDirectory()), saves + "/");
  EXPECT_STREQ(getPackagePath(0), "/o/one");
  EXPECT_STREQ(getPackagePath(1), "");
  EXPECT_STREQ(getPackagePath(7), "/o/eight");
  EXPECT_STREQ(getPackagePath(8), "");
  EXPECT_STREQ(getPathPrefix(), "/dbg");
}

TEST_F(PathConfigTest, BadValuesFallBackToDefaults) {
  // app0 that does not convert leaves the package directory; savedataRoot
  // that does not convert gives the default user data directory.
  ASSERT_TRUE(setPackageDirectoryA("/kept") == 0);
  ASSERT_TRUE(setUserDataDirectoryA("/elsewhere") == 0);
  ASSERT_TRUE(m_folder.write("configuration.x64path", "app0=/bad\xff\nsavedataRoot=/bad\xc3\n"));
  EXPECT_TRUE(readPathConfigKeep());
  EXPECT_EQ(packageDirectoryA(), "/kept/");
  EXPECT_EQ(userDataDirectoryA(), dataHome() + "/system_test/userdata/");
}

TEST_F(PathConfigTest, DefaultDirectories) {
  resetPaths();
  EXPECT_EQ(packageDirectoryA(), currentDirectory() + "/./");
  const std::string expected = dataHome() + "/system_test/userdata/";
  EXPECT_EQ(userDataDirectoryA(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected)) << "the folder chain is created";
}

TEST_F(PathConfigTest, OverlongDirectoriesTakeTheDefaults) {
  const std::string fits(510, 'a');   // 510 + separator = 511 units
  const std::string tooLong(511, 'b'); // 511 + separator would need 512
  EXPECT_EQ(setPackageDirectoryA(fits.c_str()), 0);
  EXPECT_EQ(packageDirectoryA(), fits + "/");
  EXPECT_EQ(setPackageDirectoryA(tooLong.c_str()), 0);
  EXPECT_EQ(packageDirectoryA(), currentDirectory() + "/./");
  const std::string withSeparator(510, 'c');
  EXPECT_EQ(setUserDataDirectoryA((withSeparator + "\\").c_str()), 0);
  EXPECT_EQ(userDataDirectoryA(), withSeparator + "/") << "an existing backslash counts; 8-bit form has slashes";
  EXPECT_EQ(setUserDataDirectoryA(tooLong.c_str()), 0);
  EXPECT_EQ(userDataDirectoryA(), dataHome() + "/system_test/userdata/");
}

TEST_F(PathConfigTest, PackageDirectoryFallsBackToPkgWhenTheCurrentDirectoryIsTooLong) {
  std::string deep = m_folder.path();
  while (deep.size() < 600)
    deep += "/" + std::string(40, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  ASSERT_EQ(chdir(deep.c_str()), 0);
  setPackageDirectory(nullptr);
  EXPECT_EQ(packageDirectoryA(), "./pkg/");
}

TEST_F(PathConfigTest, UserDataDirectoryStaysEmptyWithoutAHome) {
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  setUserDataDirectory(nullptr);
  EXPECT_EQ(userDataDirectoryA(), "");
  if (!home.empty())
    setenv("HOME", home.c_str(), 1);
}

TEST_F(PathConfigTest, EightBitReadersReportLengthAndRefuseSmallDestinations) {
  ASSERT_EQ(setUserDataDirectoryA("/u\\v"), 0);
  EXPECT_EQ(getUserDataDirectoryA(nullptr, 0), 6);
  char small[5] = {'x', 0, 0, 0, 0};
  EXPECT_EQ(getUserDataDirectoryA(small, sizeof small), 0);
  EXPECT_EQ(small[0], 'x');
  char room[6];
  EXPECT_EQ(getUserDataDirectoryA(room, sizeof room), 6);
  EXPECT_STREQ(room, "/u/v/");
  // Characters outside the 16-bit range go through as pairs and back.
  ASSERT_EQ(setUserDataDirectoryA("/\xF0\x9F\x98\x80"), 0);
  EXPECT_EQ(userDataDirectoryA(), "/\xF0\x9F\x98\x80/");
}

TEST_F(PathConfigTest, SlotsRefuseOverlongPathsAndUnknownSlots) {
  const std::string longest(1023, 'p');
  const std::string tooLong(1024, 'q');
  EXPECT_TRUE(setPackagePath(longest.c_str(), 3));
  EXPECT_EQ(getPackagePath(3), longest);
  EXPECT_FALSE(setPackagePath(tooLong.c_str(), 3));
  EXPECT_EQ(getPackagePath(3), longest) << "refused, not cut";
  EXPECT_FALSE(setPackagePath("/x", 8));
  EXPECT_FALSE(setPackagePath("/x", -1));
  EXPECT_TRUE(setPackagePath(nullptr, 3));
  EXPECT_STREQ(getPackagePath(3), "");
  EXPECT_TRUE(setPathPrefix(longest.c_str()));
  EXPECT_FALSE(setPathPrefix(tooLong.c_str()));
  EXPECT_EQ(getPathPrefix(), longest);
  clearPackagePaths();
  EXPECT_STREQ(getPathPrefix(), "");
}

TEST_F(PathConfigTest, FileMappingMutexOpensAndCloses) {
  EXPECT_FALSE(isFileMappingMutexValid());
  EXPECT_TRUE(createFileMappingMutex());
  EXPECT_TRUE(isFileMappingMutexValid());
  closeFileMappingMutex();
  EXPECT_FALSE(isFileMappingMutexValid());
}

} // namespace
