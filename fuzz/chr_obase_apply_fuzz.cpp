// Feeds an arbitrary member entry to another member's characters: the entry
// is received (receiveSyncState) and applied (applySyncState) by the
// member's operated character or its partner. Checks that no position that
// is not finite reaches a move or a warp and that the character's own
// position stays finite; gimmick indices go through the bounded ladder and
// seat table, so an unchecked index is an address-sanitizer report.
//
// Input: byte 0 is the frame counter (its slices decide warps for distance),
// byte 1 picks the character (bit 0: partner), force (bit 1), the main state
// (bits 2-5: 15 means none) and whether the map matches the entry (bit 6);
// the next 104 bytes (zero-filled when shorter) are member 0's entry.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/battle/frame_slice.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_obase_cm.h"
#include "game/online/coop_host_copy.h"

namespace {

uint32_t g_counter = 0;
uint32_t counter() { return g_counter; }

bool finite(const float4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

CoopSessionState guestState() {
  CoopSessionState state;
  state.inSession = true;
  state.isHost = false;
  state.localIndex = 1;
  state.memberMask = 0b011;
  state.cachedOwnIndex = 1;
  return state;
}

void setUpGimmicks() {
  ObaseGimmickTable& table = obaseGimmicks();
  table = ObaseGimmickTable{};
  table.ladders[1] = {0.0f, 5.0f, 0, 1};
  table.ladders[2] = {1.0f, 0.0f, 1, 1};
  table.seats[3].used = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CoopGuestScope scope(guestState());
  static CChrControllerBase operatedCtrl(CChrControllerBase::kKindOtherPlayer);
  static CChrControllerBase partnerCtrl(CChrControllerBase::kKindNpc);
  if (size < 2)
    return 0;
  CCmShareData* share = GetCmShareData();
  if (share == nullptr)
    return 0;
  setUpGimmicks();
  setFrameCounterSource(&counter);
  g_counter = data[0];
  const uint8_t choice = data[1];
  const bool partner = (choice & 0x01) != 0;
  const bool force = (choice & 0x02) != 0;
  const uint8_t mainState = static_cast<uint8_t>((choice >> 2) & 0x0F);

  CmMemberEntry& entry = *share->memberEntry(0);
  std::memset(entry.bytes, 0, sizeof entry.bytes);
  const size_t entryBytes = size - 2 < CmMemberEntry::kSize ? size - 2 : CmMemberEntry::kSize;
  std::memcpy(entry.bytes, data + 2, entryBytes);
  chrGameView().currentMapId = 7;
  if ((choice & 0x40) != 0)
    entry.write<uint32_t>(CmMemberEntry::kPlacement, getCurrentMapPlacementId());

  auto chr = std::make_unique<CChrObaseCm>();
  const uint16_t charaId = partner ? entry.read<uint16_t>(CmMemberEntry::kShort + CmMemberEntry::kShortCharaId)
                                   : entry.charaId();
  chr->setKey(CChrKey::make(0, 0x80, charaId).value);
  chr->controller = partner ? &partnerCtrl : &operatedCtrl;
  chr->param.param.hp = 100;
  chr->param.param.hpMax = 100;
  if (mainState != 15)
    chr->mainStatus.setStatusSet(StatusSet::make(mainState, 0));
  chr->receiveSyncState(true);
  chr->applySyncState(force);
  // A second frame: the same entry again, now with the status it asked for.
  chr->receiveSyncState(true);
  chr->applySyncState(force);
  if (chr->moving != 0 && !finite(chr->moveDestination))
    std::abort();
  if (chr->warpPending != 0 && !finite(chr->warpPosition))
    std::abort();
  if (!finite(chr->position) || !std::isfinite(chr->yaw))
    std::abort();
  if (chr->getMaxHp() < 1 || chr->getHp() < 0)
    std::abort();
  chr->controller = nullptr;
  chr.reset();
  setFrameCounterSource(nullptr);
  return 0;
}
