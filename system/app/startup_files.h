// Start-up files and paths: the boot parameters of "boot_param.txt", the
// package and per-user data directories, the package path slots and prefix of
// "configuration.x64path", and the "FileMapping" mutex. The application base's
// boot runs these steps; the state lives here only.
#pragma once

#include <cstdint>

// ---- start-up file paths
constexpr uint32_t kStartupPathCapacity = 1024;
// Builds "<directory>/<name>" for a start-up file of the current directory.
// False (skipped) when the directory is empty or its length plus `reserve`
// reaches kStartupPathCapacity. A directory ending in either separator gets no second one.
bool sysBuildStartupPath(const char* directory, const char* name, uint32_t reserve, char* out);

// ---- boot parameters
constexpr int32_t kMountTypeNone = 0;      // "non"
constexpr int32_t kMountTypeDirectory = 1; // "dir"
constexpr int32_t kMountTypeArchive = 2;   // "arc"

struct sysBootParams {
  int32_t language = 1;
  int32_t screenWidth = 1920;
  int32_t screenHeight = 1080;
  int32_t archiveMountType = kMountTypeNone;
  bool skipGraphicsSettings = false;
};

// The boot parameters as read.
const sysBootParams& sysGetBootParams();
// Sets the defaults.
void resetBootParams();
// Resets, then reads "boot_param.txt" from the current directory; true when the file was read.
bool readBootParams();
// Reads "boot_param.txt" without resetting first.
bool readBootParamsKeep();
int32_t getBootLanguage();
// The screen size as written in the file (0 for a value that is not a number).
int32_t getBootScreenWidth();
int32_t getBootScreenHeight();
// The screen size for the window: each value at least 1.
void getBootWindowSize(int32_t* width, int32_t* height);
int32_t getBootMountType();
// "NO_CHECK_GRAPHIC_SETTING" was given: the graphics settings file is not read.
bool getBootSkipGraphicsSettings();

// ---- directories (UTF-16, at most 511 units, ending with a separator once set)
constexpr int32_t kDirectoryCapacity = 512;
// The 8-bit setters' result when the path is not valid UTF-8 or does not convert.
constexpr int32_t kPathConversionFailed = 1;

// A path whose length with its trailing separator stays within 511 units is
// taken; otherwise (and for null) the default: the current directory followed
// by "./", or "./pkg/" when the current directory does not fit.
void setPackageDirectory(const char16_t* path);
// A path that fits as above is taken; otherwise (and for null) the default
// $XDG_DATA_HOME (else ~/.local/share) + "/<program>/userdata/", created on
// the way; empty when neither variable gives a folder or the default does not fit.
void setUserDataDirectory(const char16_t* path);
// UTF-8 forms: convert, then set. 0, or kPathConversionFailed (nothing changed).
int32_t setPackageDirectoryA(const char* path);
int32_t setUserDataDirectoryA(const char* path);
const char16_t* getPackageDirectory();
const char16_t* getUserDataDirectory();
// UTF-8 forms with every backslash turned into a slash. Return the length plus
// 1; copy when a destination is given, and only when the text fits in capacity
// bytes (0 is returned when it does not).
int32_t getPackageDirectoryA(char* destination, int32_t capacity);
int32_t getUserDataDirectoryA(char* destination, int32_t capacity);

// ---- package path slots and prefix (1024 bytes each)
constexpr int32_t kPackagePathSlots = 8;
constexpr int32_t kPackagePathCapacity = 1024;
// Slot 0 to 7: clears the slot and copies the path when one is given. Another
// slot, or a path of 1024 characters or more, is refused (false, slot kept).
bool setPackagePath(const char* path, int32_t slot);
// "" for an empty slot or a slot outside 0 to 7.
const char* getPackagePath(int32_t slot);
bool setPathPrefix(const char* path);
const char* getPathPrefix();
// Empties the eight slots and the prefix.
void clearPackagePaths();
// Default package and user data directories, empty slots and prefix.
void resetPaths();
// Creates the "FileMapping" mutex, resets the paths and reads
// "configuration.x64path" from the current directory; true when it was read.
bool readPathConfig();
// Only reads the file.
bool readPathConfigKeep();

// ---- the "FileMapping" mutex (boot creates it; exit, or a boot refused after
// the base boot, closes it)
// Creates it unless open; true when open afterwards.
bool createFileMappingMutex();
void closeFileMappingMutex();
bool isFileMappingMutexValid();
