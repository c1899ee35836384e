// The world's seat service, kept simple: which character holds which
// seat value. A character may take a seat value nobody else holds (or one it
// already holds). One process-wide slot (null: no service, every seat free).
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

class CChrBase;

class CSeatService {
public:
  // True when chr may take seat value; with take set the seat is then held by chr.
  bool acceptSeat(int32_t value, const CChrBase& chr, bool take);
  // Frees every seat chr holds.
  void releaseSeats(const CChrBase& chr);
  // The character holding value, or null.
  const CChrBase* holderOf(int32_t value) const;

  static CSeatService* instance();
  static void setInstance(CSeatService* service);

private:
  mutable std::mutex m_mutex;
  std::unordered_map<int32_t, const CChrBase*> m_holders;
};
