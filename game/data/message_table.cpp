#include "game/data/message_table.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "system/file/offs3.h"

namespace {

// Ids some callers ask for that now live under another id; -1 ends the table.
constexpr int32_t kSubstitutions[][2] = {
    {7610534, 582002}, {516840, 517344}, {521016, 582012}, {521017, 582014}, {521065, 582016},
    {521000, 582017},  {521006, 582018}, {521005, 582019}, {504102, 582021}, {504103, 582023},
    {504104, 582025},  {570033, 582027}, {571060, 571061}, {2136005, 582041}, {-1, -1},
};

// One published image with its checked reader.
struct MessageTable {
  const void* image = nullptr;
  COffs3 reader;
  // Rows whose data holds no terminator (only filled when there are any).
  std::vector<bool> unterminated;
  bool anyUnterminated = false;
};

std::atomic<const MessageTable*> g_current{nullptr};

// Every table ever published, released at exit: texts handed out from an
// older image may still be in use after a reload.
std::vector<std::unique_ptr<MessageTable>>& publishedTables() {
  static std::vector<std::unique_ptr<MessageTable>> tables;
  return tables;
}
std::mutex& publishLock() {
  static std::mutex lock;
  return lock;
}

void findUnterminatedRows(MessageTable& table) {
  const COffs3& reader = table.reader;
  const int32_t rows = reader.getCount(true);
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* data = reader.getByIndex(row, true);
    if (data == nullptr)
      continue;
    const int32_t size = reader.getSize(row, true);
    if (size > 0 && std::memchr(data, 0, static_cast<size_t>(size)) != nullptr)
      continue;
    if (!table.anyUnterminated)
      table.unterminated.assign(static_cast<size_t>(rows), false);
    table.anyUnterminated = true;
    table.unterminated[static_cast<size_t>(row)] = true;
  }
}

} // namespace

int32_t substituteMessageId(int32_t id) {
  for (const auto& pair : kSubstitutions) {
    if (pair[0] == id)
      return pair[1];
    if (pair[0] == -1)
      break;
  }
  return id;
}

void publishMessageTable(const void* image, int64_t size) {
  if (image == nullptr || size <= 0) {
    g_current.store(nullptr, std::memory_order_release);
    return;
  }
  auto table = std::make_unique<MessageTable>();
  table->image = image;
  if (isOffs3Data(image, size) && table->reader.parse(image, size))
    findUnterminatedRows(*table);
  const MessageTable* published = table.get();
  {
    std::lock_guard<std::mutex> lock(publishLock());
    publishedTables().push_back(std::move(table));
  }
  g_current.store(published, std::memory_order_release);
}

const void* messageTableImage() {
  const MessageTable* table = g_current.load(std::memory_order_acquire);
  return table != nullptr ? table->image : nullptr;
}

const char* getMessageText(int32_t id, bool substitute) {
  const MessageTable* table = g_current.load(std::memory_order_acquire);
  if (table == nullptr || !table->reader.isValid())
    return "";
  if (substitute)
    id = substituteMessageId(id);
  const COffs3& reader = table->reader;
  const int32_t row = reader.hasIds() ? reader.findIndexById(id) : id;
  if (row < 0)
    return "";
  if (table->anyUnterminated && static_cast<size_t>(row) < table->unterminated.size() &&
      table->unterminated[static_cast<size_t>(row)])
    return "";
  const uint8_t* text = reader.getByIndex(row, true);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
