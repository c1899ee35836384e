#include "system/app/local_user_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "system/app/startup_files.h"
#include "system/memory/heap.h"

namespace {

// The system heap area of the object and its payload.
constexpr int32_t kSystemArea = 0;
constexpr char kTag[4] = {'S', 'L', 'U', 'B'};
constexpr const char* kDefaultName = "GRPCFG.BIN";
constexpr const char* kFallbackName = "def_lub_name.bin";

CSysLocalUserBinary* g_localUserFile = nullptr;

} // namespace

CSysLocalUserBinary::CSysLocalUserBinary() {
  setFileName(kDefaultName);
  buildHeader();
}

CSysLocalUserBinary::~CSysLocalUserBinary() { freePayload(); }

bool CSysLocalUserBinary::setFileName(const char* name) {
  std::memset(m_fileName, 0, sizeof m_fileName);
  if (name == nullptr || name[0] == '\0' || std::strlen(name) >= static_cast<std::size_t>(kNameCapacity)) {
    std::strcpy(m_fileName, kFallbackName);
    return false;
  }
  std::strcpy(m_fileName, name);
  return true;
}

void CSysLocalUserBinary::freePayload() {
  if (m_payload != nullptr)
    sysMemFree(m_payload);
  m_payload = nullptr;
  m_length = 0;
}

bool CSysLocalUserBinary::allocate(uint32_t size) {
  freePayload();
  if (size == 0)
    return true;
  m_payload = static_cast<uint8_t*>(sysMemAlloc(size, 16, kSystemArea, -1));
  if (m_payload == nullptr)
    return false;
  std::memset(m_payload, 0, size);
  m_length = size;
  return true;
}

void CSysLocalUserBinary::clear() {
  if (m_payload != nullptr)
    std::memset(m_payload, 0, m_length);
}

void CSysLocalUserBinary::buildHeader() {
  std::memset(&m_header, 0, sizeof m_header);
  std::memcpy(m_header.tag, kTag, sizeof kTag);
  m_header.version = m_version;
  m_header.length = m_length;
}

bool CSysLocalUserBinary::checkHeader(const sysLocalUserHeader* header, uint32_t version) {
  return header != nullptr && std::memcmp(header->tag, kTag, sizeof kTag) == 0 && header->version == version;
}

bool createLocalUserFile() {
  destroyLocalUserFile();
  void* memory = sysMemAlloc(sizeof(CSysLocalUserBinary), 16, kSystemArea, -1);
  if (memory == nullptr)
    return false;
  g_localUserFile = new (memory) CSysLocalUserBinary();
  return true;
}

void destroyLocalUserFile() {
  if (g_localUserFile == nullptr)
    return;
  g_localUserFile->~CSysLocalUserBinary();
  sysMemFree(g_localUserFile);
  g_localUserFile = nullptr;
}

CSysLocalUserBinary* getLocalUserFile() { return g_localUserFile; }

bool buildLocalUserFilePath(char* out) {
  if (g_localUserFile == nullptr || out == nullptr)
    return false;
  char directory[4 * kDirectoryCapacity];
  if (getUserDataDirectoryA(directory, sizeof directory) <= 1)
    return false; // no user data directory: never write beside the file system root
  const int length = std::snprintf(out, kLocalUserPathMax + 1, "%s/%s", directory, g_localUserFile->fileName());
  return length > 0 && length <= kLocalUserPathMax;
}

bool loadGraphicsSettings(sysGraphicsSettings* record) {
  CSysLocalUserBinary* file = g_localUserFile;
  char path[kLocalUserPathMax + 1];
  if (file == nullptr || record == nullptr || !buildLocalUserFilePath(path))
    return false;
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr)
    return false;
  bool ok = false;
  struct stat info {};
  if (::fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == kLocalUserFileSize &&
      file->allocate(kLocalUserFileSize) &&
      std::fread(file->payload(), 1, kLocalUserFileSize, stream) == static_cast<std::size_t>(kLocalUserFileSize)) {
    sysLocalUserHeader header;
    std::memcpy(&header, file->payload(), sizeof header);
    if (CSysLocalUserBinary::checkHeader(&header, file->version())) {
      std::memcpy(record, file->payload() + sizeof header, sizeof *record);
      ok = true;
    }
  }
  std::fclose(stream);
  file->allocate(0);
  return ok;
}

bool saveGraphicsSettings(const sysGraphicsSettings& applied) {
  CSysLocalUserBinary* file = g_localUserFile;
  char path[kLocalUserPathMax + 1];
  if (file == nullptr || !buildLocalUserFilePath(path))
    return false;
  if (!file->allocate(sizeof applied))
    return false;
  std::memcpy(file->payload(), &applied, sizeof applied);
  file->buildHeader();
  const std::string temp = std::string(path) + ".tmp";
  bool ok = false;
  if (std::FILE* stream = std::fopen(temp.c_str(), "wb")) {
    ok = std::fwrite(&file->header(), sizeof(sysLocalUserHeader), 1, stream) == 1;
    ok = ok && std::fwrite(file->payload(), file->length(), 1, stream) == 1;
    ok = ok && std::fflush(stream) == 0 && ::fsync(fileno(stream)) == 0;
    ok = std::fclose(stream) == 0 && ok;
    // The old settings stay whole until the new file is complete.
    ok = ok && std::rename(temp.c_str(), path) == 0;
    if (!ok)
      std::remove(temp.c_str());
  }
  file->allocate(0);
  file->buildHeader();
  return ok;
}
