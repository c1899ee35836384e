#include "engine/inputs/input_semantics.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Radad::PInputs {
namespace {

template <class T>
std::vector<std::string> listedNames() {
  PArray<T*> array;
  EXPECT_EQ(listAll<T>(array), kResultOk);
  std::vector<std::string> names;
  for (T* entry : array) {
    names.emplace_back(entry->m_name);
  }
  return names;
}

TEST(InputSemantics, SharedValuesAreDistinctInstances) {
  PInputJoypadButtonSemantic* x = findByName<PInputJoypadButtonSemantic>("Button_X");
  PInputJoypadButtonSemantic* square = findByName<PInputJoypadButtonSemantic>("Button_Square");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(square, nullptr);
  EXPECT_NE(x, square);
  EXPECT_EQ(x->getValue(), 11);
  EXPECT_EQ(square->getValue(), 11);
  // The channel vocabulary holds the mouse and pad names on one numbering.
  EXPECT_EQ(findByName<PInputChannelSemantic>("Button_LeftMB")->getValue(), 11);
  EXPECT_EQ(findByName<PInputChannelSemantic>("Button_X")->getValue(), 11);
}

TEST(InputSemantics, LookupIsExactAndParseReportsMissingNames) {
  EXPECT_EQ(findByName<PInputKeySemantic>("key_a"), nullptr);
  EXPECT_EQ(findByName<PInputKeySemantic>(nullptr), nullptr);
  PInputKeySemantic* found = reinterpret_cast<PInputKeySemantic*>(1);
  EXPECT_EQ(parseSemantic(&found, "key_a"), kResultNotFound);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(parseSemantic(&found, "Key_A"), kResultOk);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getValue(), 30);
  // The descriptor's slot and its text hooks agree with the free functions.
  PNamedSemanticDescriptor& d = semanticDescriptor<PInputKeySemantic>();
  EXPECT_EQ(d.findByName("Key_A"), found);
  const char* name = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(d.m_referenceWriter(found, &name, &length), kResultOk);
  EXPECT_STREQ(name, "Key_A");
  EXPECT_EQ(length, 6u);
  void* read = nullptr;
  EXPECT_EQ(d.m_referenceReader("Key_Nothing", &read), kResultNotFound);
  EXPECT_EQ(d.m_referenceReader("Key_A", &read), kResultOk);
  EXPECT_EQ(read, found);
}

struct ValueCase {
  const char* m_name;
  int32_t m_value;
};

TEST(InputSemantics, KeyChannelsFollowTheKeyTable) {
  const ValueCase cases[] = {{"Key_A", 30},         {"Key_1", 56},           {"Key_0", 65},
                             {"Key_Escape", 66},    {"Key_F1", 67},          {"Key_Enter", 79},
                             {"Key_Left", 93},      {"Key_Numpad_1", 103},   {"Key_Left_Control", 119},
                             {"Key_AccentGrave", 125}, {"Empty", 0}};
  for (const ValueCase& c : cases) {
    PInputKeySemantic* key = findByName<PInputKeySemantic>(c.m_name);
    ASSERT_NE(key, nullptr) << c.m_name;
    EXPECT_EQ(key->getValue(), c.m_value) << c.m_name;
    EXPECT_EQ(findByName<PInputChannelSemantic>(c.m_name)->getValue(), c.m_value) << c.m_name;
  }
}

TEST(InputSemantics, ListingOrders) {
  const std::vector<std::string> keys = listedNames<PInputKeySemantic>();
  ASSERT_EQ(keys.size(), 97u);
  EXPECT_EQ(keys.front(), "Key_A");
  EXPECT_EQ(keys[96], "Empty");

  const std::vector<std::string> types = listedNames<PInputTypeSemantic>();
  ASSERT_EQ(types.size(), 27u);
  EXPECT_EQ(types.front(), "MotionControllerButton");
  EXPECT_EQ(types.back(), "Key");

  const std::vector<std::string> pad = listedNames<PInputJoypadButtonSemantic>();
  ASSERT_EQ(pad.size(), 44u);
  EXPECT_EQ(pad[0], "Button_0");
  EXPECT_EQ(pad[2], "Button_X");
  EXPECT_EQ(pad[42], "Button_Left");
  EXPECT_EQ(pad[43], "Empty");

  EXPECT_EQ(listedNames<PInputAxisSemantic>(),
            (std::vector<std::string>{"Gyro", "ZAxis_2", "YAxis_2", "XAxis_2", "ZAxis_1", "YAxis_1", "XAxis_1",
                                      "ZAxis_0", "YAxis_0", "XAxis_0"}));
  EXPECT_EQ(findByName<PInputAxisSemantic>("Gyro")->m_value, 10);
  EXPECT_EQ(listedNames<PInputMouseButtonSemantic>(),
            (std::vector<std::string>{"Button_LeftMB", "Button_MiddleMB", "Button_RightMB", "Empty"}));
  EXPECT_EQ(listedNames<PInputMotionControllerButtonSemantic>(),
            (std::vector<std::string>{"Button_T", "Button_Move", "Button_Square", "Button_Cross", "Button_Circle",
                                      "Button_Triangle", "Button_Select", "Button_Start", "Empty"}));

  const std::vector<std::string> channels = listedNames<PInputChannelSemantic>();
  ASSERT_EQ(channels.size(), 143u);
  EXPECT_EQ(channels[0], "Button_0");
  EXPECT_EQ(channels[3], "Button_LeftMB");   // after the three pad names of 11
  EXPECT_EQ(channels[4], "Button_1");
  EXPECT_EQ(channels[7], "Button_MiddleMB");
  EXPECT_EQ(channels[11], "Button_RightMB");
  EXPECT_EQ(channels[46], "Key_A");
  EXPECT_EQ(channels[142], "Empty");
  EXPECT_EQ(findByName<PInputChannelSemantic>("Button_Move"), nullptr);
  EXPECT_EQ(findByName<PInputChannelSemantic>("XAxis_0"), nullptr);
}

TEST(InputSemantics, ListAllReusesStorageOfTheSameCount) {
  PArray<PInputMouseButtonSemantic*> array;
  ASSERT_EQ(listAll<PInputMouseButtonSemantic>(array), kResultOk);
  PInputMouseButtonSemantic* const* storage = array.data();
  ASSERT_EQ(listAll<PInputMouseButtonSemantic>(array), kResultOk);
  EXPECT_EQ(array.data(), storage);
  PArray<PInputKeySemantic*> keys;
  ASSERT_EQ(listAll<PInputKeySemantic>(keys), kResultOk);
  EXPECT_EQ(keys.count(), 97u);
}

TEST(InputSemantics, DescriptorsJoinTheEngineWideList) {
  PNamedSemanticDescriptor& axis = semanticDescriptor<PInputAxisSemantic>();
  EXPECT_STREQ(axis.m_name, "PInputAxisSemantic");
  EXPECT_EQ(axis.m_size, 32u);
  EXPECT_EQ(semanticDescriptor<PInputTypeSemantic>().m_size, 24u);
  bool found = false;
  for (PNamedSemanticDescriptor* d = PNamedSemanticDescriptor::firstDescriptor(); d != nullptr; d = d->nextDescriptor()) {
    found = found || d == &axis;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(axis.asNamedSemanticDescriptor(), &axis);
}

TEST(InputSemantics, FirstRegistrationOfANameWins) {
  // The vocabulary registers its names on first use.
  ASSERT_NE(findByName<PInputMouseButtonSemantic>("Button_LeftMB"), nullptr);
  PInputMouseButtonSemantic duplicate("Button_LeftMB", 99);
  EXPECT_FALSE(duplicate.registerSemantic());
  EXPECT_EQ(findByName<PInputMouseButtonSemantic>("Button_LeftMB")->getValue(), 11);
}

} // namespace
} // namespace Radad::PInputs
