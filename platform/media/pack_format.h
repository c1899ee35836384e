// Our archive format, read by the archive file system's pack bindings and
// written by the pack tool and the test fixtures.
//
// Layout (little-endian): a 32-byte header; at tableOffset, entryCount 32-byte
// entry records followed by a block of stringBytes bytes holding every path and
// attribute string (not terminated); file data at the offsets the entries name.
// Paths use "/" and carry no leading "/".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Media {

constexpr char kPackMagic[4] = {'R', 'P', 'A', 'K'};
constexpr uint32_t kPackVersion = 1;
// Longest path or attribute string an entry may carry.
constexpr uint32_t kPackMaxStringLength = 1023;

struct PackHeader {
  char magic[4];       // kPackMagic
  uint32_t version;    // kPackVersion
  uint32_t entryCount;
  uint32_t stringBytes;
  uint64_t tableOffset;
  uint64_t reserved;
};
static_assert(sizeof(PackHeader) == 32);

struct PackEntryRecord {
  uint32_t pathOffset;      // into the string block
  uint32_t pathLength;
  uint32_t attributeOffset; // into the string block
  uint32_t attributeLength; // 0: no attribute string
  uint64_t dataOffset;      // from the start of the file
  uint64_t size;
};
static_assert(sizeof(PackEntryRecord) == 32);

// One entry of a checked table.
struct PackEntry {
  std::string path;
  std::string attribute;
  uint64_t dataOffset = 0;
  uint64_t size = 0;
};

// Checks a header against the file size: magic, version, and that the table
// and string block lie inside the file. False with a reason otherwise.
bool checkPackHeader(const PackHeader& header, uint64_t fileSize, std::string* error);
// Decodes the table and string block (tableBytes = entryCount * 32 + stringBytes
// bytes read from tableOffset): every string inside the block, no empty or
// over-long path, every data range inside the file. False with a reason otherwise.
bool parsePackTable(const PackHeader& header, const uint8_t* tableBytes, uint64_t fileSize,
                    std::vector<PackEntry>* entries, std::string* error);

// A file to put into a pack.
struct PackInput {
  std::string path;      // as it is looked up ("sys/a.bin")
  std::string attribute; // e.g. "CRI_CFATTR:ENC", or empty
  std::vector<uint8_t> data;
};
// Writes a pack file. False (with a reason) when a path is empty or too long,
// or the file cannot be written.
bool writePack(const char* filePath, const std::vector<PackInput>& inputs, std::string* error);

} // namespace Platform::Media
