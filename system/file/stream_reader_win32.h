// The engine's file stream over the archive file system: clusters and file jobs
// open their files through the bound packs and directories with it.
#pragma once

#include <cstdint>

#include "engine/stream/stream.h"

namespace Platform::Media {
struct Loader;
}
class CCriFsLoaderObj;

namespace Radad::PCommon {

class PStreamReaderWin32 : public PSerialization::PStreamReaderFile {
public:
  PStreamReaderWin32() = default;
  // Opens path through the archive layer when it exists; see isOpen().
  explicit PStreamReaderWin32(const char* path);
  ~PStreamReaderWin32() override;

  // Opens path: 0, or 10 when the archive layer or the file is missing.
  PResult initialize(const char* path);

  // Releases the loader slot; true when it was released.
  bool close() override;
  bool isOpen() const override;
  bool open(const char* path) override;
  // Reads count bytes at the stream position (the whole count or nothing; the
  // caller advances the position by the result).
  int64_t read(void* buffer, int64_t count) override;
  // count when position + count stays within the file, else 0.
  int64_t skip(int64_t count) override;
  // The open file's size (0 when closed).
  int32_t fileLength() const;

private:
  const Platform::Media::Loader* m_loaderHandle = nullptr;
  CCriFsLoaderObj* m_loader = nullptr;
};

} // namespace Radad::PCommon
