#include "engine/stream/stream_writer_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Radad::PSerialization {

namespace {

// Linux moves at most this many bytes per write call.
constexpr int64_t kMaxWritePerCall = 0x7ffff000;

// A descriptor for reading a regular file, or -1.
int openRegularForReading(const char* path, struct stat& st) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

} // namespace

PResult openStreamFile(PFileRecord& file, const char* path, bool forReading) {
  file.m_fileSize = 0;
  file.m_fileSizeKnown = false;
  file.m_handle = -1;
  if (path == nullptr)
    return kResultNullArgument;
  struct stat st {};
  if (forReading) {
    const int fd = openRegularForReading(path, st);
    if (fd < 0)
      return kResultCannotOpen;
    file.m_handle = fd;
    file.m_fileSize = st.st_size;
    file.m_fileSizeKnown = true;
    return kResultOk;
  }
  // No O_TRUNC: the file is cut at close, where the writing ended.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    file.m_handle = fd;
    return kResultOk;
  }
  const int probe = openRegularForReading(path, st);
  if (probe < 0)
    return kResultCannotOpen;
  ::close(probe);
  return kResultCannotWrite;
}

bool PStreamWriter::reopen() {
  close();
  std::string name = m_name;
  return open(name.c_str());
}

PStreamWriterFile::PStreamWriterFile(const char* path) {
  open(path);
}

PStreamWriterFile::~PStreamWriterFile() {
  PStreamWriterFile::close();
}

bool PStreamWriterFile::close() {
  if (m_file.m_handle < 0)
    return false;
  const int fd = static_cast<int>(m_file.m_handle);
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end >= 0) {
    while (::ftruncate(fd, end) != 0 && errno == EINTR) {
    }
  }
  ::close(fd);
  m_file.m_handle = -1;
  return true;
}

bool PStreamWriterFile::isOpen() const {
  return m_file.m_handle >= 0;
}

bool PStreamWriterFile::open(const char* path) {
  close();
  m_position = 0;
  m_size = kStreamSizeUnknown;
  if (path == nullptr) {
    m_openResult = kResultNullArgument;
    return false;
  }
  m_name = path;
  m_openResult = openStreamFile(m_file, path, false);
  return m_openResult == kResultOk;
}

bool PStreamWriterFile::write(const void* buffer, int64_t count) {
  if (m_file.m_handle < 0 || count < 0 || (buffer == nullptr && count != 0))
    return false;
  const auto* in = static_cast<const unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = count - done < kMaxWritePerCall ? count - done : kMaxWritePerCall;
    const ssize_t put = ::write(static_cast<int>(m_file.m_handle), in + done, static_cast<size_t>(piece));
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    done += put;
  }
  return true;
}

} // namespace Radad::PSerialization
