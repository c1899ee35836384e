#include "platform/os/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Os {

namespace {

ReadFileResult fail(ReadFileResult result, const char* path, const std::string& what, std::vector<uint8_t>* bytes,
                    std::string* message) {
  bytes->clear();
  bytes->shrink_to_fit();
  if (message != nullptr) {
    *message = "'" + std::string(path) + "' " + what;
  }
  return result;
}

std::string tooLarge(uint64_t limit) { return "is larger than the limit of " + std::to_string(limit) + " bytes"; }

} // namespace

ReadFileResult readWholeFile(const char* path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* message) {
  if (path == nullptr) {
    path = "";
  }
  // Non-blocking, so that opening a pipe with no writer does not hang here.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return fail(ReadFileResult::CannotOpen, path, std::string("cannot be opened: ") + std::strerror(errno), bytes,
                message);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(ReadFileResult::NotRegularFile, path, "is not a regular file", bytes, message);
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    ::close(fd);
    return fail(ReadFileResult::TooLarge, path, tooLarge(limit), bytes, message);
  }
  bytes->clear();
  bytes->reserve(static_cast<size_t>(info.st_size));
  // Reads until the end; a file that grows past the limit while it is read is refused too.
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      ::close(fd);
      return fail(ReadFileResult::ReadFailed, path, std::string("could not be read: ") + std::strerror(error), bytes,
                  message);
    }
    if (got == 0) {
      break;
    }
    if (static_cast<uint64_t>(got) > limit - bytes->size()) {
      ::close(fd);
      return fail(ReadFileResult::TooLarge, path, tooLarge(limit), bytes, message);
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  ::close(fd);
  return ReadFileResult::Ok;
}

} // namespace Platform::Os
