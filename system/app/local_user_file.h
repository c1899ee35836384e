// The local user file "GRPCFG.BIN" in the user data directory: a 32-byte header
// and the game's 24-byte graphics settings record, kept between runs.
#pragma once

#include <cstdint>

#include "system/media/graphics_settings.h"

// The file header ("SLUB", version, payload length, 20 reserved zero bytes).
struct sysLocalUserHeader {
  char tag[4];
  uint32_t version;
  uint32_t length;
  uint8_t reserved[20];
};
static_assert(sizeof(sysLocalUserHeader) == 32);

constexpr uint32_t kLocalUserVersion = 100;
constexpr int32_t kLocalUserFileSize = 56;
// Longest path of the file ("<user data directory>/<name>").
constexpr int32_t kLocalUserPathMax = 255;

class CSysLocalUserBinary {
public:
  static constexpr int32_t kNameCapacity = 64;

  // Name "GRPCFG.BIN", version 100, header "SLUB" / 100 / 0, no payload.
  CSysLocalUserBinary();
  ~CSysLocalUserBinary();
  CSysLocalUserBinary(const CSysLocalUserBinary&) = delete;
  CSysLocalUserBinary& operator=(const CSysLocalUserBinary&) = delete;

  // A name of 1 to 63 characters is used; another (or null) gives
  // "def_lub_name.bin". True when the given name was used.
  bool setFileName(const char* name);
  // Frees the payload, then takes a zeroed buffer of size bytes from the system
  // heap (0 leaves none); false when the allocation fails.
  bool allocate(uint32_t size);
  // Zeroes the payload.
  void clear();
  // Tag "SLUB", the object's version, the payload length, reserved zero.
  void buildHeader();
  // The header's tag is "SLUB" and its version is the given one.
  static bool checkHeader(const sysLocalUserHeader* header, uint32_t version);

  const char* fileName() const { return m_fileName; }
  uint32_t version() const { return m_version; }
  uint8_t* payload() const { return m_payload; }
  uint32_t length() const { return m_length; }
  const sysLocalUserHeader& header() const { return m_header; }

private:
  void freePayload();

  uint32_t m_version = kLocalUserVersion;
  char m_fileName[kNameCapacity] = {};
  uint8_t* m_payload = nullptr;
  uint32_t m_length = 0;
  sysLocalUserHeader m_header{};
};

// Creates the object from the system heap and makes it the global one (an
// earlier one is destroyed); false, with the global cleared, when it cannot be allocated.
bool createLocalUserFile();
// Destroys the global object.
void destroyLocalUserFile();
// The global object, or null.
CSysLocalUserBinary* getLocalUserFile();

// Builds "<user data directory with slashes>/<file name>" into out (256 bytes);
// false without a local user file or user data directory, or when the path
// would be longer than 255 characters.
bool buildLocalUserFilePath(char* out);
// Reads the file into the record: true when it has 56 bytes, the tag "SLUB" and
// the object's version; the record is untouched otherwise.
bool loadGraphicsSettings(sysGraphicsSettings* record);
// Writes the settings to a temporary file and renames it over the file; true
// only when every write, the close and the rename succeeded.
bool saveGraphicsSettings(const sysGraphicsSettings& applied);
