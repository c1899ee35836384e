// The game's crash hook: writes one crash report per process into the user's
// data folder, named by a hash of the folder and the user name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Crash {
struct CrashInfo;
}

// Writes the report on the first call in the process; returns 1 (handled) on every call.
int32_t gameCrashHook(const Platform::Crash::CrashInfo* info);

// 64-bit FNV-1a of a C string.
uint64_t gameCrashNameHash(const char* text);
// The report's base path: folder, "/", and the hash of "<folder>_<user>" (of the
// folder alone without a user name) in lower-case hex. False when it does not fit.
bool gameCrashBasePath(char* out, size_t size, const char* folder, const char* user);
