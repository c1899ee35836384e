// Result codes of fallible engine operations. A caller hands a callee's
// non-zero result back unchanged.
#pragma once

#include <cstdint>

namespace Radad {

using PResult = uint32_t;

constexpr PResult kResultOk = 0;
constexpr PResult kResultNullArgument = 1;     // a required argument is null or nothing is bound
constexpr PResult kResultOutOfRange = 5;       // a value out of range
constexpr PResult kResultInvalidData = 6;      // invalid cluster file data
constexpr PResult kResultBadFormat = 7;        // an unusable configuration or format
constexpr PResult kResultFailed = 9;           // a read, platform call or creation failed
constexpr PResult kResultCannotOpen = 10;      // a file cannot be opened
constexpr PResult kResultNotOpen = 11;         // a stream used before it was opened
constexpr PResult kResultCannotWrite = 12;     // a file exists but cannot be opened for writing
constexpr PResult kResultOutOfMemory = 13;     // memory exhausted
constexpr PResult kResultBatchFull = 14;       // a job batch is full
constexpr PResult kResultNoStorage = 17;       // an instance list without storage
constexpr PResult kResultDuplicate = 18;       // a duplicate, or already done
constexpr PResult kResultNotFound = 19;        // a name or class not found
constexpr PResult kResultRefused = 20;         // cannot be represented, or refused
constexpr PResult kResultMissing = 21;         // something required is missing
constexpr PResult kResultAlreadyCreated = 22;  // already created
constexpr PResult kResultNotSupported = 23;    // not supported

// A short text for a result code ("invalid data"), for messages; null for a
// code without one.
constexpr const char* resultText(PResult result) {
  switch (result) {
    case kResultOk: return "ok";
    case kResultNullArgument: return "null argument";
    case kResultOutOfRange: return "out of range";
    case kResultInvalidData: return "invalid data";
    case kResultBadFormat: return "bad format";
    case kResultFailed: return "failed";
    case kResultCannotOpen: return "cannot open";
    case kResultNotOpen: return "not open";
    case kResultCannotWrite: return "cannot write";
    case kResultOutOfMemory: return "out of memory";
    case kResultBatchFull: return "batch full";
    case kResultNoStorage: return "no storage";
    case kResultDuplicate: return "duplicate";
    case kResultNotFound: return "not found";
    case kResultRefused: return "refused";
    case kResultMissing: return "missing";
    case kResultAlreadyCreated: return "already created";
    case kResultNotSupported: return "not supported";
    default: return nullptr;
  }
}

} // namespace Radad
