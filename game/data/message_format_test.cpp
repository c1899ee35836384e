#include "game/data/message_format.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/message_table.h"
#include "system/testsupport/offs3_builder.h"

namespace {

class MessageFormatTest : public ::testing::Test {
protected:
  void SetUp() override {
    Offs3Builder builder(kOffs3Plain, true);
    const std::map<int32_t, std::string> texts = {
        {1, "{0} of {1}"}, {2, "caf\xC3\xA9 {7}{9}{x}"}, {3, "plain"}, {4, "{2}{2}"}};
    for (const auto& [id, text] : texts) {
      std::vector<uint8_t> bytes = offs3Bytes(text);
      bytes.push_back(0);
      builder.add(id, std::move(bytes));
    }
    m_image = builder.build();
    publishMessageTable(m_image.data(), static_cast<int64_t>(m_image.size()));
  }
  void TearDown() override { publishMessageTable(nullptr, 0); }
  std::vector<uint8_t> m_image;
};

TEST_F(MessageFormatTest, PlacesValuesBySlotAndWritesUtf16) {
  struct Case {
    int32_t messageId;
    std::vector<int32_t> slots; // per value; the rest -1
    int32_t capacity;
    bool ok;
    std::u16string text;
  };
  const Case cases[] = {
      {1, {0, 1}, 64, true, u"10 of -20"},
      {1, {1, 0}, 64, true, u"-20 of 10"},
      {1, {1}, 64, true, u"{0} of 10"},            // nothing placed at 0: the tag stays
      {2, {-1, -1, -1, 7}, 64, true, u"caf\u00e9 40{9}{x}"}, // value 3 at 7
      {4, {-1, -1, 2}, 64, true, u"3030"},
      {3, {}, 6, true, u"plain"},                   // exactly fits with its terminator
      {3, {}, 5, false, u""},                       // one unit short
      {99, {0}, 64, false, u""},                    // no such message
  };
  const int32_t values[kMessageFormatValueCount] = {10, -20, 30, 40, 50, 60, 70, 80};
  for (const Case& c : cases) {
    MessageFormatDescriptor descriptor;
    descriptor.messageId = c.messageId;
    for (size_t i = 0; i < c.slots.size(); ++i)
      descriptor.slots[i] = c.slots[i];
    char16_t out[64];
    out[0] = u'?';
    EXPECT_EQ(c.ok, formatMessageValues(descriptor, values, out, c.capacity)) << c.messageId;
    EXPECT_EQ(c.text, std::u16string(out)) << c.messageId;
  }
}

} // namespace
