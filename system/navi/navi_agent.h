// Navigation agents as the character code sees them: the navigation object
// the game main holds, its agent manager and the handle an AI move status
// keeps for its agent. The manager frees agent slots; it keeps the slots it
// was asked to free (in order), which is all it does until agents steer.
//
// Threads: removeAgent may be called from any thread (statuses are torn down
// in phase jobs); it takes the manager's own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace sysNavi {

class CAgentMng {
public:
  // Frees the agent slot.
  void removeAgent(int32_t slot);
  // The slots freed so far, oldest first.
  std::vector<int32_t> removedSlots() const;

private:
  mutable std::mutex m_mutex;
  std::vector<int32_t> m_removed;
};

class CNaviMesh;

// The game main's navigation object; its agent manager and mesh may be absent.
struct CNaviMng {
  CAgentMng* agentMng = nullptr;
  CNaviMesh* mesh = nullptr;
};

// The game main's navigation object, null when there is none (the default).
// Installed by its owner or a test, never while characters run.
CNaviMng* gameNaviMng();
void setGameNaviMng(CNaviMng* navi);

} // namespace sysNavi

// An AI move status's hold on a navigation agent: slot and id -1 when it
// holds none.
struct CNaviAgentHandle {
  int32_t slot = -1;
  int32_t id = -1;
  int32_t state = 0;
};
