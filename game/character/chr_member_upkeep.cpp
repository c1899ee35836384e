#include "game/character/chr_member_upkeep.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "game/ai/hate_commu.h"
#include "game/ai/hate_manager.h"
#include "game/character/chr_base.h"
#include "game/character/chr_base_cm.h"
#include "game/character/chr_cm_apply.h"
#include "game/character/chr_cm_cmd_route.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_party_query.h"
#include "game/character/enemy_manager_cm.h"
#include "game/character/opc_manager.h"
#include "game/data/info_message.h"
#include "game/data/message_table.h"
#include "game/event/script_globals.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_member_records.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "game/online/raid_command_mng.h"

namespace {

constexpr uint8_t kCmdPartnerProfile = 55;
constexpr uint8_t kCmdMemberProfile = 80;
constexpr uint32_t kPartnerProfileSize = 688;
constexpr uint32_t kMemberProfileSize = 872;
constexpr uint32_t kProfileAOffset = 8, kProfileBOffset = 192;

struct UpkeepTables {
  UpkeepTables() {
    for (CmCmdListLock& lock : locks)
      lock.create(nullptr);
    for (int32_t i = 0; i < kCoopMembers; ++i)
      waiting[i].setLock(&locks[i]);
    pending.setLock(&locks[4]);
    secondPending.setLock(&locks[5]);
  }
  CmCmdListLock locks[6];
  CCmCmdList waiting[kCoopMembers];
  CCmCmdList pending;
  CCmCmdList secondPending;
  char nameRecords[kCoopMembers][kMemberNameRecordSize] = {};
  char messageLines[kCoopMembers][kMemberMessageLineSize] = {};
  uint8_t timeRecords[3][kMemberTimeRecordSize] = {};
  std::atomic<uint16_t> leftMask{0};
  std::atomic<bool> started{false};
  std::mutex metLock;
  MetPlayerEntry met[kMetPlayerCapacity] = {};
  uint32_t metCount = 0;
};

UpkeepTables& tables() {
  static UpkeepTables t;
  return t;
}

using NetMatching::MemberLockScope;
using NetMatching::SessionLockScope;

int32_t localIndex() {
  if (NetMatching::isInSession())
    return NetMatching::getLocalIndex();
  return std::max<int32_t>(coopSessionState().cachedOwnIndex, 0);
}

int32_t countOtherMembers() {
  return __builtin_popcount(NetMatching::getMemberMask() & ~(1u << NetMatching::getLocalIndex()) & 0xFu);
}

CChrManagerCm* worldManager() { return chrGameView().chrManager; }

void postMemberInfo(int32_t infoId, CChrBase* chr) {
  InfoMsgValues values;
  values.values[0] = static_cast<int32_t>(chr->getKey());
  values.values[1] = values.values[2] = values.values[3] = -1;
  values.extra = -1;
  postChrInfoMessage(infoId, &values, chr, -1, -1);
}

// Puts a departing member's character out of the world's way and takes it
// off every list that refers to it.
void parkDepartedChr(CChrBase* chr, bool partner) {
  chr->requestWarp(float4{kParkingX, 0.0f, 0.0f, 1.0f}, true, 0);
  chr->requestMainStatus(0xFF, 0xFF);
  removeBuffsFromSource(worldManager(), chr);
  // The removal may delete the character at once: the hate request that
  // forgets it is queued while it still resolves.
  if (CHateManager* hate = CHateManager::instance())
    hate->pushKind20Request(chr->selfHandle.copyWithKey());
  if (COpcManager* opc = COpcManager::instance())
    partner ? opc->removePartnerChr(chr) : opc->removeOperatedChr(chr);
}

// The sender member of a node, or -1 when its header is missing or names no member.
int32_t senderOf(const CCmCmdNode& node) {
  const CmCmdHeader* h = node.header();
  return h != nullptr && h->sender >= 0 && h->sender < kCoopMembers ? h->sender : -1;
}

bool isAnnounced(int32_t member) {
  const CCmShareData* share = GetCmShareData();
  const CmPeerRecord* peer = share != nullptr ? share->peerRecord(member) : nullptr;
  return peer != nullptr && (peer->flags() & CmPeerRecord::kAnnounced) != 0;
}

// Formats the name message: its first "%s" takes the display name, the
// second the platform name; the text is data, so nothing else is interpreted.
void formatNameLine(char* out, uint32_t size, const char* format, const char* display, const char* platform) {
  uint32_t n = 0;
  const char* args[2] = {display, platform};
  int32_t used = 0;
  for (const char* p = format != nullptr ? format : ""; *p != '\0' && n + 1 < size; ++p) {
    if (p[0] == '%' && p[1] == 's' && used < 2) {
      for (const char* a = args[used++]; *a != '\0' && n + 1 < size; ++a)
        out[n++] = *a;
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
}

} // namespace

CCmCmdList& getMemberWaitingList(int32_t member) {
  return tables().waiting[member >= 0 && member < kCoopMembers ? member : 0];
}
CCmCmdList& getPendingMemberDataList() { return tables().pending; }
CCmCmdList& getSecondPendingList() { return tables().secondPending; }

bool pushPendingMemberData(CCmCmdNode* node) { return tables().pending.pushBack(node, true); }

void markMemberLeft(int32_t member) {
  if (member >= 0 && member < kCoopMembers)
    tables().leftMask.fetch_or(static_cast<uint16_t>(1u << member), std::memory_order_acq_rel);
}
uint16_t getLeftMemberMask() { return tables().leftMask.load(std::memory_order_acquire); }
void setCoopUpkeepStarted(bool started) { tables().started.store(started, std::memory_order_release); }
bool isCoopUpkeepStarted() { return tables().started.load(std::memory_order_acquire); }

void storeMemberCountByteVar(int32_t count) {
  const uint8_t value = static_cast<uint8_t>(count);
  const CoopSessionState& state = coopSessionState();
  if (isReadingHostCopy() && state.hostCopy != nullptr) {
    std::atomic_ref<uint8_t>(state.hostCopy->scriptByteVars[kMemberCountByteVar]).store(value);
    return;
  }
  setScriptByteVar(kMemberCountByteVar, value);
}

void removeLeftMembers() {
  const uint8_t mode = getGameMainModeByte();
  if ((mode != 2 && mode != 3) || getLeftMemberMask() == 0)
    return;
  const uint16_t mask = getLeftMemberMask();
  const int32_t local = localIndex();
  CChrManagerCm* manager = worldManager();
  for (int32_t i = 0; i < kCoopMembers; ++i) {
    if ((mask >> i & 1u) == 0)
      continue;
    const uint32_t owner = static_cast<uint32_t>(i);
    CChrBase* partner = manager != nullptr ? manager->resolveChrId(kMemberPartnerRole, owner) : nullptr;
    if (partner != nullptr && partner->isMirroredRemotely())
      parkDepartedChr(partner, true);
    CChrBase* chr = manager != nullptr ? manager->resolveChrId(kMemberChrRole, owner) : nullptr;
    if (chr != nullptr && chr->isDrivenRemotely()) {
      if (!isCoopFlowPending() && !NetMatching::isHostGone())
        postMemberInfo(kMemberLeftInfo, chr);
      parkDepartedChr(chr, false);
    }
    getMemberWaitingList(i).releaseAll();
    clearMemberName(i);
    if (i != local) {
      const int32_t other = NetMatching::toOtherIndex(i);
      if (NetMatching::isAuthority() && other >= 0)
        std::memset(getMemberTimeRecord(other), 0, kMemberTimeRecordSize);
      clearMemberSummaryHalf(i, 0);
      clearMemberSummaryHalf(i, 1);
      if (CEnemyManagerCm* enemies = CEnemyManagerCm::instance()) {
        SessionLockScope lock;
        enemies->clearPeerTable(i);
      }
    }
    if (CCmShareData* share = GetCmShareData()) {
      {
        MemberLockScope lock(i);
        share->clearMemberRecord(i);
        if (float* timer = share->memberWaitTimer(i))
          *timer = 0.0f;
      }
      SessionLockScope lock;
      CmMemberEntry* entry = share->memberEntry(i);
      entry->write<uint64_t>(CmMemberEntry::kCondition, entry->condition() & ~CmMemberEntry::kJoined);
      entry->write<uint16_t>(CmMemberEntry::kLeaveWord, 0);
    }
    if (CRaidCommandMngCm* raid = CRaidCommandMngCm::instance(); raid != nullptr && i != local)
      raid->pushMemberLeftRecord(static_cast<uint8_t>(i));
    storeMemberCountByteVar(countOtherMembers());
    if (NetMatching::isHost()) {
      if (CCmShareData* share = GetCmShareData())
        share->setMemberSlot(i, CCmShareData::kSlotEmpty);
      sendMemberLeftCommand(i);
      if (NetMatching::getOtherMemberMaskOnline() == 0) {
        cmUpdateSyncFlags(2, 0);
        cmUpdateSyncFlags(1, 0);
      }
    }
    tables().leftMask.fetch_and(static_cast<uint16_t>(~(1u << i)), std::memory_order_acq_rel);
  }
}

namespace {

// Step 5's announcement of member m, once per member.
void announceMember(int32_t m, CChrBase* chr, CmPeerRecord* peer) {
  if (NetMatching::isHost()) {
    bool anyAnnounced = false;
    const uint32_t others = NetMatching::getOtherMemberMaskOnline();
    for (int32_t j = 0; j < kCoopMembers; ++j)
      anyAnnounced = anyAnnounced || ((others >> j & 1u) != 0 && j != m && isAnnounced(j));
    if (!anyAnnounced)
      cmUpdateSyncFlags(2, 2);
  }
  NetMatching::MemberPlatformId id;
  NetMatching::getMemberPlatformId(&id, m);
  if (id.valid != 0)
    recordMetPlayer(id.id, peer->read<uint32_t>(CmPeerRecord::kRosterValue));
  buildMemberName(m);
  if (chr != nullptr && NetMatching::getMemberJoinOrder(m) >= NetMatching::getMemberJoinOrder(localIndex()))
    postMemberInfo(kMemberArrivedInfo, chr);
  storeMemberCountByteVar(countOtherMembers());
  peer->bytes[CmPeerRecord::kFlags] |= CmPeerRecord::kAnnounced;
}

} // namespace

void spawnMemberCharacters() {
  CCmShareData* share = GetCmShareData();
  if (share == nullptr || chrGameView().memberChrHold)
    return;
  const uint32_t mask = NetMatching::isInSession() ? NetMatching::getMemberMask() : 0;
  const int32_t local = localIndex();
  int32_t localOwner = -1;
  if (CChrManagerCm* manager = worldManager(); manager != nullptr && manager->getPlayerChr() != nullptr)
    localOwner = static_cast<int32_t>(manager->getPlayerChr()->getKey() & 0xFFu);
  COpcManager* opc = COpcManager::instance();
  const bool spawning = opc != nullptr && opc->active != 0;
  for (int32_t k = 0; k < COpcManager::kOthers; ++k) {
    const int32_t m = k + (k >= local ? 1 : 0);
    if ((mask >> m & 1u) == 0 || m == localOwner)
      continue;
    CmPeerRecord* peer = share->peerRecord(m);
    if (!peer->isReceived()) {
      // The member's record arrives as a whole block; until then it may time out.
      bool copied;
      {
        MemberLockScope lock(m);
        copied = share->copyIncomingBlockToPeer(m);
      }
      if (!copied) {
        tickMemberArrivalTimeout(m);
        continue;
      }
      getMemberWaitingList(m).releaseAll();
      const int32_t other = NetMatching::toOtherIndex(m);
      if (NetMatching::isAuthority() && other >= 0)
        std::memset(getMemberTimeRecord(other), 0, kMemberTimeRecordSize);
    }
    bool joined;
    {
      SessionLockScope lock;
      joined = share->memberEntry(m)->isJoined();
    }
    if (!joined) {
      tickMemberArrivalTimeout(m);
      continue;
    }
    if (spawning && opc->operatedChrs[k] == nullptr && peer->ownCharaId() != 0) {
      if (CChrBase* chr = opc->createOperatedChr(m)) {
        if (auto* other = dynamic_cast<CChrObaseCm*>(chr))
          other->copyMemberProfileA();
        opc->operatedChrs[k] = chr;
        if (CChrManagerCm* manager = worldManager())
          manager->checkDismissalPending();
      }
    }
    if (opc != nullptr && opc->operatedChrs[k] != nullptr && (peer->flags() & CmPeerRecord::kAnnounced) == 0)
      announceMember(m, opc->operatedChrs[k], peer);
    if (spawning && opc->partnerChrs[k] == nullptr && peer->partnerCharaId() != 0) {
      if (CChrBase* chr = opc->createPartnerChr(m)) {
        if (auto* other = dynamic_cast<CChrObaseCm*>(chr))
          other->copyMemberProfileB();
        opc->partnerChrs[k] = chr;
        if (CChrManagerCm* manager = worldManager())
          manager->checkDismissalPending();
      }
    }
  }
}

void processPendingMemberData() {
  CCmCmdList work;
  work.takeAll(tables().pending, true);
  CCmCmdList kept;
  COpcManager* opc = COpcManager::instance();
  while (CCmCmdNode* node = work.front()) {
    work.remove(node, false);
    const int32_t id = node->commandId();
    const int32_t sender = senderOf(*node);
    const bool memberData = id == kCmdPartnerProfile || id == kCmdMemberProfile;
    if (memberData && sender >= 0 && !isAnnounced(sender)) {
      kept.pushBack(node, false);
      continue;
    }
    if (id == kCmdPartnerProfile && sender >= 0 && node->size >= kPartnerProfileSize) {
      const uint8_t* block = node->payload + kProfileAOffset;
      if (CCmShareData* share = GetCmShareData()) {
        MemberLockScope lock(sender);
        share->storeMemberProfileB(sender, block);
      }
      uint16_t charaId;
      std::memcpy(&charaId, block + 20, sizeof charaId);
      if (opc != nullptr && opc->active != 0) {
        CChrBase* partner = opc->getPartnerChr(sender);
        const uint16_t current = partner != nullptr ? CChrKey{partner->getKey()}.charaId() : 0;
        if (charaId != current && partner == nullptr)
          clearMemberSummaryHalf(sender, 1);
      }
    } else if (id == kCmdMemberProfile && sender >= 0 && node->size >= kMemberProfileSize && opc != nullptr) {
      opc->applyMemberRecord(sender, node->payload + kProfileAOffset, node->payload + kProfileBOffset);
    }
    node->process();
  }
  tables().pending.putFrontAll(kept, true);
}

void deliverMemberCommands() {
  COpcManager* opc = COpcManager::instance();
  const uint32_t connected = NetMatching::getMemberMask();
  for (int32_t m = 0; m < kCoopMembers; ++m) {
    CCmCmdList& waiting = getMemberWaitingList(m);
    if (waiting.isEmpty())
      continue;
    if ((connected >> m & 1u) == 0) {
      waiting.releaseAll();
      continue;
    }
    CChrBase* chr = opc != nullptr ? opc->findChrOfMember(m) : nullptr;
    if (chr == nullptr)
      continue;
    CCmCmdList work;
    work.takeAll(waiting, true);
    auto* synced = chr->isSynchronised() ? dynamic_cast<CChrBaseCm_*>(chr) : nullptr;
    while (CCmCmdNode* node = work.front()) {
      work.remove(node, false);
      uint32_t key = 0;
      const bool hasKey = node->size >= sizeof(CmCmdChrHead);
      if (hasKey)
        std::memcpy(&key, node->payload + offsetof(CmCmdChrHead, key), sizeof key);
      if (!hasKey || !isChrCmdKeyEqual(key, chr->getKey()) || synced == nullptr || !synced->pushReceivedCmCmd(node))
        node->process();
    }
  }
}

void runMemberUpkeep() {
  const CoopSessionState& state = coopSessionState();
  if (!state.matchingSetUp || state.shuttingDown || !isCoopUpkeepStarted())
    return;
  removeLeftMembers();
  if (state.coopFlag)
    spawnMemberCharacters();
  processPendingMemberData();
  deliverMemberCommands();
}

void resetCoopCharacterState() {
  UpkeepTables& t = tables();
  t.started.store(false, std::memory_order_release);
  t.leftMask.store(0, std::memory_order_release);
  releaseCharaCommandHandler();
  t.pending.releaseAll();
  for (CCmCmdList& list : t.waiting)
    list.releaseAll();
  for (int32_t i = 0; i < kCoopMembers; ++i)
    clearMemberName(i);
  HateSyncRecord fill{};
  fill.length = 4; // the fill word 0x40000
  HateCommu::resizeRecordBuffer(0, fill);
  t.secondPending.releaseAll();
}

void buildMemberName(int32_t member) {
  if (member < 0 || member >= kCoopMembers)
    return;
  const NetMatching::MemberInfo* info = NetMatching::getMemberInfo(member);
  char platform[sizeof info->name + 1] = {};
  if (info != nullptr) {
    std::memcpy(platform, info->name, sizeof info->name);
    platform[sizeof info->name] = '\0';
  } else {
    const char* empty = getMessageText(0);
    std::strncpy(platform, empty != nullptr ? empty : "", sizeof platform - 1);
  }
  char display[kMemberMessageLineSize] = {};
  getMemberDisplayName(member, display, sizeof display);
  UpkeepTables& t = tables();
  formatNameLine(t.messageLines[member], kMemberMessageLineSize, getMessageText(kMemberNameMessage), display,
                 platform);
  std::memset(t.nameRecords[member], 0, kMemberNameRecordSize);
  std::memcpy(t.nameRecords[member], platform, std::min<size_t>(std::strlen(platform), 32));
}

void clearMemberName(int32_t member) {
  if (member < 0 || member >= kCoopMembers)
    return;
  std::memset(tables().messageLines[member], 0, kMemberMessageLineSize);
  std::memset(tables().nameRecords[member], 0, kMemberNameRecordSize);
}

const char* getMemberMessageLine(int32_t member) {
  return tables().messageLines[member >= 0 && member < kCoopMembers ? member : 0];
}
const char* getMemberNameRecord(int32_t member) {
  return tables().nameRecords[member >= 0 && member < kCoopMembers ? member : 0];
}

void clearMemberSummaryHalf(int32_t member, int32_t half) {
  const int32_t other = NetMatching::toOtherIndex(member);
  if (other < 0 || other > 2 || half < 0 || half > 1)
    return;
  CmMemberSummary* summary = getMemberSummaryCache(other);
  std::memset(half == 0 ? &summary->chr : &summary->partner, 0, sizeof(CmMemberSummaryHalf));
}

uint8_t* getMemberTimeRecord(int32_t otherIndex) {
  return tables().timeRecords[otherIndex >= 0 && otherIndex < 3 ? otherIndex : 0];
}

void recordMetPlayer(uint64_t platformId, uint32_t value) {
  UpkeepTables& t = tables();
  std::lock_guard guard(t.metLock);
  for (uint32_t i = 0; i < t.metCount; ++i) {
    if (t.met[i].platformId == platformId) {
      t.met[i].value = value;
      return;
    }
  }
  if (t.metCount < kMetPlayerCapacity)
    t.met[t.metCount++] = MetPlayerEntry{platformId, value};
}
uint32_t getMetPlayerCount() { return tables().metCount; }
const MetPlayerEntry* getMetPlayers() { return tables().met; }
void clearMetPlayers() {
  std::lock_guard guard(tables().metLock);
  tables().metCount = 0;
}
