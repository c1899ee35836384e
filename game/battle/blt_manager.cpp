#include "game/battle/blt_manager.h"

int32_t CBltManager::liveCount() const { return m_live; }
