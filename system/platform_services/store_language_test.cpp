#include "system/platform_services/store_language.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreLanguage, IndexTableWithEnglishForAnyOtherName) {
  struct Case {
    const char* name;
    int32_t index;
  };
  const Case cases[] = {{"japanese", 0}, {"english", 1},   {"french", 2},     {"spanish", 3},
                        {"german", 4},   {"italian", 5},   {"russian", 8},    {"koreana", 9},
                        {"tchinese", 10}, {"schinese", 11}, {"brazilian", 17}, {"latam", 20},
                        {"korean", 1},   {"Japanese", 1},  {"", 1},           {nullptr, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(storeLanguageIndex(c.name), c.index) << (c.name != nullptr ? c.name : "(null)");
  }
}

TEST(StoreLanguage, CachedAfterTheFirstNonEmptyAnswer) {
  storeResetLanguageCache();
  storeSetConfiguredLanguage("");
  EXPECT_EQ(getStoreLanguage(), nullptr);
  storeSetConfiguredLanguage("german");
  EXPECT_STREQ(getStoreLanguage(), "german");
  storeSetConfiguredLanguage("french");
  EXPECT_STREQ(getStoreLanguage(), "german");
  EXPECT_EQ(storeLanguageIndexCurrent(), 4);
  storeSetConfiguredLanguage("english");
  storeResetLanguageCache();
  EXPECT_STREQ(getStoreLanguage(), "english");
  EXPECT_FALSE(storeIsBetaBranch());
}

} // namespace
