// UTF-8 and UTF-16 conversions and measurements for message text, names and
// network strings, and bounded string lengths.
//
// The UTF-8 readers take untrusted text: each stops at the terminating 0, also
// when it comes inside a multi-byte sequence (that incomplete character is
// dropped), and never reads past it. UTF-16 text is char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

// Length of the UTF-8 sequence a byte starts: 1 for 0x00-0x7F, 2 for 0xC0-0xDF,
// 3 for 0xE0-0xEF, 4 for 0xF0-0xF7, 5 for 0xF8-0xFB, 0 for anything else
// (continuation bytes and 0xFC-0xFF).
int32_t utf8LeadLength(uint8_t b);

// Number of characters, stepping by whole sequences; 0 when any lead byte is
// invalid (also for null). A sequence cut short by the terminator is not counted.
int32_t utf8CountChars(const char* s);

// Bytes of the first line: up to a line feed (not included) or the end, in
// whole sequences, at most 512 characters; stops before an invalid lead byte
// and before a sequence cut short by the terminator. 0 for null.
int32_t utf8LineBytes(const char* s);

// Removes an incomplete character from the end: looks back over at most the
// last five bytes for the last byte that can start a character; when its
// sequence length differs from the bytes from it to the end, cuts the string
// there. Returns the number of bytes removed (0 when none, or for null).
int32_t utf8TrimIncomplete(char* s);

// Copies at most size - 1 bytes of src (less when src ends first), terminates
// dst, then removes an incomplete character from its end. Does nothing when
// dst is null or size <= 0; a null src gives an empty dst.
void utf8CopyTrim(char* dst, const char* src, int32_t size);

// Decodes UTF-8 into one UTF-16 unit per 1-, 2- or 3-byte sequence. Lossy by
// design: characters above U+FFFF are dropped (their lead byte, 0xF0 or above,
// and every stray continuation byte are skipped one byte at a time), and
// 3-byte encodings of surrogate halves become lone surrogate units. Continuation
// bytes are not checked beyond being non-zero.
// Writes at most capacity - 1 units and a terminating 0; returns the units
// written plus one for the terminator. When out is null or capacity <= 0
// (no room) nothing is written and the whole text is counted. A null s gives 0
// (and an empty out when there is room).
int32_t utf8ToUtf16(char16_t* out, const char* s, int32_t capacity);

// utf8ToUtf16 into one process-wide buffer of 512 units, returned. The buffer
// is shared and not thread-safe: the result is valid until the next call from
// any thread, and only one thread may use this function.
const char16_t* utf8ToUtf16Shared(const char* s);

// Encodes UTF-16 as UTF-8, each unit on its own: 1 byte below 0x80, 2 below
// 0x800, else 3 (surrogate halves included, so a pair becomes two 3-byte
// sequences rather than one 4-byte character). Never writes a sequence that
// would leave no room for the terminating 0, which always ends the output.
// Returns the bytes written plus one when the whole source fit, else the bytes
// written. When out is null or capacity <= 0 (no room) nothing is written and
// the whole text is counted (bytes plus one). A null s gives 0 (and an empty
// out when there is room).
int32_t utf16ToUtf8(char* out, const char16_t* s, int32_t capacity);

// Length of s, at most max; 0 for null.
std::size_t strnlenSafe(const char* s, std::size_t max);
// strnlenSafe with a bound of 128.
std::size_t strnlenSafe(const char* s);
// Length of real wchar_t text (32-bit units here), at most max; 0 for null.
std::size_t wcsnlenSafe(const wchar_t* s, std::size_t max);
