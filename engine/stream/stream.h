// Engine streams: the base record every stream carries, the reader interface
// and the reader over a file on disk. Clusters and file jobs read through these.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/result.h"

namespace Radad::PSerialization {

// Size value of a stream whose length is not known.
constexpr int64_t kStreamSizeUnknown = 0xFFFFFFFF;

// Base of all streams.
class PStream {
public:
  virtual ~PStream() = default;

  // Result of the last open: kResultNotOpen until the stream has been opened.
  PResult openResult() const { return m_openResult; }
  const char* name() const { return m_name.c_str(); }
  // Byte position; callers advance it by what reads and skips return.
  int64_t position() const { return m_position; }
  void setPosition(int64_t position) { m_position = position; }
  // Byte length, or kStreamSizeUnknown.
  int64_t size() const { return m_size; }

protected:
  PResult m_openResult = kResultNotOpen;
  std::string m_name;
  int64_t m_position = 0;
  int64_t m_size = kStreamSizeUnknown;
};

// A stream that is read from.
class PStreamReader : public PStream {
public:
  ~PStreamReader() override = default;
  // Releases what the stream holds; true when something was released.
  virtual bool close() = 0;
  // Whether the stream can be read.
  virtual bool isOpen() const = 0;
  // Opens the named source; true on success.
  virtual bool open(const char* name) = 0;
  // Closes, then opens the stored name again.
  virtual bool reopen();
  // Reads up to count bytes into buffer; the bytes read.
  virtual int64_t read(void* buffer, int64_t count) = 0;
  // Moves forward by count bytes; the bytes skipped (0 on failure).
  virtual int64_t skip(int64_t count) = 0;
};

// Reader over a file on disk.
class PStreamReaderFile : public PStreamReader {
public:
  PStreamReaderFile() = default;
  // Opens the file at once; see openResult().
  explicit PStreamReaderFile(const char* path);
  ~PStreamReaderFile() override;
  PStreamReaderFile(const PStreamReaderFile&) = delete;
  PStreamReaderFile& operator=(const PStreamReaderFile&) = delete;

  bool close() override;
  bool isOpen() const override;
  // Opens path for reading (closing any file first). openResult() becomes 0,
  // kResultNullArgument for a null path or kResultCannotOpen.
  bool open(const char* path) override;
  // Reopens and sets the position back to 0.
  bool reopen() override;
  // Loops until count bytes are read, the end is reached or a read fails.
  int64_t read(void* buffer, int64_t count) override;
  // Moves the file offset relative to the current one; 0 on failure.
  int64_t skip(int64_t count) override;

  // The file's size and whether it is known.
  int64_t fileSize() const { return m_fileSize; }
  bool fileSizeKnown() const { return m_fileSizeKnown; }

protected:
  int64_t m_fileSize = 0;
  bool m_fileSizeKnown = false;
  int64_t m_handle = -1; // the descriptor, -1 when closed
};

} // namespace Radad::PSerialization
