// The game's crash filter: on the first fault of the process it writes one
// crash report into the user's data folder, named by a hash of that folder and
// the user name, so the same user on the same installation always gets the
// same name and a later crash overwrites the earlier report.
//
// The filter runs in a signal handler on the faulting thread: nothing in it
// allocates or locks. Its base name is therefore built when it is installed
// (installGameCrashHook); a filter that was never prepared, or whose names do
// not fit the 260-character paths, writes nothing. Every path is at most 260
// characters with its terminator; a folder too long for that refuses the
// report rather than shortening the name.
//
// The picture of the last frame that goes beside the dump is skipped: there is
// no renderer to read the back buffer from yet.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Crash {
struct CrashInfo;
}

constexpr size_t kCrashPathSize = 260;   // every path, terminator included
constexpr size_t kCrashKeySize = 520;    // the hashed key text, terminator included
constexpr size_t kCrashFolderSize = 512; // the folder text, terminator included
constexpr size_t kCrashUserSize = 260;   // the user name, terminator included

// 64-bit FNV-1a of a C string (the start value for an empty one).
uint64_t gameCrashNameHash(const char* text);

// The folder text: folder with every '\' made '/' and one trailing '/'. False
// when folder is null or empty or the text does not fit size bytes.
bool makeCrashFolderText(char* out, size_t size, const char* folder);

// Fills out (kCrashPathSize bytes) with the base name, without extension: the
// folder text, then the FNV-1a hash in lower-case hex without leading zeros of
// the key text, which is the folder text, '_' and the user name (the folder
// text alone when user is null, empty or too long to be read). So folder
// "C:\A\userdata\" and user "u" hash "C:/A/userdata/_u". False, with out
// empty, when a text or a path with its extension does not fit.
bool makeCrashReportBaseName(char out[kCrashPathSize], const char* folder, const char* user);

// Builds the names of the process's report from folder and user; false (and
// no report will be written) when they do not fit.
bool prepareCrashReport(const char* folder, const char* user);
// The prepared base name ("" when not prepared).
const char* crashReportBaseName();

// Prepares the report from the user data folder and the user name, and makes
// writeCrashReportOnce the engine's crash hook. False when the names do not fit
// (the hook is installed all the same and only answers 1).
bool installGameCrashHook();

// The filter. The caller that first gets here writes the report; every call
// returns 1 (handled). Other threads that fault while the report is written
// wait for it (a few seconds at most) before they answer, so that ending the
// process does not cut the report short.
int32_t writeCrashReportOnce(const Platform::Crash::CrashInfo* info);
// Writes the dump at the prepared base name + ".dmp"; the crash-dump writer's
// result, 0 when nothing was prepared.
int32_t writeGameCrashReport(const Platform::Crash::CrashInfo* info);
