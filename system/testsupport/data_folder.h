// A private temporary folder for tests that read and write files: created
// empty, removed with everything in it when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class sysTestDataFolder {
public:
  sysTestDataFolder();
  ~sysTestDataFolder();
  sysTestDataFolder(const sysTestDataFolder&) = delete;
  sysTestDataFolder& operator=(const sysTestDataFolder&) = delete;

  // The folder's absolute path, without a trailing "/".
  const std::string& path() const { return m_path; }
  // path() + "/" + relative.
  std::string file(const std::string& relative) const;
  // Writes a file under the folder, creating its parent folders; false on failure.
  bool write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  bool write(const std::string& relative, const std::string& text) const;

private:
  std::string m_path;
};

// count bytes where byte i is (seed + i * 7) mod 256: distinct per offset, so
// a read at the wrong place shows.
std::vector<uint8_t> sysTestPattern(size_t count, uint8_t seed);
