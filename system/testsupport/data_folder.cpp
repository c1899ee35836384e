#include "system/testsupport/data_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

sysTestDataFolder::sysTestDataFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/radad_testXXXXXX";
  if (mkdtemp(pattern.data()) != nullptr)
    m_path = pattern;
}

sysTestDataFolder::~sysTestDataFolder() {
  std::error_code ec;
  if (!m_path.empty())
    std::filesystem::remove_all(m_path, ec);
}

std::string sysTestDataFolder::file(const std::string& relative) const {
  return m_path + "/" + relative;
}

bool sysTestDataFolder::write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  const std::filesystem::path full = file(relative);
  std::error_code ec;
  std::filesystem::create_directories(full.parent_path(), ec);
  FILE* f = std::fopen(full.c_str(), "wb");
  if (f == nullptr)
    return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool sysTestDataFolder::write(const std::string& relative, const std::string& text) const {
  return write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> sysTestPattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}
