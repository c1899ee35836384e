#include "tools/minimal_data_set/minimal_data_set.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/data/sys_tables.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/testsupport/offs3_builder.h"

namespace {

// Sys tables the start-up copies at a fixed size, and that size.
struct FullSizeTable {
  int32_t index;
  size_t size;
};
constexpr FullSizeTable kFullSizeTables[] = {{7, 700}, {29, 608}, {30, 1284}, {55, 64}};

struct MessageText {
  int32_t id;
  const char* text;
};
constexpr MessageText kMessages[] = {
    {504102, "Treasure"},
    {520401, "Unknown item"},
    {582021, "Treasure found"},
};

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::vector<std::string>* written) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    return false;
  if (written != nullptr)
    written->push_back(path.string());
  return true;
}

std::vector<uint8_t> sysPack() {
  SysPackWriter pack = SysPackWriter::sysPack(SysPackWriter::Form::Index);
  for (int32_t i = 0; i < kSysTableCount; ++i)
    pack.leaveEmpty(i);
  for (const FullSizeTable& table : kFullSizeTables)
    pack.set(table.index, std::vector<uint8_t>(table.size, 0));
  return pack.build();
}

std::vector<uint8_t> messageTable() {
  Offs3Builder builder(kOffs3Plain, true);
  for (const MessageText& message : kMessages) {
    std::vector<uint8_t> text = offs3Bytes(message.text);
    text.push_back(0);
    builder.add(message.id, std::move(text));
  }
  return builder.build();
}

} // namespace

bool writeMinimalRunDataSet(const std::string& folder, std::vector<std::string>* written) {
  const std::filesystem::path root(folder);
  const std::string bootParam = "MOUNT_TYPE=dir\n";
  return writeFile(root / "boot_param.txt", std::vector<uint8_t>(bootParam.begin(), bootParam.end()), written) &&
         writeFile(root / "data" / "sys" / "sys", sysPack(), written) &&
         writeFile(root / "data" / "msg" / "localize_msg.dat", messageTable(), written);
}
