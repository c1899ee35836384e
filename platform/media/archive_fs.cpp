#include "platform/media/archive_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/media/pack_format.h"
#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace Platform::Media {

struct Binder {
  int32_t unused = 0;
};

struct Loader {
  Binder* binder = nullptr;
  std::string path;
  int64_t offset = 0;
  int64_t size = 0;
  void* buffer = nullptr;
  int32_t status = kLoadStop;
  FileOpenCallback callback = nullptr;
  void* callbackUser = nullptr;
};

namespace {

struct Binding {
  uint32_t id = 0;
  Binder* owner = nullptr;
  bool isPack = false;
  std::string root; // folder or pack file
  int32_t status = kBindNone;
  int32_t priority = 0;
  uint64_t order = 0;
  // Directory: lower-case relative path -> relative path as on disk.
  std::unordered_map<std::string, std::string> folded;
  // Pack: the open file, its entries, exact and lower-case path -> entry index.
  int fd = -1;
  std::vector<PackEntry> entries;
  std::unordered_map<std::string, uint32_t> exact;
  std::unordered_map<std::string, uint32_t> foldedEntries;

  ~Binding() {
    if (fd >= 0)
      ::close(fd);
  }
};

// Everything the library keeps, placed in the caller's work memory.
struct State {
  LibraryConfig config;
  std::vector<std::unique_ptr<Binding>> bindings;
  std::vector<std::unique_ptr<Binder>> binders;
  std::vector<std::unique_ptr<Loader>> loaders;
  uint32_t nextBindId = 1;
  uint64_t nextOrder = 0;
};

std::mutex g_lock;
State* g_state = nullptr;

// Lookups hold g_lock; callbacks run under it and must not call back in.
void report(const std::string& message) {
  if (g_state->config.error != nullptr)
    g_state->config.error(message.c_str(), g_state->config.errorUser);
}

std::string foldCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "\\a\\.\\b//c" -> "a/b/c"; false for ".." components or an empty result.
bool normalise(const char* path, std::string* out) {
  out->clear();
  if (path == nullptr)
    return false;
  std::string part;
  auto flush = [&]() {
    if (part == "..")
      return false;
    if (!part.empty() && part != ".") {
      if (!out->empty())
        out->push_back('/');
      *out += part;
    }
    part.clear();
    return true;
  };
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      if (!flush())
        return false;
    } else {
      part.push_back(*p);
    }
  }
  return flush() && !out->empty();
}

bool validBinder(const Binder* binder) {
  for (const auto& b : g_state->binders)
    if (b.get() == binder)
      return true;
  return false;
}

bool validLoader(const Loader* loader) {
  for (const auto& l : g_state->loaders)
    if (l.get() == loader)
      return true;
  return false;
}

Binding* bindingById(uint32_t id) {
  for (const auto& b : g_state->bindings)
    if (b->id == id)
      return b.get();
  return nullptr;
}

// Keeps the bindings in search order: highest priority first, then bind order.
void sortBindings() {
  std::stable_sort(g_state->bindings.begin(), g_state->bindings.end(), [](const auto& a, const auto& b) {
    return a->priority != b->priority ? a->priority > b->priority : a->order < b->order;
  });
}

// Where a path was found.
struct Located {
  Binding* binding = nullptr;
  std::string relative;           // directory: path under the root as on disk
  const PackEntry* entry = nullptr; // pack
  int64_t size = -1;
};

// Whether relative names a regular file under the folder, and its size; with
// openFd the file is opened for reading as well.
bool directoryFile(const Binding& b, const std::string& relative, int64_t* size, int* openFd) {
  const std::string full = b.root + "/" + relative;
  struct stat st {};
  if (openFd == nullptr)
    return ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (*size = st.st_size, true);
  const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  *size = st.st_size;
  *openFd = fd;
  return true;
}

// openFd: for a directory file, also open it and hand the descriptor back (the
// caller closes it), so that a load walks the path once.
bool locate(const Binder* binder, const std::string& path, Located* out, int* openFd = nullptr) {
  std::string folded;
  auto foldedPath = [&]() -> const std::string& {
    if (folded.empty())
      folded = foldCase(path);
    return folded;
  };
  for (const auto& owned : g_state->bindings) {
    Binding* b = owned.get();
    if (b->owner != binder || b->status != kBindComplete)
      continue;
    if (b->isPack) {
      uint32_t index = 0;
      if (const auto it = b->exact.find(path); it != b->exact.end()) {
        index = it->second;
      } else if (const auto f = b->foldedEntries.find(foldedPath()); f != b->foldedEntries.end()) {
        index = f->second;
      } else {
        continue;
      }
      out->binding = b;
      out->entry = &b->entries[index];
      out->size = static_cast<int64_t>(out->entry->size);
      return true;
    }
    int64_t size = 0;
    const std::string* relative = &path;
    bool here = directoryFile(*b, path, &size, openFd);
    if (!here) {
      const auto it = b->folded.find(foldedPath());
      if (it != b->folded.end()) {
        relative = &it->second;
        here = directoryFile(*b, it->second, &size, openFd);
      }
    }
    if (here) {
      *out = Located{b, *relative, nullptr, size};
      return true;
    }
  }
  return false;
}

// Reads exactly count bytes at offset; false on a short read.
bool readAt(int fd, void* buffer, int64_t count, int64_t offset) {
  constexpr int64_t kMaxPerCall = 0x7ffff000;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = std::min(count - done, kMaxPerCall);
    const ssize_t got = ::pread(fd, out + done, static_cast<size_t>(piece), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += got;
  }
  return true;
}

void indexDirectory(Binding* b) {
  std::error_code ec;
  const fs::path root(b->root);
  auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc))
      continue;
    const std::string relative = it->path().lexically_relative(root).generic_string();
    const std::string key = foldCase(relative);
    auto found = b->folded.find(key);
    // Names equal but for case: keep the smallest, so the choice does not depend on the walk.
    if (found == b->folded.end())
      b->folded.emplace(key, relative);
    else if (relative < found->second)
      found->second = relative;
  }
}

// Opens and checks a pack; on success the binding holds its entries.
bool openPack(Binding* b) {
  const int fd = ::open(b->root.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report("pack cannot be opened: " + b->root);
    return false;
  }
  b->fd = fd;
  struct stat st {};
  PackHeader header{};
  std::string error;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !readAt(fd, &header, sizeof header, 0)) {
    report("pack header cannot be read: " + b->root);
    return false;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  if (!checkPackHeader(header, fileSize, &error)) {
    report(b->root + ": " + error);
    return false;
  }
  const uint64_t tableBytes = uint64_t{header.entryCount} * sizeof(PackEntryRecord) + header.stringBytes;
  if (tableBytes > 0xFFFFFFFFu) {
    report(b->root + ": entry table too large");
    return false;
  }
  const LibraryConfig& c = g_state->config;
  void* table = tableBytes == 0 ? nullptr : c.alloc(c.memoryUser, static_cast<uint32_t>(tableBytes));
  if (tableBytes != 0 && table == nullptr) {
    report(b->root + ": no memory for the entry table");
    return false;
  }
  bool ok = tableBytes == 0 || readAt(fd, table, static_cast<int64_t>(tableBytes), static_cast<int64_t>(header.tableOffset));
  if (!ok)
    error = "entry table cannot be read";
  else
    ok = parsePackTable(header, static_cast<const uint8_t*>(table), fileSize, &b->entries, &error);
  if (table != nullptr)
    c.free(c.memoryUser, table);
  if (!ok) {
    report(b->root + ": " + error);
    return false;
  }
  for (uint32_t i = 0; i < b->entries.size(); ++i) {
    std::string key;
    if (!normalise(b->entries[i].path.c_str(), &key))
      continue; // a path no lookup can name
    b->exact.emplace(key, i);
    b->foldedEntries.emplace(foldCase(key), i);
  }
  return true;
}

void runLoad(Loader* l) {
  Located where;
  std::string path;
  int fd = -1;
  if (!validBinder(l->binder) || !normalise(l->path.c_str(), &path) || !locate(l->binder, path, &where, &fd)) {
    report("file not found: " + l->path);
    l->status = kLoadError;
    return;
  }
  const bool inside = l->offset <= where.size && l->size <= where.size - l->offset;
  bool ok = false;
  if (inside && where.entry != nullptr)
    ok = readAt(where.binding->fd, l->buffer, l->size, static_cast<int64_t>(where.entry->dataOffset) + l->offset);
  else if (inside)
    ok = readAt(fd, l->buffer, l->size, l->offset);
  if (fd >= 0)
    ::close(fd);
  if (!ok) {
    report((inside ? "read failed: " : "read past the end of ") + l->path);
    l->status = kLoadError;
    return;
  }
  if (l->callback != nullptr) {
    const FileAttributes attributes{
        where.entry != nullptr ? where.entry->path.c_str() : where.relative.c_str(),
        where.entry != nullptr && !where.entry->attribute.empty() ? where.entry->attribute.c_str() : nullptr,
        where.size};
    l->callback(l->callbackUser, &attributes, l->buffer, l->size);
  }
  l->status = kLoadComplete;
}

} // namespace

void defaultErrorCallback(const char* message, void*) {
  std::string line = "archive: ";
  line += message != nullptr ? message : "";
  line += "\n";
  Platform::Os::debugOutput(line.c_str());
}

uint32_t libraryWorkSize() {
  return (sizeof(State) + 15) & ~15u;
}

bool initializeLibrary(const LibraryConfig& config, void* work, uint32_t workSize) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state != nullptr || work == nullptr || workSize < libraryWorkSize() || config.alloc == nullptr || config.free == nullptr)
    return false;
  g_state = new (work) State();
  g_state->config = config;
  return true;
}

void finalizeLibrary() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr)
    return;
  g_state->~State();
  g_state = nullptr;
}

bool isLibraryInitialized() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_state != nullptr;
}

void executeServer() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr)
    return;
  for (const auto& b : g_state->bindings)
    if (b->status == kBindBinding)
      b->status = openPack(b.get()) ? kBindComplete : kBindError;
  for (const auto& l : g_state->loaders)
    if (l->status == kLoadLoading)
      runLoad(l.get());
}

Binder* createBinder() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr)
    return nullptr;
  g_state->binders.push_back(std::make_unique<Binder>());
  return g_state->binders.back().get();
}

void destroyBinder(Binder* binder) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || !validBinder(binder))
    return;
  auto& bindings = g_state->bindings;
  bindings.erase(std::remove_if(bindings.begin(), bindings.end(), [binder](const auto& b) { return b->owner == binder; }),
                 bindings.end());
  auto& binders = g_state->binders;
  binders.erase(std::remove_if(binders.begin(), binders.end(), [binder](const auto& b) { return b.get() == binder; }),
                binders.end());
}

namespace {

uint32_t addBinding(Binder* binder, const char* path, bool isPack) {
  if (g_state == nullptr || !validBinder(binder) || path == nullptr || path[0] == '\0')
    return 0;
  auto b = std::make_unique<Binding>();
  b->owner = binder;
  b->isPack = isPack;
  b->root = path;
  if (isPack) {
    b->status = kBindBinding;
  } else {
    std::error_code ec;
    if (!fs::is_directory(b->root, ec)) {
      report(std::string("folder not found: ") + path);
      return 0;
    }
    indexDirectory(b.get());
    b->status = kBindComplete;
  }
  b->id = g_state->nextBindId++;
  if (g_state->nextBindId == 0)
    g_state->nextBindId = 1;
  b->order = g_state->nextOrder++;
  const uint32_t id = b->id;
  g_state->bindings.push_back(std::move(b));
  sortBindings();
  return id;
}

} // namespace

uint32_t bindDirectory(Binder* binder, const char* path) {
  std::lock_guard<std::mutex> lock(g_lock);
  return addBinding(binder, path, false);
}

uint32_t bindCpk(Binder* binder, const char* path) {
  std::lock_guard<std::mutex> lock(g_lock);
  return addBinding(binder, path, true);
}

int32_t getBindStatus(uint32_t bindId) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Binding* b = g_state != nullptr ? bindingById(bindId) : nullptr;
  return b != nullptr ? b->status : kBindNone;
}

bool setPriority(uint32_t bindId, int32_t priority) {
  std::lock_guard<std::mutex> lock(g_lock);
  Binding* b = g_state != nullptr ? bindingById(bindId) : nullptr;
  if (b == nullptr)
    return false;
  b->priority = priority;
  sortBindings();
  return true;
}

bool unbind(uint32_t bindId) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || bindingById(bindId) == nullptr)
    return false;
  auto& bindings = g_state->bindings;
  bindings.erase(std::remove_if(bindings.begin(), bindings.end(), [bindId](const auto& b) { return b->id == bindId; }),
                 bindings.end());
  return true;
}

bool find(Binder* binder, const char* path, FileInformation* info, bool* found) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || !validBinder(binder) || path == nullptr || info == nullptr || found == nullptr)
    return false;
  *info = FileInformation{};
  *found = false;
  std::string key;
  Located where;
  if (!normalise(path, &key) || !locate(binder, key, &where))
    return true;
  *found = true;
  info->bindId = where.binding->id;
  info->size = where.entry != nullptr ? -1 : where.size;
  return true;
}

bool getFileInformation(Binder* binder, const char* path, FileInformation* info) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || !validBinder(binder) || path == nullptr || info == nullptr)
    return false;
  std::string key;
  Located where;
  if (!normalise(path, &key) || !locate(binder, key, &where) || where.entry == nullptr)
    return false;
  info->bindId = where.binding->id;
  info->size = where.size;
  return true;
}

Loader* createLoader() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || static_cast<int32_t>(g_state->loaders.size()) >= kMaxLoaders)
    return nullptr;
  g_state->loaders.push_back(std::make_unique<Loader>());
  return g_state->loaders.back().get();
}

void destroyLoader(Loader* loader) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr)
    return;
  auto& loaders = g_state->loaders;
  loaders.erase(std::remove_if(loaders.begin(), loaders.end(), [loader](const auto& l) { return l.get() == loader; }),
                loaders.end());
}

void setFileOpenCallback(Loader* loader, FileOpenCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || !validLoader(loader))
    return;
  loader->callback = callback;
  loader->callbackUser = user;
}

bool load(Loader* loader, Binder* binder, const char* path, int64_t offset, int64_t size, void* buffer) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || !validLoader(loader) || !validBinder(binder) || path == nullptr || buffer == nullptr ||
      offset < 0 || size < 0 || loader->status == kLoadLoading)
    return false;
  loader->binder = binder;
  loader->path = path;
  loader->offset = offset;
  loader->size = size;
  loader->buffer = buffer;
  loader->status = kLoadLoading;
  return true;
}

int32_t getLoadStatus(const Loader* loader) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_state == nullptr || !validLoader(loader))
    return kLoadError;
  return loader->status;
}

} // namespace Platform::Media
