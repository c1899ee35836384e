#include "engine/stream/stream.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Radad::PSerialization {

namespace {
// Linux moves at most this many bytes per read call.
constexpr int64_t kMaxReadPerCall = 0x7ffff000;
} // namespace

bool PStreamReader::reopen() {
  close();
  std::string name = m_name;
  return open(name.c_str());
}

PStreamReaderFile::PStreamReaderFile(const char* path) {
  open(path);
}

PStreamReaderFile::~PStreamReaderFile() {
  PStreamReaderFile::close();
}

bool PStreamReaderFile::close() {
  if (m_handle < 0)
    return false;
  ::close(static_cast<int>(m_handle));
  m_handle = -1;
  return true;
}

bool PStreamReaderFile::isOpen() const {
  return m_handle >= 0;
}

bool PStreamReaderFile::open(const char* path) {
  close();
  m_position = 0;
  m_fileSize = 0;
  m_fileSizeKnown = false;
  m_size = kStreamSizeUnknown;
  if (path == nullptr) {
    m_openResult = kResultNullArgument;
    return false;
  }
  m_name = path;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    m_openResult = kResultCannotOpen;
    return false;
  }
  m_handle = fd;
  m_fileSize = st.st_size;
  m_fileSizeKnown = true;
  m_size = st.st_size;
  m_openResult = kResultOk;
  return true;
}

bool PStreamReaderFile::reopen() {
  const bool opened = PStreamReader::reopen();
  m_position = 0;
  return opened;
}

int64_t PStreamReaderFile::read(void* buffer, int64_t count) {
  if (m_handle < 0 || buffer == nullptr || count <= 0)
    return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = count - done < kMaxReadPerCall ? count - done : kMaxReadPerCall;
    const ssize_t got = ::read(static_cast<int>(m_handle), out + done, static_cast<size_t>(piece));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += got;
  }
  return done;
}

int64_t PStreamReaderFile::skip(int64_t count) {
  if (m_handle < 0)
    return 0;
  if (::lseek(static_cast<int>(m_handle), static_cast<off_t>(count), SEEK_CUR) < 0)
    return 0;
  return count;
}

} // namespace Radad::PSerialization
