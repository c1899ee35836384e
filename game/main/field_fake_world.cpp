#include "game/main/field_fake_world.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "game/save/game_save_job.h"

MapInfoBuilder::MapInfoBuilder() {
  std::memset(&m_info, 0, sizeof(m_info));
  int16(MapInfo::kGimmickSet, -1);
  int16(MapInfo::kEntryPoint, -1);
  visitFlag(-1);
}

MapInfoBuilder& MapInfoBuilder::byte(int32_t offset, uint8_t v) {
  m_info.bytes[offset] = v;
  return *this;
}

MapInfoBuilder& MapInfoBuilder::int16(int32_t offset, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  m_info.bytes[offset] = static_cast<uint8_t>(u & 0xFF);
  m_info.bytes[offset + 1] = static_cast<uint8_t>(u >> 8);
  return *this;
}

MapInfoBuilder& MapInfoBuilder::visitFlag(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int32_t i = 0; i < 4; ++i) {
    m_info.bytes[MapInfo::kVisitFlag + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  return *this;
}

CFakeFieldWorld::CFakeFieldWorld() {
  setFieldNeighbours(this);
  resetGameSaveJobs();
}

CFakeFieldWorld::~CFakeFieldWorld() {
  if (fieldNeighbours() == this) {
    setFieldNeighbours(nullptr);
  }
  resetGameSaveJobs();
}

int32_t CFakeFieldWorld::find(const std::string& step, int32_t from) const {
  for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < log.size(); ++i) {
    if (log[i].step == step) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t CFakeFieldWorld::findLast(const std::string& step) const {
  for (size_t i = log.size(); i > 0; --i) {
    if (log[i - 1].step == step) {
      return static_cast<int32_t>(i - 1);
    }
  }
  return -1;
}

int32_t CFakeFieldWorld::count(const std::string& step) const {
  int32_t n = 0;
  for (const Entry& e : log) {
    n += e.step == step ? 1 : 0;
  }
  return n;
}

const CFakeFieldWorld::Entry* CFakeFieldWorld::entry(const std::string& step) const {
  const int32_t i = find(step);
  return i >= 0 ? &log[static_cast<size_t>(i)] : nullptr;
}

void CFakeFieldWorld::clearLog() {
  log.clear();
  presentIntervals.clear();
  messages.clear();
  pendingWaits.clear();
  partyPlacements.clear();
}

void CFakeFieldWorld::note(const char* step, int32_t value) {
  Busy busy = m_busy;
  log.push_back(Entry{step, value, frame, busy});
}

void CFakeFieldWorld::waitFrame() {
  CFieldNeighbours::waitFrame(); // yields when on a micro-thread
  // Stops at the largest int: a wait that never ends cannot overflow it.
  if (frame < std::numeric_limits<int32_t>::max()) {
    ++frame;
  }
  int32_t* counters[] = {&m_busy.asset, &m_busy.loader, &m_busy.model, &m_busy.sa, &m_busy.trVector, &m_busy.event};
  for (int32_t* c : counters) {
    if (*c > 0) {
      --*c;
    }
  }
  if (onFrame != nullptr) {
    onFrame(onFrameUser);
  }
}

void CFakeFieldWorld::waitPending(const char* what, int32_t frames) {
  pendingWaits.push_back(std::string(what) + " " + std::to_string(frames));
}

const MAP_INFO_DATA* CFakeFieldWorld::mapInfo(int32_t mapId) {
  const auto found = maps.find(mapId);
  return found != maps.end() ? &found->second : nullptr;
}

bool CFakeFieldWorld::mapStartPosition(int32_t mapId, float out[4]) {
  const auto found = startPositions.find(mapId);
  for (int32_t i = 0; i < 4; ++i) {
    out[i] = found != startPositions.end() && found->second.size() == 4 ? found->second[static_cast<size_t>(i)] : 0.0f;
  }
  return found != startPositions.end();
}

bool CFakeFieldWorld::routeSearch(int32_t /*mapId*/, int32_t entryPoint, float out[4]) {
  note("route search", entryPoint);
  const auto found = routes.find(entryPoint);
  if (found == routes.end() || found->second.size() != 4) {
    return false;
  }
  for (int32_t i = 0; i < 4; ++i) {
    out[i] = found->second[static_cast<size_t>(i)];
  }
  return true;
}

bool CFakeFieldWorld::checkEventTriggers(int32_t kind) {
  note("check triggers", kind);
  if (kind == eventTriggerKind && m_busy.event == 0 && eventFrames > 0) {
    m_busy.event = eventFrames;
    return true;
  }
  return false;
}

void CFakeFieldWorld::abortEvents() {
  note("abort events", m_busy.event > 0 ? eventKind : -1);
  if (m_busy.event > 0 && eventKind != 0 && eventKind != 3) {
    m_busy.event = 0;
  }
}

void CFakeFieldWorld::stopKeptEvents() {
  note("stop kept events", m_busy.event > 0 ? eventKind : -1);
  if (eventKind == 0 || eventKind == 3) {
    m_busy.event = 0;
  }
}

void CFakeFieldWorld::openResultWindow() {
  ++resultWindowsOpened;
  m_windowLeft = resultWindowQueries;
  note("result window", resultWindowQueries);
}

bool CFakeFieldWorld::resultWindowOpen() {
  if (m_windowLeft > 0) {
    --m_windowLeft;
    return true;
  }
  return false;
}

bool CFakeFieldWorld::startEvent(int32_t chapter, int32_t number) {
  if (!eventStarts) {
    return false;
  }
  eventsStarted.emplace_back(chapter, number);
  m_busy.event = eventFrames;
  return true;
}

bool CFakeFieldWorld::currentQuest(int32_t* id, int32_t* objective) {
  if (questId == 0) {
    return false;
  }
  *id = questId;
  *objective = questObjective;
  return true;
}

bool CFakeFieldWorld::focusPosition(float out[2]) {
  if (!focusKnown) {
    return false;
  }
  out[0] = focus[0];
  out[1] = focus[1];
  return true;
}

bool CFakeFieldWorld::playerHasAbility(int32_t ability) {
  return std::find(abilities.begin(), abilities.end(), ability) != abilities.end();
}

void CFakeFieldWorld::setPresentInterval(int32_t interval) {
  presentIntervals.push_back(interval);
  note("present interval", interval);
}

void CFakeFieldWorld::placeParty(const float position[4]) {
  partyPlacements.emplace_back(position, position + 4);
}

void CFakeFieldWorld::showMessage(int32_t messageId, int32_t windowId) {
  messages.push_back(messageId);
  note("message", windowId);
}
