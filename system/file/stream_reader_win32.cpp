#include "system/file/stream_reader_win32.h"

#include "system/file/cri_fs.h"

namespace Radad::PCommon {

PStreamReaderWin32::PStreamReaderWin32(const char* path) {
  initialize(path);
}

PStreamReaderWin32::~PStreamReaderWin32() {
  close(); // before the file reader's destructor, which would close m_handle as a descriptor
}

PResult PStreamReaderWin32::initialize(const char* path) {
  return open(path) ? kResultOk : kResultCannotOpen;
}

bool PStreamReaderWin32::open(const char* path) {
  close();
  m_position = 0;
  m_fileSize = 0;
  m_fileSizeKnown = false;
  m_size = PSerialization::kStreamSizeUnknown;
  if (path != nullptr)
    m_name = path;
  CCriFs* fs = CCriFs::instance();
  const Platform::Media::Loader* handle = fs != nullptr && path != nullptr ? fs->openFile(path) : nullptr;
  if (handle == nullptr) {
    m_openResult = kResultCannotOpen;
    return false;
  }
  m_loaderHandle = handle;
  m_loader = fs->findLoader(handle);
  m_handle = 0; // not a descriptor: the loader handle is kept beside it
  m_fileSize = fs->getFileSize(handle);
  m_fileSizeKnown = true;
  m_size = m_fileSize;
  m_openResult = kResultOk;
  return true;
}

bool PStreamReaderWin32::close() {
  if (m_loaderHandle == nullptr)
    return false;
  CCriFs* fs = CCriFs::instance();
  const bool released = fs != nullptr && fs->closeFile(m_loaderHandle) == 0;
  m_loaderHandle = nullptr;
  m_loader = nullptr;
  m_handle = -1;
  return released;
}

bool PStreamReaderWin32::isOpen() const {
  return m_loaderHandle != nullptr;
}

int64_t PStreamReaderWin32::read(void* buffer, int64_t count) {
  CCriFs* fs = CCriFs::instance();
  if (fs == nullptr || m_loaderHandle == nullptr)
    return 0;
  return fs->readFile(m_loaderHandle, buffer, count, m_position);
}

int64_t PStreamReaderWin32::skip(int64_t count) {
  if (m_loaderHandle == nullptr || count < 0 || m_position > m_fileSize || count > m_fileSize - m_position)
    return 0;
  return count;
}

int32_t PStreamReaderWin32::fileLength() const {
  CCriFs* fs = CCriFs::instance();
  return fs != nullptr && m_loaderHandle != nullptr ? fs->getFileSize(m_loaderHandle) : 0;
}

} // namespace Radad::PCommon
