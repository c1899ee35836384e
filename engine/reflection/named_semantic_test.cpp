#include "engine/reflection/named_semantic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Radad {
namespace {

class TestButton final : public PNamedSemantic<TestButton> {
public:
  static constexpr const char* kSemanticTypeName = "TestButton";
  TestButton(const char* name, int32_t value) : PNamedSemantic(name), m_value(value) {}
  int32_t m_value;
};

// A vocabulary that grows by name; its created semantics live as long as the test program.
class TestPass final : public PNamedSemantic<TestPass> {
public:
  static constexpr const char* kSemanticTypeName = "TestPass";
  explicit TestPass(std::string name) : PNamedSemantic(nullptr), m_text(std::move(name)) { m_name = m_text.c_str(); }
  static TestPass* findOrCreate(const char* name) {
    if (TestPass* found = find(name)) {
      return found;
    }
    static std::vector<std::unique_ptr<TestPass>> created;
    created.push_back(std::make_unique<TestPass>(name));
    created.back()->registerSemantic();
    return created.back().get();
  }
  std::string m_text;
};

TEST(NamedSemantic, RegistrationKeepsTheFirstOfANameAndListsNewestFirst) {
  TestButton square("Button_Square", 11), cross("Button_Cross", 12), x("Button_X", 11), again("Button_Cross", 99);
  EXPECT_TRUE(square.registerSemantic());
  EXPECT_TRUE(cross.registerSemantic());
  EXPECT_TRUE(x.registerSemantic());
  EXPECT_FALSE(again.registerSemantic());

  auto& type = PNamedSemanticDescriptorForType<TestButton>::getInstance();
  EXPECT_STREQ("TestButton", type.m_name);
  EXPECT_EQ(sizeof(TestButton), type.m_size);
  EXPECT_EQ(&type, type.asNamedSemanticDescriptor());
  EXPECT_EQ(nullptr, type.asClassDescriptor());

  struct Case {
    const char* name;
    const TestButton* expected;
  } cases[] = {{"Button_Cross", &cross}, {"Button_X", &x}, {"Button_Square", &square}, {"button_x", nullptr},
               {"Button", nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, type.findByName(c.name)) << (c.name != nullptr ? c.name : "(null)");
  }
  EXPECT_NE(type.findByName("Button_X"), type.findByName("Button_Square"));
  EXPECT_STREQ("Button_X", type.getName(&x));
  EXPECT_EQ(nullptr, type.getName(nullptr));

  // Listing: resized when the count differs, filled newest first.
  PArray<TestButton*> all;
  ASSERT_EQ(kResultOk, all.resize(5));
  ASSERT_EQ(kResultOk, type.collectAll(&all));
  ASSERT_EQ(3u, all.count());
  EXPECT_EQ(&x, all[0]);
  EXPECT_EQ(&cross, all[1]);
  EXPECT_EQ(&square, all[2]);
  TestButton** const storage = all.data();
  ASSERT_EQ(kResultOk, type.collectAll(&all));
  EXPECT_EQ(storage, all.data());

  // Stored references are names with their terminator; unknown names give 19.
  const char* text = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(kResultOk, type.m_referenceWriter(&cross, &text, &length));
  EXPECT_STREQ("Button_Cross", text);
  EXPECT_EQ(13u, length);
  void* object = &square;
  EXPECT_EQ(kResultOk, type.m_referenceReader("Button_Square", &object));
  EXPECT_EQ(&square, object);
  EXPECT_EQ(kResultNotFound, type.m_referenceReader("Button_Circle", &object));
  EXPECT_EQ(nullptr, object);

  // Destroying a semantic unlinks it.
  {
    TestButton circle("Button_Circle", 13);
    ASSERT_TRUE(circle.registerSemantic());
    EXPECT_EQ(&circle, type.findByName("Button_Circle"));
  }
  EXPECT_EQ(nullptr, type.findByName("Button_Circle"));
  EXPECT_EQ(&x, PNamedSemantic<TestButton>::first());
}

TEST(NamedSemantic, DynamicVocabulariesCreateMissingNames) {
  auto& type = PNamedSemanticDescriptorForDynamicType<TestPass>::getInstance();
  EXPECT_EQ(nullptr, type.findByName(nullptr));
  void* opaque = type.findByName("Opaque");
  ASSERT_NE(nullptr, opaque);
  EXPECT_EQ(opaque, type.findByName("Opaque"));
  EXPECT_STREQ("Opaque", type.getName(opaque));
  // The stored-name reader finds without creating.
  void* object = nullptr;
  EXPECT_EQ(kResultNotFound, type.m_referenceReader("Shadow", &object));
  EXPECT_EQ(kResultOk, type.m_referenceReader("Opaque", &object));
  EXPECT_EQ(opaque, object);
}

TEST(NamedSemantic, DescriptorsJoinTheEngineWideListOnFirstUse) {
  PNamedSemanticDescriptor& buttons = PNamedSemanticDescriptorForType<TestButton>::getInstance();
  PNamedSemanticDescriptor& passes = PNamedSemanticDescriptorForDynamicType<TestPass>::getInstance();
  int found = 0;
  for (PNamedSemanticDescriptor* d = PNamedSemanticDescriptor::firstDescriptor(); d != nullptr;
       d = d->nextDescriptor()) {
    found += (d == &buttons) + (d == &passes);
  }
  EXPECT_EQ(2, found);
}

} // namespace
} // namespace Radad
