#include "game/battle/sa_manager.h"

#include "game/battle/skill_data.h"

namespace {
CSaManager* g_manager = nullptr;
} // namespace

bool CSaPlay::isInWindow(int32_t n, float startScale) const {
  if (n < 0 || n >= kWindows)
    return false;
  const CSaPlayWindow& w = windows[n];
  if (frame < w.start * startScale)
    return false;
  return w.end == 0.0f || frame <= w.end;
}

uint16_t CSaPlay::chooseNextSkill() const {
  if (skill == nullptr || data.count <= 0)
    return 0;
  return data.ids[0];
}

bool CSaPlay::checkStepSkill(uint16_t skillId) { return skillId != 0 && findSkillData(skillId) != nullptr; }

void CSaPlay::raiseEvent(int32_t code) {
  for (int32_t i = 0; hasAction != 0 && i < branchCount && i < kBranchMax; ++i)
    if (branches[i].triggerCode == code)
      branches[i].raised = 1;
  if (code >= 0 && code < 64)
    raisedEvents |= uint64_t{1} << code;
}

uint16_t CSaPlay::findBranchSkill(int32_t code) const {
  for (int32_t i = 0; hasAction != 0 && i < branchCount && i < kBranchMax; ++i)
    if (branches[i].triggerCode == code)
      return branches[i].skillId;
  return 0;
}

bool CSaPlay::testWindow(int32_t kind, uint16_t lower, uint16_t upper) const {
  const bool within = frame >= static_cast<float>(lower) && frame <= static_cast<float>(upper);
  switch (kind) {
  case 1: return (flags & 2u) != 0;
  case 2: return frame >= static_cast<float>(lower) && (upper == 0 || frame <= static_cast<float>(upper)) &&
                 (flags & 1u) != 0;
  case 3: return within;
  case 4: return frame >= static_cast<float>(upper);
  default: return false;
  }
}

bool CSaPlay::addLinkedEntry(const CSaLinkedEntry& entry) {
  if (linkedCount >= kLinkedMax)
    return false;
  linked[linkedCount++] = entry;
  return true;
}

void CSaManager::addAction(const Action& action) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  for (Action& a : m_actions) {
    if (a.actionId == action.actionId && a.value == action.value) {
      a = action;
      return;
    }
  }
  m_actions.push_back(action);
}

int32_t CSaManager::knows(uint16_t actionId, int32_t value) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  for (const Action& a : m_actions)
    if (a.actionId == actionId && a.value == value)
      return a.answer;
  return 0;
}

int32_t CSaManager::findLocked(uint32_t id) const {
  for (int32_t i = 0; i < kSlots; ++i)
    if (m_used[i] && m_plays[i].id == id)
      return i;
  return -1;
}

int32_t CSaManager::takeFreeSlotLocked(uint32_t id) {
  for (int32_t i = 0; i < kSlots; ++i) {
    if (!m_used[i]) {
      m_used[i] = true;
      m_plays[i] = CSaPlay{};
      m_plays[i].id = id;
      m_plays[i].alive = 1;
      return i;
    }
  }
  return -1;
}

int32_t CSaManager::startPlay(uint32_t id) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (id == 0 || findLocked(id) >= 0)
    return -1;
  return takeFreeSlotLocked(id);
}

uint32_t CSaManager::startPlay(uint16_t actionId, int32_t value, const SKILL_DATA* skill, const ChrHandle& owner,
                               const ChrHandle& target) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const Action* action = nullptr;
  for (const Action& a : m_actions)
    if (a.actionId == actionId && a.value == value && a.answer != 0)
      action = &a;
  if (action == nullptr)
    return 0;
  // A fresh id: never 0, never one that still plays.
  uint32_t id = m_nextId;
  while (id == 0 || findLocked(id) >= 0)
    ++id;
  const int32_t slot = takeFreeSlotLocked(id);
  if (slot < 0)
    return 0;
  m_nextId = id + 1;
  CSaPlay& play = m_plays[slot];
  play.actionId = actionId;
  play.value = value;
  play.skill = skill;
  play.owner = owner;
  play.target = target;
  for (int32_t w = 0; w < CSaPlay::kWindows; ++w)
    play.windows[w] = action->windows[w];
  play.data = action->data;
  return id;
}

void CSaManager::stopPlay(uint32_t id) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (const int32_t i = findLocked(id); i >= 0) {
    m_used[i] = false;
    m_plays[i].alive = 0;
  }
}

int32_t CSaManager::findPlayIndex(uint32_t id) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return findLocked(id);
}

CSaPlay* CSaManager::getPlay(int32_t index) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return index >= 0 && index < kSlots && m_used[index] ? &m_plays[index] : nullptr;
}

CSaPlay* CSaManager::getPlayById(uint32_t id) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (id == 0)
    return nullptr;
  const int32_t i = findLocked(id);
  return i >= 0 ? &m_plays[i] : nullptr;
}

int32_t CSaManager::countPlays() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  int32_t n = 0;
  for (bool used : m_used)
    n += used ? 1 : 0;
  return n;
}

CSaManager* CSaManager::instance() { return g_manager; }

CSaManager* CSaManager::install(CSaManager* manager) {
  CSaManager* previous = g_manager;
  g_manager = manager;
  return previous;
}

bool getSkillPlayWindow(uint32_t playId, int32_t n, float startScale) {
  CSaManager* plays = CSaManager::instance();
  if (plays == nullptr)
    return false;
  const CSaPlay* play = plays->getPlayById(playId);
  return play != nullptr && play->isInWindow(n, startScale);
}
