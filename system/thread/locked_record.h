// A record of calls that any thread appends to and a reader takes whole: the
// queue of a service whose consumer is not built yet keeps what it was asked
// here, in order, so its callers can be followed. One mutex guards the list.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

template <class T>
class LockedRecord {
public:
  // Appends item; answers how many items were appended before it (cleared
  // ones included), the item's running number.
  size_t append(const T& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(item);
    return m_appended++;
  }
  // A copy of the items kept, oldest first.
  std::vector<T> items() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
  }
  // Drops the items kept (the running number goes on).
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
  }

private:
  mutable std::mutex m_mutex;
  std::vector<T> m_items;
  size_t m_appended = 0;
};
