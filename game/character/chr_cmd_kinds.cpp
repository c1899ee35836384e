#include "game/character/chr_cmd_kinds.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "game/character/chr_cmd_node.h"
#include "game/character/chr_cmd_result.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_spawner.h"

namespace {
using namespace ChrCmd;

constexpr int32_t kSelectionMax = 65;
constexpr int32_t kConditionKind9 = 55986, kConditionKind13 = 56000;

// ---------------------------------------------------------------- links

ChrCmdLinkRecord g_record;

uint8_t recordOperatedChange(CChrManagerCm&, const ChrHandle& chr) {
  ++g_record.operatedChanges;
  const CChrBase* c = chr.get();
  g_record.lastOperatedKey = c != nullptr ? c->getKey() : 0;
  return kDone;
}
void recordPlayerCreation(CChrManagerCm&, uint32_t key) {
  ++g_record.playerCreations;
  g_record.lastPlayerKey = key;
}
void recordPartyEntry(uint16_t charaId) {
  ++g_record.partyEntries;
  g_record.lastPartyEntry = charaId;
}
bool recordPartyCommand(uint32_t slot, int32_t) {
  ++g_record.partyCommands;
  g_record.lastPartySlot = slot;
  return true;
}

ChrCmdLinks withRecorders(ChrCmdLinks links) {
  if (links.changeOperated == nullptr)
    links.changeOperated = recordOperatedChange;
  if (links.createPlayer == nullptr)
    links.createPlayer = recordPlayerCreation;
  if (links.setPartyEntry == nullptr)
    links.setPartyEntry = recordPartyEntry;
  if (links.partyMemberCommand == nullptr)
    links.partyMemberCommand = recordPartyCommand;
  return links;
}

ChrCmdLinks& links() {
  static ChrCmdLinks current = withRecorders(ChrCmdLinks{});
  return current;
}

CChrManagerCm* worldManager() {
  const ChrCmdLinks& l = links();
  return l.worldChrManager != nullptr ? l.worldChrManager() : nullptr;
}

// ---------------------------------------------------------------- argument bytes

uint32_t header(uint8_t kind) { return 1u + 256u * kind; }

uint32_t readU32(const CChrCmdNode& node, uint32_t offset) {
  uint32_t v = 0;
  if (node.args != nullptr && node.argLength >= offset + 4)
    std::memcpy(&v, node.args + offset, 4);
  return v;
}

uint32_t argKey(const CChrCmdNode& node) { return readU32(node, kHeaderSize); }

// The handle's character's key when the handle resolves, else key.
uint32_t keyOf(const ChrHandle& handle, uint32_t key) {
  const CChrBase* chr = handle.get();
  return chr != nullptr ? chr->getKey() : key;
}

uint8_t packWords(CChrCmdNode& node, uint8_t kind, std::initializer_list<uint32_t> words, uint8_t failure) {
  uint32_t buffer[4] = {header(kind)};
  uint32_t n = 1;
  for (uint32_t w : words)
    buffer[n++] = w;
  return node.setArgs(buffer, n * 4) ? kDone : failure;
}

// Copies n payload bytes; the short payloads of fixed nodes without a
// library call.
void copyPayload(uint8_t* out, const void* in, uint32_t n) {
  const auto* src = static_cast<const uint8_t*>(in);
  if (n >= 8 && n <= 16) {
    uint64_t first = 0, last = 0;
    std::memcpy(&first, src, 8);
    std::memcpy(&last, src + n - 8, 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + n - 8, &last, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t first = 0, last = 0;
    std::memcpy(&first, src, 4);
    std::memcpy(&last, src + n - 4, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
  } else if (n != 0) {
    std::memcpy(out, src, n);
  }
}

// A header, 12 reserved bytes and a record copy: fluid nodes only. A size
// whose total would not fit 32 bits is refused like a payload without room.
uint8_t packRecord(CChrCmdNode& node, uint8_t kind, const void* record, uint32_t size) {
  if (record == nullptr || size > UINT32_MAX - kHeaderSize - kReservedSize)
    return kNoMemory;
  const uint32_t total = kHeaderSize + kReservedSize + size;
  uint8_t* out = node.allocArgs(nullptr, total);
  if (out == nullptr)
    return kNoMemory;
  const uint32_t head = header(kind);
  std::memset(out, 0, kHeaderSize + kReservedSize);
  std::memcpy(out, &head, 4);
  std::memcpy(out + kHeaderSize + kReservedSize, record, size);
  return kDone;
}

// ---------------------------------------------------------------- packers

uint8_t packCreate(CChrCmdNode& node, const ChrCmdDesc& r) {
  return packRecord(node, 1, r.createInfo, sizeof(CChrCreateInfo));
}
uint8_t packRemove(CChrCmdNode& node, const ChrCmdDesc& r) {
  return packWords(node, 2, {keyOf(r.handle, r.key)}, kRefused);
}
uint8_t packRemoveListed(CChrCmdNode& node, const ChrCmdDesc&) { return packWords(node, 3, {}, kRefused); }
uint8_t packOperated(CChrCmdNode& node, const ChrCmdDesc& r) {
  return packWords(node, 4, {keyOf(r.handle, r.key)}, kRefused);
}
uint8_t packPlayer(CChrCmdNode& node, const ChrCmdDesc& r) { return packWords(node, 5, {r.key}, kNoMemory); }
uint8_t packParty(CChrCmdNode& node, const ChrCmdDesc& r) {
  return packWords(node, 6, {keyOf(r.handle, r.key), r.value, keyOf(r.handleB, r.keyB)}, kRefused);
}
template <uint8_t Kind>
uint8_t packKey(CChrCmdNode& node, const ChrCmdDesc& r) {
  return packWords(node, Kind, {r.key}, kNoMemory);
}
template <uint8_t Kind>
uint8_t packBare(CChrCmdNode& node, const ChrCmdDesc&) {
  return packWords(node, Kind, {}, kNoMemory);
}
uint8_t packBullet(CChrCmdNode& node, const ChrCmdDesc& r) {
  return packRecord(node, 10, r.bulletRecord, r.bulletRecordSize);
}
// The header, the length and the bytes. A length whose total would not fit
// 32 bits is refused (the total would wrap to a few bytes).
uint8_t packData(CChrCmdNode& node, const ChrCmdDesc& r) {
  constexpr uint32_t kPrefix = kHeaderSize + 4;
  if ((r.data == nullptr && r.dataLength != 0) || r.dataLength > UINT32_MAX - kPrefix)
    return kNoMemory;
  uint8_t* out = node.allocArgs(nullptr, r.dataLength + kPrefix);
  if (out == nullptr)
    return kNoMemory;
  const uint32_t prefix[2] = {header(14), r.dataLength};
  std::memcpy(out, prefix, kPrefix);
  copyPayload(out + kPrefix, r.data, r.dataLength);
  return kDone;
}

// ---------------------------------------------------------------- process steps

uint8_t processCreate(CChrCmdNode& node) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr || node.argLength < kHeaderSize + kReservedSize + sizeof(CChrCreateInfo))
    return kBadRequest;
  CChrCreateInfo info;
  std::memcpy(&info, node.args + kHeaderSize + kReservedSize, sizeof info);
  const ChrHandle handle = CChrSpawner::create(manager, info);
  if (handle.get() == nullptr)
    return kBadRequest;
  if (node.result != nullptr && node.result->getType() == ChrCmdResChara::kType) {
    ChrCmdResChara record;
    record.handle = handle;
    node.result->setFromRecord(record);
  }
  return kDone;
}

uint8_t processRemove(CChrCmdNode& node) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kNoManager;
  const ChrHandle handle = manager->findChrByKey(argKey(node));
  if (handle.get() == nullptr)
    return kNotFound;
  return CChrSpawner::remove(manager, handle);
}

uint8_t processRemoveListed(CChrCmdNode&) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kBadRequest;
  CChrSpawner::removeListed(manager);
  return kDone;
}

uint8_t processOperated(CChrCmdNode& node) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kBadRequest;
  const ChrHandle handle = manager->findChrByKey(argKey(node));
  if (handle.get() == nullptr)
    return kNotFound;
  return links().changeOperated(*manager, handle);
}

uint8_t processPlayer(CChrCmdNode& node) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kBadRequest;
  links().createPlayer(*manager, argKey(node));
  return kDone;
}

uint8_t processParty(CChrCmdNode& node) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kBadRequest;
  const uint32_t value = readU32(node, kHeaderSize + 4);
  const uint32_t keyB = readU32(node, kHeaderSize + 8);
  if ((keyB >> 16) != 0) {
    links().setPartyEntry(static_cast<uint16_t>(keyB >> 16));
    const ChrHandle b = manager->findChrByKey(keyB);
    if (b.get() != nullptr)
      links().changeOperated(*manager, b);
  }
  return links().partyMemberCommand(value, 1) ? kDone : kRefused;
}

template <int32_t Routine>
uint8_t processCompanions(CChrCmdNode& node) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kBadRequest;
  const ChrHandle source = manager->findChrByKey(argKey(node));
  if (source.get() == nullptr)
    return kBadRequest;
  if (node.result != nullptr && node.result->getType() == ChrCmdResCharaList::kType) {
    ChrCmdResCharaList record;
    ChrCreator::_CChrBuf sink(&record.handles);
    CChrSpawner::spawnCompanions(Routine, manager, source, sink);
    node.result->takeFrom(record);
  } else {
    ChrCreator::_IChrBuf sink;
    CChrSpawner::spawnCompanions(Routine, manager, source, sink);
  }
  return kDone;
}

template <int32_t Condition, bool SparePlayer>
uint8_t processRemoveByCondition(CChrCmdNode&) {
  CChrManagerCm* manager = worldManager();
  if (manager == nullptr)
    return kBadRequest;
  CChrBase* selection[kSelectionMax] = {};
  int32_t selected = 0;
  const int32_t condition = Condition;
  // Kind 13 leaves the player out and judges the sides from the player.
  const CChrBase* spared = SparePlayer ? manager->getPlayerChr() : nullptr;
  const CChrBase* extras[1] = {spared};
  manager->filterChrs(spared, selection, kSelectionMax, &condition, 1, extras, &selected, nullptr, 0, 1, false,
                      nullptr, 0);
  for (int32_t i = 0; i < kSelectionMax && selection[i] != nullptr; ++i)
    manager->releaseChr(selection[i]);
  return kDone;
}

uint8_t processData(CChrCmdNode& node) { return node.hasArgs() ? kDone : kBadRequest; }

// ---------------------------------------------------------------- callbacks

bool concernsRemove(const CChrCmdNode& node, const ChrHandle& handle) {
  const CChrBase* chr = handle.get();
  if (chr == nullptr)
    return false;
  const uint32_t key = argKey(node);
  if (isChrCmdKeyEqual(chr->getKey(), key))
    return true;
  const CChrBase* linked = chr->linkedChrHandle.get();
  if (linked == nullptr)
    return false;
  if (isChrCmdKeyEqual(linked->getKey(), key))
    return true;
  CChrManagerCm* manager = worldManager();
  const CChrBase* holder = manager != nullptr ? manager->findChrById(key) : nullptr;
  if (holder == nullptr)
    return false;
  const CChrBase::CarriedChrs& carried = holder->carriedChrs;
  bool anyUsed = false;
  for (int32_t i = 0; i < CChrBase::CarriedChrs::kMax; ++i)
    anyUsed = anyUsed || carried.isUsed(i);
  if (!anyUsed)
    return false;
  for (int32_t i = 0; i < CChrBase::CarriedChrs::kMax; ++i) {
    if (carried.chrs[i].get() == chr)
      return true;
  }
  return false;
}

bool concernsRemoveListed(const CChrCmdNode&, const ChrHandle& handle) {
  const CChrBase* chr = handle.get();
  if (chr == nullptr)
    return false;
  const CChrControllerBase* controller = chr->getController();
  return controller == nullptr || controller->getKind() != CChrControllerBase::kKindPlayer;
}

bool concernsParty(const CChrCmdNode& node, const ChrHandle& handle) {
  const CChrBase* chr = handle.get();
  return chr != nullptr && isChrCmdKeyEqual(chr->getKey(), argKey(node));
}

bool concernsCreateKey(const CChrCmdNode& node, uint32_t key) {
  uint32_t recordKey = 0;
  const uint32_t offset = kHeaderSize + kReservedSize + offsetof(CChrCreateInfo, key);
  if (node.args == nullptr || node.argLength < offset + 4)
    return false;
  std::memcpy(&recordKey, node.args + offset, 4);
  return isChrCmdKeyEqual(recordKey, key);
}

bool concernsArgKey(const CChrCmdNode& node, uint32_t key) { return isChrCmdKeyEqual(argKey(node), key); }

ChrCmdKindRow g_rows[kKindCount] = {
    {},
    {packCreate, processCreate, nullptr, concernsCreateKey},
    {packRemove, processRemove, concernsRemove, nullptr},
    {packRemoveListed, processRemoveListed, concernsRemoveListed, nullptr},
    {packOperated, processOperated, nullptr, nullptr},
    {packPlayer, processPlayer, nullptr, nullptr},
    {packParty, processParty, concernsParty, nullptr},
    {packKey<7>, processCompanions<1>, nullptr, concernsArgKey},
    {packKey<8>, processCompanions<2>, nullptr, concernsArgKey},
    {packBare<9>, processRemoveByCondition<kConditionKind9, false>, nullptr, nullptr},
    {packBullet, nullptr, nullptr, nullptr},
    {},
    {packKey<12>, processCompanions<3>, nullptr, concernsArgKey},
    {packBare<13>, processRemoveByCondition<kConditionKind13, true>, nullptr, nullptr},
    {packData, processData, nullptr, nullptr},
};

const ChrCmdKindRow kUnsupported{};

bool isSupportedKind(uint32_t kind) { return kind >= kFirstKind && kind <= kLastKind; }
} // namespace

const ChrCmdKindRow& chrCmdKindRow(uint32_t kind) { return kind < kKindCount ? g_rows[kind] : kUnsupported; }

ChrCmdKindRow setChrCmdKindRow(uint32_t kind, const ChrCmdKindRow& row) {
  if (kind >= kKindCount)
    return kUnsupported;
  return std::exchange(g_rows[kind], row);
}

uint8_t packChrCmd(CChrCmdNode& node, const ChrCmdDesc& request) {
  const ChrCmdKindRow& row = chrCmdKindRow(request.kind);
  return isSupportedKind(request.kind) && row.pack != nullptr ? row.pack(node, request) : kBadRequest;
}

uint8_t processChrCmd(CChrCmdNode& node) {
  if (!node.hasArgs() || node.argLength < kHeaderSize)
    return kBadRequest;
  const uint8_t kind = node.argKind();
  const ChrCmdKindRow& row = chrCmdKindRow(kind);
  return isSupportedKind(kind) && row.process != nullptr ? row.process(node) : kBadRequest;
}

bool chrCmdConcernsHandle(const CChrCmdNode& node, const ChrHandle& handle) {
  const ChrCmdKindRow& row = chrCmdKindRow(node.argKind());
  return node.hasArgs() && isSupportedKind(node.argKind()) && row.concernsHandle != nullptr &&
         row.concernsHandle(node, handle);
}

bool chrCmdConcernsKey(const CChrCmdNode& node, uint32_t key) {
  const ChrCmdKindRow& row = chrCmdKindRow(node.argKind());
  return node.hasArgs() && isSupportedKind(node.argKind()) && row.concernsKey != nullptr &&
         row.concernsKey(node, key);
}

void setChrCmdLinks(const ChrCmdLinks& l) { links() = withRecorders(l); }

const ChrCmdLinks& chrCmdLinks() { return links(); }

ChrCmdLinkRecord& chrCmdLinkRecord() { return g_record; }
