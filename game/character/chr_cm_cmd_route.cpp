#include "game/character/chr_cm_cmd_route.h"

#include "game/ai/hate_commu.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_cmd_proc.h"

namespace {

CCmCmdProcNode& receiveNode() {
  static CCmCmdProcNode node(receiveCharaCommand, kCharaCommandHandlerOrder);
  return node;
}

} // namespace

int receiveCharaCommand(CCmCmdNode* node) {
  if (node == nullptr || node->commandId() < 0)
    return 0;
  if (node->commandId() == HateCommu::kHateCommandId)
    return (HateCommu::onHateCommand(node) & 7u) == 0 ? 1 : 0;
  return 0;
}

bool registerCharaCommandHandler() {
  CCmCmdManager* manager = CCmCmdManager::instance();
  return manager != nullptr && manager->addProcNode(&receiveNode());
}

void releaseCharaCommandHandler() {
  CCmCmdProcNode& node = receiveNode();
  if (node.link.owner != nullptr)
    node.link.owner->remove(&node);
}

bool isCharaCommandHandlerLinked() { return receiveNode().isLinked(); }
