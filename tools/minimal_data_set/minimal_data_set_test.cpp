#include "tools/minimal_data_set/minimal_data_set.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/message_table.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/game_data_folder.h"
#include "system/file/offs3.h"

namespace {

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MinimalDataSetTest : public GameDataTest {};

// The set, written into the test's data folder, loads through the sys-data
// loader with the full-size tables and nothing else.
TEST_F(MinimalDataSetTest, TheWrittenSetLoadsWithTheFullSizeTablesOnly) {
  ASSERT_TRUE(m_data.ready());
  const std::string root = m_data.folder().path();
  std::vector<std::string> written;
  ASSERT_TRUE(writeMinimalRunDataSet(root, &written));
  EXPECT_EQ((std::vector<std::string>{root + "/boot_param.txt", root + "/data/sys/sys",
                                      root + "/data/msg/localize_msg.dat"}),
            written);
  const std::vector<uint8_t> bootParam = readBytes(root + "/boot_param.txt");
  EXPECT_EQ("MOUNT_TYPE=dir\n", std::string(bootParam.begin(), bootParam.end()));

  const std::vector<uint8_t> pack = readBytes(root + "/data/sys/sys");
  COffs3 reader;
  ASSERT_TRUE(reader.parse(pack.data(), static_cast<int64_t>(pack.size())));
  EXPECT_FALSE(reader.hasIds());
  EXPECT_EQ(kSysTableCount, reader.getCount(false));

  ASSERT_EQ(kSysTableReady, loadSysData());
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    const int32_t expected = i == 7 ? 700 : i == 29 ? 608 : i == 30 ? 1284 : i == 55 ? 64 : 0;
    ASSERT_EQ(expected, sysTableSize[i]) << i;
    for (int32_t b = 0; b < expected; ++b)
      ASSERT_EQ(0, sysTableData[i][b]) << i;
  }

  const std::vector<uint8_t> messages = readBytes(root + "/data/msg/localize_msg.dat");
  publishMessageTable(messages.data(), static_cast<int64_t>(messages.size()));
  EXPECT_STREQ("Treasure", getMessageText(504102));
  EXPECT_STREQ("Treasure found", getMessageText(504102, true));
  EXPECT_STREQ("Unknown item", getMessageText(520401));
  publishMessageTable(nullptr, 0);
}

TEST(MinimalDataSetWriteTest, AFolderThatCannotBeMadeFails) {
  std::vector<std::string> written;
  EXPECT_FALSE(writeMinimalRunDataSet("/proc/no_such_place/run", &written));
  EXPECT_TRUE(written.empty());
}

} // namespace
