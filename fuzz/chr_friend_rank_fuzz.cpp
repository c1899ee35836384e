// "friend_rank.dat" of arbitrary bytes, as given (a plain array, or an OFS3
// container when it starts with the magic) and with the magic put before
// it, through the rank count, thresholds and rank-from-points of every
// section; then the rest of the input split into the two user id texts of
// the own guest-companion record. The table buffer has exactly the given
// size: any read past it is an address-sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "game/character/chr_bonds.h"
#include "game/character/chr_records.h"
#include "game/character/chr_save_dummy.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/data/sys_tables.h"
#include "game/online/game_server.h"
#include "platform/store/store.h"

namespace {

constexpr int32_t kTableFriendRank = 74;

struct World {
  World() : scope(&store) {
    world.install({chrParamRecord(1, 0, 0), chrParamRecord(2001, 10, 1)});
    resetChrProgressSection(&world.section());
  }
  ChrWorldScope world;
  Platform::Store::HeadlessStore store;
  Platform::Store::ScopedStore scope;
};

void exerciseTable(const uint8_t* bytes, size_t size) {
  std::unique_ptr<uint8_t[]> table(new uint8_t[size > 0 ? size : 1]);
  if (size > 0)
    std::memcpy(table.get(), bytes, size);
  const uint8_t* previous = sysTableData[kTableFriendRank];
  const int32_t previousSize = sysTableSize[kTableFriendRank];
  sysTableData[kTableFriendRank] = size > 0 ? table.get() : nullptr;
  sysTableSize[kTableFriendRank] = static_cast<int32_t>(size);
  volatile uint32_t sink = 0;
  for (int32_t section = -1; section <= 4; ++section) {
    const int32_t count = getFriendRankCount(section);
    const int32_t last = count < 64 ? count + 1 : 64;
    for (int32_t rank = -1; rank <= last; ++rank) {
      sink = sink + getFriendRankThreshold(rank, section) + getFriendRankThresholdClamped(rank, section);
      sink = sink + static_cast<uint32_t>(calcFriendRankFromPoints(rank * 97, section));
    }
    sink = sink + static_cast<uint32_t>(calcFriendRankFromPoints(9999, section) + calcFriendRankFromPoints(-1, section));
  }
  sink = sink + static_cast<uint32_t>(calcChrFriendRank(2001, nullptr) + countFriendRankTwoRecords());
  sysTableData[kTableFriendRank] = previous;
  sysTableSize[kTableFriendRank] = previousSize;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size > 1 << 16)
    return 0;
  exerciseTable(data, size);
  std::unique_ptr<uint8_t[]> magic(new uint8_t[size + 4]);
  std::memcpy(magic.get(), "OFS3", 4);
  if (size > 0)
    std::memcpy(magic.get() + 4, data, size);
  exerciseTable(magic.get(), size + 4);

  // The user id texts: the input up to its first NUL, and what follows.
  const char* text = reinterpret_cast<const char*>(data);
  const size_t first = strnlen(text, size);
  const std::string session(text, first);
  const std::string platform = first + 1 < size ? std::string(text + first + 1, size - first - 1) : std::string();
  GameServer::setSessionUserIdText(session.c_str());
  world->store.setUserIdString(platform.c_str());
  CHR_PERSONAL_EX_DATA out{};
  char name[33];
  fillOwnGuestCompanionRecord(2001, &out, name);
  uint64_t id = 0;
  parseGuestUserId(session.c_str(), &id);
  resetChrPersonalExRecord(getChrPersonalExData(2001));
  return 0;
}
