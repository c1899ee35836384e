#include "platform/media/pack_format.h"

#include <cstdio>
#include <cstring>

namespace Platform::Media {

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error != nullptr)
    *error = text;
  return false;
}

// True when [offset, offset + length) lies inside [0, limit), without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t limit) {
  return offset <= limit && length <= limit - offset;
}

} // namespace

bool checkPackHeader(const PackHeader& header, uint64_t fileSize, std::string* error) {
  if (std::memcmp(header.magic, kPackMagic, sizeof kPackMagic) != 0)
    return fail(error, "not a pack (bad magic)");
  if (header.version != kPackVersion)
    return fail(error, "unsupported pack version " + std::to_string(header.version));
  const uint64_t tableBytes = uint64_t{header.entryCount} * sizeof(PackEntryRecord) + header.stringBytes;
  if (header.tableOffset < sizeof(PackHeader) || !inside(header.tableOffset, tableBytes, fileSize))
    return fail(error, "entry table outside the file");
  return true;
}

bool parsePackTable(const PackHeader& header, const uint8_t* tableBytes, uint64_t fileSize,
                    std::vector<PackEntry>* entries, std::string* error) {
  entries->clear();
  entries->reserve(header.entryCount);
  const uint8_t* strings = tableBytes + uint64_t{header.entryCount} * sizeof(PackEntryRecord);
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    PackEntryRecord r;
    std::memcpy(&r, tableBytes + uint64_t{i} * sizeof r, sizeof r);
    const std::string where = "entry " + std::to_string(i) + ": ";
    if (r.pathLength == 0 || r.pathLength > kPackMaxStringLength || !inside(r.pathOffset, r.pathLength, header.stringBytes))
      return fail(error, where + "path outside the string block or of a bad length");
    if (r.attributeLength > kPackMaxStringLength || !inside(r.attributeOffset, r.attributeLength, header.stringBytes))
      return fail(error, where + "attribute outside the string block or too long");
    if (!inside(r.dataOffset, r.size, fileSize))
      return fail(error, where + "data outside the file");
    PackEntry e;
    e.path.assign(reinterpret_cast<const char*>(strings + r.pathOffset), r.pathLength);
    e.attribute.assign(reinterpret_cast<const char*>(strings + r.attributeOffset), r.attributeLength);
    if (e.path.find('\0') != std::string::npos || e.attribute.find('\0') != std::string::npos)
      return fail(error, where + "string holds a zero byte");
    e.dataOffset = r.dataOffset;
    e.size = r.size;
    entries->push_back(std::move(e));
  }
  return true;
}

bool writePack(const char* filePath, const std::vector<PackInput>& inputs, std::string* error) {
  std::string strings;
  std::vector<PackEntryRecord> records;
  records.reserve(inputs.size());
  const uint64_t tableOffset = sizeof(PackHeader);
  for (const PackInput& in : inputs) {
    if (in.path.empty() || in.path.size() > kPackMaxStringLength || in.attribute.size() > kPackMaxStringLength)
      return fail(error, "bad path or attribute length: \"" + in.path + "\"");
    PackEntryRecord r{};
    r.pathOffset = static_cast<uint32_t>(strings.size());
    r.pathLength = static_cast<uint32_t>(in.path.size());
    strings += in.path;
    r.attributeOffset = static_cast<uint32_t>(strings.size());
    r.attributeLength = static_cast<uint32_t>(in.attribute.size());
    strings += in.attribute;
    r.size = in.data.size();
    records.push_back(r);
  }
  uint64_t dataOffset = tableOffset + records.size() * sizeof(PackEntryRecord) + strings.size();
  dataOffset = (dataOffset + 15) & ~uint64_t{15};
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].dataOffset = dataOffset;
    dataOffset += records[i].size;
  }

  PackHeader h{};
  std::memcpy(h.magic, kPackMagic, sizeof kPackMagic);
  h.version = kPackVersion;
  h.entryCount = static_cast<uint32_t>(records.size());
  h.stringBytes = static_cast<uint32_t>(strings.size());
  h.tableOffset = tableOffset;

  FILE* f = std::fopen(filePath, "wb");
  if (f == nullptr)
    return fail(error, std::string("cannot create ") + filePath);
  bool ok = std::fwrite(&h, sizeof h, 1, f) == 1;
  if (ok && !records.empty())
    ok = std::fwrite(records.data(), sizeof(PackEntryRecord), records.size(), f) == records.size();
  if (ok && !strings.empty())
    ok = std::fwrite(strings.data(), 1, strings.size(), f) == strings.size();
  const int64_t pad = records.empty() ? 0 : static_cast<int64_t>(records[0].dataOffset) - static_cast<int64_t>(std::ftell(f));
  for (int64_t i = 0; ok && i < pad; ++i)
    ok = std::fputc(0, f) != EOF;
  for (const PackInput& in : inputs)
    if (ok && !in.data.empty())
      ok = std::fwrite(in.data.data(), 1, in.data.size(), f) == in.data.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::remove(filePath);
    return fail(error, std::string("cannot write ") + filePath);
  }
  return true;
}

} // namespace Platform::Media
