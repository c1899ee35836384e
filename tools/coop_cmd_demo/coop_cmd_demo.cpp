#include "tools/coop_cmd_demo/coop_cmd_demo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/character/chr_chara_cm_cmd_obj.h"
#include "game/character/chr_cm_cmd_obj.h"
#include "game/character/chr_cm_cmd_route.h"
#include "game/character/testsupport/coop_member_scene.h"
#include "game/online/cm_utils.h"
#include "game/online/testsupport/cm_chr_cmd_fixtures.h"
#include "game/ui/online_chat_win.h"
#include "platform/store/p2p.h"
#include "system/math/math_helpers.h"
#include "tools/tool_format.h"

namespace {

using cmfix::Bytes;
using Platform::Store::InMemoryP2PEndpoint;
using Platform::Store::InMemoryP2PHub;
using Platform::Store::P2PPacket;

constexpr uint32_t kMapId = 7;
constexpr uint32_t kHere = 0x40000007;
constexpr uint16_t kPeerCharaId = 100, kSilentCharaId = 200, kOwnCharaId = 1;
constexpr int32_t kSilentMember = 2;

template <class T>
T readAt(const uint8_t* bytes, uint32_t size, uint32_t offset, bool* ok) {
  T value{};
  if (offset + sizeof value <= size)
    std::memcpy(&value, bytes + offset, sizeof value);
  else
    *ok = false;
  return value;
}

std::string describeKey(uint32_t key) {
  const CChrKey k{key};
  return toolFormat("key{owner %u flags 0x%02X id %u}", k.owner(), k.flags(), k.charaId());
}

// The member's end of the wire as the command manager's transport.
class HubWire : public ICmWire {
public:
  explicit HubWire(InMemoryP2PEndpoint* endpoint) : m_endpoint(endpoint) {}
  bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) override {
    return m_endpoint->sendPacket(member, data, size, reliable);
  }

private:
  InMemoryP2PEndpoint* m_endpoint;
};

std::string* g_out = nullptr;
CChrObaseCm::CmCmdApplier g_applier = nullptr;

void print(const std::string& line) {
  if (g_out != nullptr)
    *g_out += line + "\n";
}

// Watches the other members' characters run their received commands.
uint8_t watchApplier(CChrObaseCm& chr, CCmCmdNode& node) {
  const uint8_t result = g_applier != nullptr ? g_applier(chr, node) : uint8_t{kCmResultNotHandled};
  print(toolFormat("  character %s ran command %d: result %d", describeKey(chr.getKey()).c_str(), node.commandId(),
               result));
  return result;
}

class Demo {
public:
  explicit Demo(bool host) : m_local(host ? 0 : 1), m_peer(host ? 1 : 0) {
    g_applier = nullptr;
    chrGameView().currentMapId = kMapId;
    scene.session(m_local, 0b111);
    for (int32_t m = 0; m < 3; ++m)
      m_hub.endpoint(m); // every member of the session is on the wire
    CUiOnlineChatWin::setInstance(&m_chat);
    startCoopCharaCommands();
    g_applier = CChrObaseCm::setCmCmdApplier(watchApplier);
    wire();
    print(toolFormat("this world is member %d (%s) of members 0-2; the scripted peer is member %d, member %d is silent",
                 m_local, host ? "host" : "guest", m_peer, kSilentMember));
  }
  ~Demo() {
    CChrObaseCm::setCmCmdApplier(g_applier);
    releaseCharaCommandHandler();
    CUiOnlineChatWin::setInstance(nullptr);
  }

  // (Re)connects the manager to this member's end of the wire.
  void wire() {
    CCmCmdManager::getInstance()->setWire(&m_wire);
  }
  // Members that arrive with their records: their characters are created by the upkeep.
  void arrive(int32_t member, uint16_t charaId) {
    scene.arrive(member, charaId, 0);
    runMemberUpkeep();
    CChrBase* chr = scene.opc.findChrOfMember(member);
    // No field runs the statuses here: the character stands (status 0) so it takes commands.
    if (chr != nullptr)
      chr->mainStatus.forceStatus(0, 0, *chr);
    print(toolFormat("upkeep: member %d %s", member,
                 chr != nullptr ? ("has character " + describeKey(chr->getKey())).c_str() : "has no character"));
  }
  CChrObaseCm* peerChr() { return dynamic_cast<CChrObaseCm*>(scene.opc.findChrOfMember(m_peer)); }

  // The scripted peer sends bytes to this world.
  void peerSends(const Bytes& bytes, int32_t from = -1) {
    const int32_t sender = from < 0 ? m_peer : from;
    print(toolFormat("member %d sends %s", sender, describeCoopPacket(bytes.data(), static_cast<uint32_t>(bytes.size())).c_str()));
    m_hub.endpoint(sender)->sendPacket(m_local, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  }

  // One frame of this world: packets off the wire into the manager, both
  // stages, the member upkeep, the characters' received lists; then what the
  // scripted members received.
  void frame() {
    P2PPacket packet;
    CCmCmdManager* manager = CCmCmdManager::getInstance();
    while (m_hub.endpoint(m_local)->pollPacket(&packet)) {
      const bool queued = manager->onReceive(packet.sender, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()));
      print(toolFormat("member %d receives from %d: %s", m_local, packet.sender, queued ? "queued" : "dropped by the manager"));
    }
    const uint32_t pendingBefore = getPendingMemberDataList().count();
    manager->runPass();
    if (getPendingMemberDataList().count() != pendingBefore)
      print(toolFormat("  routing: the pending member-data list holds %u", getPendingMemberDataList().count()));
    for (int32_t m = 0; m < 4; ++m) {
      auto* chr = dynamic_cast<CChrObaseCm*>(scene.opc.findChrOfMember(m));
      if (chr != nullptr && chr->receivedList().count() != 0)
        print(toolFormat("  routing: member %d's character holds %u received command(s)", m, chr->receivedList().count()));
    }
    runMemberUpkeep();
    for (int32_t m = 0; m < 4; ++m) {
      if (auto* chr = dynamic_cast<CChrObaseCm*>(scene.opc.findChrOfMember(m))) {
        const float4 before = chr->position;
        chr->runReceivedCmCmdsA(1);
        chr->runReceivedCmCmdsB();
        // The move step carries out a requested warp.
        if (chr->warpPending != 0)
          chr->applyWarp();
        const float4& at = chr->position;
        if (before.x != at.x || before.y != at.y || before.z != at.z)
          print(toolFormat("  character %s moved to (%.2f, %.2f, %.2f)", describeKey(chr->getKey()).c_str(),
                       static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z)));
      }
    }
    for (int32_t m = 0; m < 4; ++m) {
      if (m == m_local)
        continue;
      while (m_hub.isConnected(m) && m_hub.endpoint(m)->pollPacket(&packet))
        print(toolFormat("member %d receives from %d: %s", m, packet.sender,
                     describeCoopPacket(packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size())).c_str()));
    }
  }

  cmfix::Head head() {
    const CChrObaseCm* chr = peerChr();
    const uint32_t key = chr != nullptr ? chr->getKey() : 0;
    return cmfix::makeHead(static_cast<uint16_t>(m_peer), key, kHere);
  }

  int32_t m_local;
  int32_t m_peer;
  CoopMemberScene scene;
  InMemoryP2PHub m_hub;
  HubWire m_wire{m_hub.endpoint(m_local)};
  CUiOnlineChatWin m_chat;
};

void runStep(Demo& demo) {
  demo.arrive(demo.m_peer, kPeerCharaId);
  demo.frame();
  const uint16_t x = floatToHalfBits(3.5f), y = floatToHalfBits(0.0f), z = floatToHalfBits(-2.0f);
  demo.peerSends(cmfix::cmd4(demo.head(), cmfix::placeStep(21, x, y, z, 90)));
  demo.frame();
}

void runSkill(Demo& demo) {
  demo.arrive(demo.m_peer, kPeerCharaId);
  demo.frame();
  cmfix::SkillStep step;
  step.actionId = 30;
  step.targetKey = CChrKey::make(static_cast<uint8_t>(demo.m_local), 0, kOwnCharaId).value;
  step.targetPlacement = kHere;
  demo.peerSends(cmfix::cmd4(demo.head(), cmfix::skillStep(step)));
  demo.frame();
}

void runAppearance(Demo& demo) {
  demo.arrive(demo.m_peer, kPeerCharaId);
  demo.frame();
  demo.peerSends(cmfix::cmd27(demo.head(), cmfix::payload(4, 0, Bytes{3, 0, 0, 0})));
  demo.frame();
}

void runChat(Demo& demo) {
  demo.arrive(demo.m_peer, kPeerCharaId);
  demo.frame();
  demo.peerSends(cmfix::cmd56(demo.head(), 0, -1, "hello from the peer"));
  demo.peerSends(cmfix::cmd56(demo.head(), 40, -1, ""));
  demo.frame();
  for (const CUiOnlineChatWin::Line& line : demo.m_chat.lines())
    print(toolFormat("  chat panel: member %d: \"%s\"", line.sender, line.text.c_str()));
}

void runJoin(Demo& demo) {
  // The peer's profile arrives before its record is announced: it waits.
  Bytes blockA(184, 0), blockB(680, 0);
  cmfix::put<uint16_t>(blockA, 0, kPeerCharaId);
  cmfix::put<uint16_t>(blockA, 2, 1);
  demo.peerSends(cmfix::cmd80(static_cast<uint16_t>(demo.m_peer), blockA, blockB));
  demo.frame();
  demo.arrive(demo.m_peer, kPeerCharaId);
  demo.frame();
  print(toolFormat("  routing: the pending member-data list holds %u", getPendingMemberDataList().count()));
  // This world answers with its own profiles.
  const uint8_t status = ChrCommu::sendMemberCharacterData(kOwnCharaId, 0);
  print(toolFormat("member %d sends its member data: status %d", demo.m_local, status));
  demo.frame();
}

void runLeave(Demo& demo) {
  demo.arrive(demo.m_peer, kPeerCharaId);
  demo.arrive(kSilentMember, kSilentCharaId);
  demo.frame();
  print(toolFormat("member %d leaves", kSilentMember));
  demo.m_hub.disconnect(kSilentMember);
  demo.scene.state.memberMask &= ~(1u << kSilentMember);
  demo.scene.apply();
  demo.wire();
  markMemberLeft(kSilentMember);
  if (demo.m_local != 0) {
    Bytes left = cmfix::header8(kCmMemberLeftCommand, 0x01, 0, kCmMemberLeftSize);
    cmfix::put<uint32_t>(left, 8, static_cast<uint32_t>(kSilentMember));
    demo.peerSends(left);
  }
  demo.frame();
  const CChrBase* chr = demo.scene.opc.operatedChrs[NetMatching::toOtherIndex(kSilentMember)];
  std::string infos;
  for (const CoopMemberScene::Posted& posted : CoopMemberScene::posted())
    infos += toolFormat(" %d", posted.infoId);
  print(toolFormat("  member %d's character slot is %s; info messages posted:%s; member slot %d = 0x%08X; left mask 0x%X",
               kSilentMember, chr != nullptr ? "still filled" : "empty", infos.empty() ? " none" : infos.c_str(),
               kSilentMember, demo.scene.share().memberSlot(kSilentMember), getLeftMemberMask()));
}

} // namespace

std::string describeCoopPacket(const uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || size < 8)
    return toolFormat("(%u bytes: too short for a header)", size);
  bool ok = true;
  const uint8_t id = bytes[0];
  const uint8_t flags = bytes[1];
  std::string out = toolFormat("id %u flags 0x%02X (route %u) sender %d serial %u, %u bytes", id, flags, flags >> 5,
                           readAt<int16_t>(bytes, size, 2, &ok), readAt<uint16_t>(bytes, size, 4, &ok), size);
  const bool chrHead = size >= 16 && id != 12 && id != 54 && id != 55 && id != 80;
  if (chrHead)
    out += toolFormat(" %s placement 0x%08X", describeKey(readAt<uint32_t>(bytes, size, 8, &ok)).c_str(),
                  readAt<uint32_t>(bytes, size, 12, &ok));
  switch (id) {
  case 4:
  case 27:
  case 69:
    if (size >= 20)
      out += toolFormat(" record{sub-kind %u param %u length %u}", bytes[16], bytes[17], readAt<uint16_t>(bytes, size, 18, &ok));
    if (id == 4 && size >= 28 && bytes[16] == 21)
      out += toolFormat(" position halves 0x%04X 0x%04X 0x%04X facing %d", readAt<uint16_t>(bytes, size, 20, &ok),
                    readAt<uint16_t>(bytes, size, 22, &ok), readAt<uint16_t>(bytes, size, 24, &ok),
                    readAt<int16_t>(bytes, size, 26, &ok));
    if (id == 4 && size >= 32 && (bytes[16] == 2 || bytes[16] == 17 || bytes[16] == 18))
      out += toolFormat(" action %u target %s", readAt<uint16_t>(bytes, size, 20, &ok),
                    describeKey(readAt<uint32_t>(bytes, size, 24, &ok)).c_str());
    break;
  case 56:
    if (size >= 24) {
      char text[100] = {};
      std::memcpy(text, bytes + 24, size - 24 < 99 ? size - 24 : 99);
      out += toolFormat(" number %u addressee %d text \"%s\"", readAt<uint32_t>(bytes, size, 16, &ok),
                    readAt<int32_t>(bytes, size, 20, &ok), text);
    }
    break;
  case 80:
    if (size >= 872)
      out += toolFormat(" block A chara id %u, block B chara id %u", readAt<uint16_t>(bytes, size, 8, &ok),
                    readAt<uint16_t>(bytes, size, 192 + 20, &ok));
    break;
  case 55:
    if (size >= 688)
      out += toolFormat(" block B chara id %u", readAt<uint16_t>(bytes, size, 8 + 20, &ok));
    break;
  case 54:
    if (size >= 12)
      out += toolFormat(" raid sync sub-kind %u length %u", bytes[8], readAt<uint16_t>(bytes, size, 10, &ok));
    break;
  case 12:
    if (size >= 12)
      out += toolFormat(" member %u left", readAt<uint32_t>(bytes, size, 8, &ok));
    break;
  default: break;
  }
  return out;
}

bool parseCoopCmdDemoArgs(int argc, const char* const* argv, CoopCmdDemoOptions* out, std::string* error) {
  static const char* const kScenarios[] = {"step", "skill", "appearance", "chat", "join", "leave"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scenario" && i + 1 < argc) {
      const std::string name = argv[++i];
      bool known = false;
      for (const char* s : kScenarios)
        known = known || name == s;
      if (!known) {
        *error = "--scenario takes step, skill, appearance, chat, join or leave";
        return false;
      }
      out->scenario = name;
    } else if (arg == "--role" && i + 1 < argc) {
      const std::string role = argv[++i];
      if (role != "host" && role != "guest") {
        *error = "--role takes host or guest";
        return false;
      }
      out->host = role == "host";
    } else {
      *error = "unknown argument: " + arg;
      return false;
    }
  }
  return true;
}

std::string runCoopCmdDemo(const CoopCmdDemoOptions& options) {
  std::string out;
  g_out = &out;
  {
    Demo demo(options.host);
    if (options.scenario == "step")
      runStep(demo);
    else if (options.scenario == "skill")
      runSkill(demo);
    else if (options.scenario == "appearance")
      runAppearance(demo);
    else if (options.scenario == "chat")
      runChat(demo);
    else if (options.scenario == "join")
      runJoin(demo);
    else if (options.scenario == "leave")
      runLeave(demo);
  }
  g_out = nullptr;
  return out;
}
