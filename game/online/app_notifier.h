// The game's notifier, attached to the network platform's notifier core object.
#pragma once

#include "system/net/ntwk_pfm.h"

namespace AppNtwkPfm::Notifier {
class CAppNtwkPfmNotifierObj : public NtwkPfm::Notifier::CNotifierObj {};
} // namespace AppNtwkPfm::Notifier
