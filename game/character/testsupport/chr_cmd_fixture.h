// A command manager and a world of plain characters for the command tests,
// with a scripted kind-14 step: each command carries an id, the step records
// the ids in the order it sees them and answers the code scripted for the id
// (0 by default).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_manager.h"

class ChrCmdFixture {
public:
  ChrCmdFixture() {
    s_self = this;
    commands = CChrCmdManager::instance();
    m_oldLinks = chrCmdLinks();
    ChrCmdLinks links = m_oldLinks;
    links.worldChrManager = [] { return s_self->world.get(); };
    setChrCmdLinks(links);
    chrCmdLinkRecord() = ChrCmdLinkRecord{};
    ChrCmdKindRow row = chrCmdKindRow(14);
    row.process = [](CChrCmdNode& node) { return s_self->scriptedStep(node); };
    m_oldRow14 = setChrCmdKindRow(14, row);
  }
  ~ChrCmdFixture() {
    setChrCmdKindRow(14, m_oldRow14);
    setChrCmdLinks(m_oldLinks);
    world.reset();
    CChrCmdManager::destroy();
    s_self = nullptr;
  }

  // The id a kind-14 command carries (its first data word).
  static uint32_t idOf(const CChrCmdNode& node) {
    uint32_t id = 0;
    if (node.argLength >= 12)
      std::memcpy(&id, node.args + 8, 4);
    return id;
  }
  uint8_t scriptedStep(CChrCmdNode& node) {
    const uint32_t id = idOf(node);
    order.push_back(id);
    const auto it = codes.find(id);
    return it != codes.end() ? it->second : 0;
  }

  // A kind-14 request carrying id (a fixed node holds it: 12 bytes).
  static ChrCmdDesc dataRequest(const uint32_t* id, uint8_t flags = ChrCmdDesc::kFlagDirect) {
    ChrCmdDesc r;
    r.kind = 14;
    r.flags = flags;
    r.data = id;
    r.dataLength = 4;
    return r;
  }
  // A direct kind-14 command through a temporary handler.
  bool submitData(uint32_t id, uint8_t mode) {
    m_ids.push_back(std::make_unique<uint32_t>(id));
    return executeChrCmdNow(dataRequest(m_ids.back().get()), mode);
  }
  // A plain character listed in the world with key; a key with the identity
  // flag also gets the key flag the list is sorted by.
  CChrBase* addChr(uint32_t key) {
    auto* chr = new CChrBase();
    chr->setKey(key);
    if ((key >> 8 & CChrKey::kIdentityFlag) != 0)
      chr->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    world->addChr(chr, true);
    return chr;
  }
  ChrHandle handleOf(const CChrBase* chr) const { return chr != nullptr ? chr->selfHandle : ChrHandle{}; }

  CChrCmdManager* commands = nullptr;
  std::unique_ptr<CChrManagerCm> world = std::make_unique<CChrManagerCm>();
  std::vector<uint32_t> order;
  std::map<uint32_t, uint8_t> codes;

private:
  static inline ChrCmdFixture* s_self = nullptr;
  ChrCmdLinks m_oldLinks;
  ChrCmdKindRow m_oldRow14;
  std::vector<std::unique_ptr<uint32_t>> m_ids;
};
