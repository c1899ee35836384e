// The store platform's game language and its language index, and the beta
// branch query.
#pragma once

#include <cstdint>

// The store platform's current game-language name, cached in a 16-byte buffer
// after the first non-empty answer; null while the platform answers nothing.
const char* getStoreLanguage();
// The language index of a name: "japanese" 0, "english" 1, "french" 2,
// "spanish" 3, "german" 4, "italian" 5, "russian" 8, "koreana" 9, "tchinese" 10,
// "schinese" 11, "brazilian" 17, "latam" 20; any other name, and null, 1.
int32_t storeLanguageIndex(const char* name);
// storeLanguageIndex of getStoreLanguage.
int32_t storeLanguageIndexCurrent();

// The language the headless store platform is configured with ("english"
// until set; an empty name makes the platform answer nothing). Tests and the
// executable's configuration set it; the cache keeps the first non-empty answer.
void storeSetConfiguredLanguage(const char* name);
// Forgets the cached answer (tests).
void storeResetLanguageCache();

// Whether the game runs from a beta branch, asked once and cached: the
// headless platform has none.
bool storeIsBetaBranch();
