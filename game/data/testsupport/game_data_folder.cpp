#include "game/data/testsupport/game_data_folder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/data/sys_data_loader.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "platform/os/os.h"
#include "system/file/cri_fs.h"
#include "system/file/sys_file.h"
#include "system/mt/mt.h"
#include "system/testsupport/proc_fixture.h"

namespace {

GameDataFolder* g_active = nullptr;

constexpr const char* kRefusedRoot = "/__refused__";
constexpr const char* kReplacedRoot = "/__replaced__";

std::string relative(const std::string& path) {
  size_t start = 0;
  while (start < path.size() && path[start] == '/')
    ++start;
  return "data/" + path.substr(start);
}

} // namespace

GameDataFolder::GameDataFolder() {
  if (m_folder.path().empty() || g_active != nullptr)
    return;
  std::error_code ec;
  std::filesystem::create_directories(m_folder.file("data"), ec);
  g_active = this;
  CSysFile::setPathMaker(&GameDataFolder::pathMaker);
  CSysFile::setCompletionHold(&GameDataFolder::completionHeld);
  CSysFile::createInstance();
  m_ready = CSysFile::instance() != nullptr && CCriFs::instance() != nullptr &&
            CCriFs::instance()->bindDirectoryNormalised(m_folder.file("data").c_str(), 0) != 0;
}

GameDataFolder::~GameDataFolder() {
  if (g_active != this)
    return;
  CSysFile::shutdown();
  CSysFile::setPathMaker(nullptr);
  CSysFile::setCompletionHold(nullptr);
  g_active = nullptr;
}

bool GameDataFolder::write(const std::string& path, const std::vector<uint8_t>& bytes) const {
  return m_folder.write(relative(path), bytes);
}

void GameDataFolder::remove(const std::string& path) const {
  std::error_code ec;
  std::filesystem::remove(m_folder.file(relative(path)), ec);
}

void GameDataFolder::failOpen(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_failOpen[path] = true;
}

void GameDataFolder::replaceAfter(const std::string& path, int32_t uses, const std::vector<uint8_t>& bytes) {
  const std::string target = kReplacedRoot + (path.front() == '/' ? path : "/" + path);
  write(target, bytes);
  std::lock_guard<std::mutex> lock(m_lock);
  m_replace[path] = Replacement{uses, target};
}

void GameDataFolder::holdCompletion(const std::string& path, int32_t frames) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hold[path] = frames;
}

void GameDataFolder::nextFrame() {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_frame;
}

int32_t GameDataFolder::frame() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_frame;
}

void GameDataFolder::clearFailures() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hold.clear();
  m_releaseFrame.clear();
  m_failOpen.clear();
  m_replace.clear();
  m_requests.clear();
  m_order.clear();
}

int32_t GameDataFolder::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_requests.find(path);
  return found != m_requests.end() ? found->second : 0;
}

std::vector<std::string> GameDataFolder::requestedPaths() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_order;
}

bool GameDataFolder::writeMinimalDataSet() const {
  return write("/sys/sys", SysPackWriter::sysPack().build()) && write("/sys/sysp", SysPackWriter::uiPack().build()) &&
         write("/sys/sysp_lang", SysPackWriter::uiPack().build());
}

std::string GameDataFolder::mapPath(const std::string& path, bool count) {
  std::lock_guard<std::mutex> lock(m_lock);
  int32_t seen = 0;
  if (count) {
    if (m_requests.find(path) == m_requests.end())
      m_order.push_back(path);
    seen = m_requests[path]++;
  } else {
    const auto found = m_requests.find(path);
    seen = found != m_requests.end() ? found->second : 0;
  }
  if (m_failOpen.count(path) != 0)
    return kRefusedRoot + path;
  const auto replaced = m_replace.find(path);
  if (replaced != m_replace.end() && seen >= replaced->second.uses)
    return replaced->second.target;
  return path;
}

// The file layer asks twice per request: for the length (dest null), then for
// the text. Only the second counts as a request.
int32_t GameDataFolder::pathMaker(char* dest, const char* path) {
  if (path == nullptr || g_active == nullptr)
    return 0;
  const std::string mapped = g_active->mapPath(path, dest != nullptr);
  if (dest != nullptr)
    std::memcpy(dest, mapped.c_str(), mapped.size() + 1);
  return static_cast<int32_t>(mapped.size()) + 1;
}

// The job's path is the mapped one (a refused or replaced path ends with the
// game path), so a held path matches by its end.
bool GameDataFolder::completionHeld(int32_t id, const char* path) {
  if (path == nullptr || g_active == nullptr)
    return false;
  GameDataFolder& self = *g_active;
  std::lock_guard<std::mutex> lock(self.m_lock);
  const std::string normalised = path;
  for (const auto& [held, frames] : self.m_hold) {
    if (normalised.size() < held.size() || normalised.compare(normalised.size() - held.size(), held.size(), held) != 0)
      continue;
    auto release = self.m_releaseFrame.find(id);
    if (release == self.m_releaseFrame.end())
      release = self.m_releaseFrame.emplace(id, self.m_frame + frames).first;
    return self.m_frame < release->second;
  }
  return false;
}

void GameDataTest::SetUp() {
  ASSERT_TRUE(m_data.ready());
  MtInit();
  shutdownSysTables();
}

void GameDataTest::TearDown() {
  shutdownSysTables();
  setSysDataGameLoadHook(nullptr);
  sysTestReleaseMicroThreads();
}

int32_t GameDataTest::loadSysData(int32_t maxFrames) {
  for (int32_t frame = 0; frame < maxFrames; ++frame) {
    const int32_t state = runSysDataLoadStep();
    if (state != kSysTableNotStarted && state != kSysTableLoading)
      return state;
    MtWait(0);
    m_data.nextFrame();
    Platform::Os::sleepMs(0);
  }
  return -1;
}
