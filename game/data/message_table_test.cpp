#include "game/data/message_table.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "system/testsupport/offs3_builder.h"
#include "game/data/testsupport/message_image.h"

namespace {

class MessageTableTest : public ::testing::Test {
protected:
  void TearDown() override { publishMessageTable(nullptr, 0); }
  void publish(const std::vector<uint8_t>& image) {
    publishMessageTable(image.data(), static_cast<int64_t>(image.size()));
  }
};

TEST_F(MessageTableTest, SubstitutionReplacesTheIdOnceByTheFirstMatchingPair) {
  const std::vector<uint8_t> image = messageImage(
      {{504102, "Lost treasure"}, {582021, "Treasure (new)"}, {571060, "old"}, {571061, "new"}, {7610534, "far"},
       {582002, "far, now"}});
  publish(image);
  EXPECT_STREQ("Treasure (new)", getMessageText(504102, true));
  EXPECT_STREQ("Lost treasure", getMessageText(504102, false));
  EXPECT_STREQ("Lost treasure", getMessageText(504102));
  EXPECT_STREQ("new", getMessageText(571060, true));
  EXPECT_STREQ("far, now", getMessageText(7610534, true));
  // An id that is only a replacement is not replaced again.
  EXPECT_STREQ("Treasure (new)", getMessageText(582021, true));

  const int32_t pairs[][2] = {{7610534, 582002}, {516840, 517344}, {521016, 582012}, {521017, 582014},
                              {521065, 582016},  {521000, 582017}, {521006, 582018}, {521005, 582019},
                              {504102, 582021},  {504103, 582023}, {504104, 582025}, {570033, 582027},
                              {571060, 571061},  {2136005, 582041}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(pair[1], substituteMessageId(pair[0])) << pair[0];
    EXPECT_EQ(pair[1], substituteMessageId(substituteMessageId(pair[0]))) << "chained at " << pair[0];
  }
  for (const int32_t unlisted : {-1, 0, 504101, 582021, 571061, 2136006})
    EXPECT_EQ(unlisted, substituteMessageId(unlisted));
}

TEST_F(MessageTableTest, WhatCannotBeFoundIsTheEmptyTextNeverNull) {
  const std::vector<uint8_t> good = messageImage({{10, "ten"}, {3000000, "three million"}});
  std::vector<uint8_t> unterminated = Offs3Builder(kOffs3Plain, true)
                                          .add(5, offs3Bytes("no end"))
                                          .add(6, offs3Bytes(std::string_view("fine\0", 5)))
                                          .build();
  std::vector<uint8_t> notOffs3 = good;
  std::memcpy(notOffs3.data(), "OFS2", 4);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 8);

  publish(good);
  EXPECT_STREQ("three million", getMessageText(3000000));
  for (const int32_t id : {-5, 0, 11, 2999999, 3000001, 504102}) {
    ASSERT_NE(nullptr, getMessageText(id, true));
    EXPECT_STREQ("", getMessageText(id, true)) << id;
  }

  publish(unterminated);
  EXPECT_STREQ("", getMessageText(5));
  EXPECT_STREQ("fine", getMessageText(6));

  for (const std::vector<uint8_t>* bad : {&notOffs3, &truncated}) {
    publish(*bad);
    EXPECT_STREQ("", getMessageText(10));
  }
  publishMessageTable(nullptr, 0);
  EXPECT_EQ(nullptr, messageTableImage());
  EXPECT_STREQ("", getMessageText(10));
}

TEST_F(MessageTableTest, ATableWithoutIdsIsReadByRow) {
  std::vector<uint8_t> text = offs3Bytes("row two");
  text.push_back(0);
  const std::vector<uint8_t> image =
      Offs3Builder(kOffs3Plain, false).add(offs3Bytes(std::string_view("zero\0", 5))).addNoData(0).add(text).build();
  publish(image);
  EXPECT_STREQ("zero", getMessageText(0));
  EXPECT_STREQ("", getMessageText(1));
  EXPECT_STREQ("row two", getMessageText(2));
  EXPECT_STREQ("", getMessageText(3));
}

TEST_F(MessageTableTest, TextsOfAnEarlierTableStayValidAfterAReload) {
  const std::vector<uint8_t> first = messageImage({{1, "first"}});
  const std::vector<uint8_t> second = messageImage({{1, "second"}});
  publish(first);
  const char* old = getMessageText(1);
  publish(second);
  EXPECT_EQ(second.data(), messageTableImage());
  EXPECT_STREQ("second", getMessageText(1));
  EXPECT_STREQ("first", old);
}

// Readers on four threads while the table is published again and again: every
// text seen is one of the published ones (run under tsan as well).
TEST_F(MessageTableTest, ReadersOnOtherThreadsSeeWholeTables) {
  const std::vector<uint8_t> a = messageImage({{7, "seven a"}, {504102, "x"}, {582021, "sub a"}});
  const std::vector<uint8_t> b = messageImage({{7, "seven b"}, {504102, "y"}, {582021, "sub b"}});
  publish(a);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> bad{0};
  std::vector<std::thread> readers;
  for (int32_t t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string seven = getMessageText(7);
        const std::string sub = getMessageText(504102, true);
        if ((seven != "seven a" && seven != "seven b") || (sub != "sub a" && sub != "sub b"))
          bad.fetch_add(1);
      }
    });
  }
  for (int32_t i = 0; i < 200; ++i)
    publish(i % 2 ? a : b);
  stop.store(true);
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(0, bad.load());
}

} // namespace
