// Streams that are written, and the file opening shared by the file streams.
#pragma once

#include <cstdint>

#include "engine/stream/stream.h"

namespace Radad::PSerialization {

// The file part of a file stream: its size, whether the size is known, and the
// descriptor (-1 when closed).
struct PFileRecord {
  int64_t m_fileSize = 0;
  bool m_fileSizeKnown = false;
  int64_t m_handle = -1;
};

// Opens the file at a UTF-8 path into file (which must be closed). For reading:
// an existing regular file, its size taken and marked known; 10 otherwise. For
// writing: opened or created without truncating it; when that fails, 12 if the
// file can be opened for reading, else 10. A null path: 1.
PResult openStreamFile(PFileRecord& file, const char* path, bool forReading);

// A stream that is written to.
class PStreamWriter : public PStream {
public:
  ~PStreamWriter() override = default;
  // Releases what the stream holds; true when something was released.
  virtual bool close() = 0;
  // Whether the stream can be written.
  virtual bool isOpen() const = 0;
  // Opens the named destination; true on success.
  virtual bool open(const char* name) = 0;
  // Closes, then opens the stored name again.
  virtual bool reopen();
  // Writes count bytes from buffer; true when all of them were written.
  virtual bool write(const void* buffer, int64_t count) = 0;
};

// Writer of a file on disk. Opening keeps the file's contents; closing cuts the
// file at the write offset, so what was written last is its whole content.
// Like readers, the writer leaves position() to the caller.
class PStreamWriterFile : public PStreamWriter {
public:
  PStreamWriterFile() = default;
  // Opens the file at once; see openResult().
  explicit PStreamWriterFile(const char* path);
  ~PStreamWriterFile() override;
  PStreamWriterFile(const PStreamWriterFile&) = delete;
  PStreamWriterFile& operator=(const PStreamWriterFile&) = delete;

  // Sets the end of the file at the write offset and closes it.
  bool close() override;
  bool isOpen() const override;
  // Opens path for writing (closing any file first); openResult() as openStreamFile gives.
  bool open(const char* path) override;
  // Loops until all count bytes are written; false when a write fails.
  bool write(const void* buffer, int64_t count) override;

private:
  PFileRecord m_file;
};

} // namespace Radad::PSerialization
