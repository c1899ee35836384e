// Absolute paths under the program's folder, for binding data folders and packs.
#pragma once

#include <cstdint>

constexpr int32_t kAbsolutePathSize = 1024;

// Writes the program's base folder (the executable's folder, with its trailing
// slash) followed by relative into out (kAbsolutePathSize bytes). False, with
// out holding an empty string, when relative is null, the folder cannot be
// read or the result does not fit: a cut path would name another file.
bool makeAbsolutePath(char* out, const char* relative);

// Test hook: replaces the base folder (null: the executable's folder again).
void setAbsolutePathBase(const char* folder);
