// The main message window's timed text: a line shown for a number of frames.
// The window's screen does not exist yet, so it keeps what it was asked to
// show, in order, for the game's views and tests to read.
//
// Threads: characters show texts from their phase jobs; every call locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MainMessageText {
  std::u16string text;
  int32_t frames = 0;
};

// Shows text (null: nothing) for frames.
void showMainMessageTimedText(const char16_t* text, int32_t frames);
// The texts shown so far, oldest first, and emptying them (tests).
std::vector<MainMessageText> shownMainMessageTexts();
void clearMainMessageTexts();
