// A scripted headless run of the field over the fake world: load, field, a
// map change, a defeat with a retry, a defeat without one, teardown. Prints
// the numbered steps of each map entry and leave, every save started, the
// mode per frame and the draw-mode and blur transitions:
//   field_run [--busy N] [--no-data]
// The sys tables come from the minimal data set, loaded as the boot screen
// does (--no-data: none, every table view stays null). --busy: frames the
// loader, the model thread and the asset manager stay busy before each map
// change (default 6).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/character/chr_manager.h"
#include "game/data/sys_data_loader.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/game_data_folder.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_spine.h"
#include "game/main/party_defeat.h"
#include "game/map/field_map_set.h"
#include "platform/os/os.h"
#include "system/mt/mt.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/proc_fixture.h"

namespace {

constexpr int32_t kMapA = 201009;
constexpr int32_t kMapB = 301000;
constexpr int32_t kRetryQuest = 600305; // listed in the retry table with objective 4
constexpr int32_t kRetryObjective = 4;
constexpr int32_t kFrameLimit = 3000;

// The fake world that also prints each step as it is noted, numbered within
// the map entry or leave it belongs to; other steps are numbered within the
// part of the run or the frame they come in.
class PrintingWorld : public CFakeFieldWorld {
public:
  void section(const std::string& name) {
    m_section = name;
    m_step = 0;
  }
  void note(const char* step, int32_t value) override {
    CFakeFieldWorld::note(step, value);
    if (std::strcmp(step, "enter map") == 0) {
      m_section = "enter " + std::to_string(++m_entries);
      m_step = 0;
    } else if (std::strcmp(step, "leave map") == 0) {
      m_section = "leave " + std::to_string(++m_leaves);
      m_step = 0;
    }
    std::printf("%s step %d: %s %d\n", m_section.c_str(), ++m_step, step, value);
    if (std::strcmp(step, "save kind") == 0) {
      m_saveKind = value;
    } else if (std::strcmp(step, "save reason") == 0) {
      m_saveReason = value;
    } else if (std::strcmp(step, "save write map") == 0) {
      std::printf("save started: kind %d reason %d write map %d\n", m_saveKind, m_saveReason, value);
    }
  }

  void waitPending(const char* what, int32_t frames) override {
    CFakeFieldWorld::waitPending(what, frames);
    std::printf("still waiting for %s (%d frames)\n", what, frames);
  }
  // A wait that never ends stops the run with the wait named, instead of hanging.
  void waitFrame() override {
    CFakeFieldWorld::waitFrame();
    if (frame >= kWaitFrameLimit) {
      std::printf("error: a wait did not end after %d frames (%s)\n", frame,
                  pendingWaits.empty() ? "none logged" : pendingWaits.back().c_str());
      std::fflush(stdout);
      std::_Exit(1);
    }
  }

private:
  static constexpr int32_t kWaitFrameLimit = 1000000;
  std::string m_section = "setup";
  int32_t m_entries = 0, m_leaves = 0, m_step = 0;
  int32_t m_saveKind = -1, m_saveReason = -1;
};

// A retry that stays busy for a few loops, then chooses to retry.
class ScriptedRetry : public Quest::CGameOverRetry {
public:
  bool check(int32_t /*questId*/, int32_t /*objective*/) override { return true; }
  void loop() override {
    if (m_loops < kBusyLoops) {
      ++m_loops;
    }
  }
  bool busy() const override { return m_loops < kBusyLoops; }
  bool retryChosen() const override { return true; }

private:
  static constexpr int32_t kBusyLoops = 3;
  int32_t m_loops = 0;
};

class FieldRun {
public:
  explicit FieldRun(int32_t busy) : m_busy(busy) {
    m_world.maps[kMapA] = MapInfoBuilder().savePermission(1).entryPoint(4).build();
    m_world.maps[kMapB] = MapInfoBuilder().savePermission(1).areaFlag(1).build();
    m_world.maps[kMapIdFirstField] = MapInfoBuilder().build();
    m_world.startPositions[kMapA] = {1.0f, 2.0f, 3.0f, 0.5f};
    m_world.startPositions[kMapB] = {10.0f, 0.0f, -4.0f, 1.0f};
    m_world.resultWindowQueries = 2;
    CSysFade::setInstance(&m_fade);
    m_hero.charaId = 1;
    m_hero.param.param.hpMax = 100;
    m_hero.param.param.hp = 100;
  }
  ~FieldRun() { CSysFade::setInstance(nullptr); }

  bool run() {
    m_game.setupWorld();
    if (m_game.fieldWorld == nullptr) {
      std::printf("error: the world was not set up\n");
      return false;
    }
    m_game.requestMapChangeTo(kMapA);
    if (!until([this] { return m_game.mode == CGameMain::kModeField; })) {
      return fail("the first map was not reached");
    }

    std::printf("phase field\n");
    m_world.section("field requests");
    // A slow motion and a centred blur, stepped for a few frames.
    const DrawModeResult slow = m_game.requestDrawMode(1, 0.5f);
    std::printf("draw mode request 1: code %d serial %d\n", slow.code, slow.serial);
    const uint8_t blur = m_game.blurFocus.startCentred(20.0f, 0.8f, 4.0f, 100);
    std::printf("blur start: code %d\n", blur);
    for (int32_t i = 0; i < 8; ++i) {
      frame();
    }

    std::printf("phase map change\n");
    arm();
    m_game.requestMapChangeTo(kMapB);
    if (!until([this] { return m_game.mode == CGameMain::kModeMapChange; }) ||
        !until([this] { return m_game.mode == CGameMain::kModeField; })) {
      return fail("the map change did not reach the field");
    }

    std::printf("phase defeat with retry\n");
    m_world.questId = kRetryQuest;
    m_world.questObjective = kRetryObjective;
    m_world.makeRetry = [] { return new ScriptedRetry(); };
    m_game.chrManager->insertChr(&m_hero);
    m_heroAdded = true;
    m_game.addDefeatWatch(1);
    knockDown();
    frame();
    if (!until([this] { return m_game.downCharaId == 0 && m_game.defeatStep == 0; })) {
      return fail("the retry did not restore the party");
    }
    std::printf("retry done: map %d defeat step %d\n", currentMap(), m_game.defeatStep);
    m_hero.mainStatus.current.state = 0;
    m_hero.param.param.hp = 100;

    std::printf("phase defeat without retry\n");
    m_world.makeRetry = nullptr;
    m_world.questId = 0;
    m_world.questObjective = 0;
    arm();
    knockDown();
    if (!until([this] { return currentMap() == kMapIdFirstField; })) {
      return fail("the defeat did not send the party back");
    }
    removeHero();
    if (!until([this] { return m_game.mode == CGameMain::kModeField; })) {
      return fail("the return point was not reached");
    }

    std::printf("phase teardown\n");
    arm();
    m_game.requestEnd(0);
    if (!until([this] { return m_game.mode == CGameMain::kModeNone; })) {
      return fail("the teardown did not end");
    }
    std::printf("run done: %d frames, end code %d\n", m_frame, m_game.endCode);
    return true;
  }

private:
  bool fail(const char* what) {
    removeHero();
    std::printf("error: %s (mode %d)\n", what, m_game.mode);
    return false;
  }
  void removeHero() {
    if (m_heroAdded) {
      m_game.chrManager->releaseChr(&m_hero);
      m_heroAdded = false;
    }
  }
  int32_t currentMap() {
    const auto* map = m_game.fieldMapSet->currentMap();
    return map != nullptr ? map->mapId : -1;
  }
  void arm() {
    m_world.busyFrames = {};
    m_world.busyFrames.loader = m_busy;
    m_world.busyFrames.model = m_busy;
    m_world.busyFrames.asset = m_busy;
    m_world.arm();
  }
  void knockDown() {
    m_hero.param.param.hp = 0;
    m_hero.mainStatus.current.state = 7;
    m_hero.mainStatus.current.subState = 17;
  }
  // One frame of the game main in the spine's order: the update, then the
  // render step's loop jobs (draw modes and blur).
  void frame() {
    ++m_frame;
    m_world.section("frame " + std::to_string(m_frame));
    m_game.fieldMapSet->frameStep();
    m_game.stepMode();
    // An entry or leave runs whole within the mode step: what follows is the frame's own.
    m_world.section("frame " + std::to_string(m_frame));
    if (m_game.mode == CGameMain::kModeField) {
      m_game.checkPartyDefeat();
    }
    m_game.stepDrawModeStatus();
    m_game.blurFocus.update(1.0f);
    m_fade.step();
    std::printf("frame %d mode %d\n", m_frame, m_game.mode);
    if (m_game.mode != m_mode) {
      std::printf("mode %d -> %d\n", m_mode, m_game.mode);
      m_mode = m_game.mode;
    }
    const int32_t draw = m_game.getDrawMode();
    if (draw != m_drawMode) {
      std::printf("draw mode %d -> %d\n", m_drawMode, draw);
      m_drawMode = draw;
    }
    const bool blurOn = m_game.blurFocus.strength > 0.0f || m_game.blurFocus.timeLeft != 0.0f;
    if (blurOn != m_blurOn) {
      std::printf("blur %s (strength %.3f, time left %.1f)\n", blurOn ? "on" : "off",
                  static_cast<double>(m_game.blurFocus.strength), static_cast<double>(m_game.blurFocus.timeLeft));
      m_blurOn = blurOn;
    }
  }
  template <typename Done>
  bool until(Done done) {
    for (int32_t i = 0; i < kFrameLimit && !done(); ++i) {
      frame();
    }
    return done();
  }

  PrintingWorld m_world;
  CSysFade m_fade;
  CGameMain m_game;
  CChrBase m_hero;
  int32_t m_busy;
  int32_t m_frame = 0;
  int32_t m_mode = CGameMain::kModeNone;
  int32_t m_drawMode = 0;
  bool m_blurOn = false;
  bool m_heroAdded = false;
};

// Writes the minimal data set and runs the sys-table load to its end, with the
// micro-thread scheduler up for the load only: the run itself steps the game
// main inline, so its waits and the save job run on this thread.
bool loadTables(GameDataFolder* data) {
  if (!data->ready() || !data->writeMinimalDataSet()) {
    std::printf("error: the minimal data set could not be written\n");
    return false;
  }
  MtInit();
  int32_t state = kSysTableNotStarted;
  int32_t frames = 0;
  for (; frames < 1000000 && (state == kSysTableNotStarted || state == kSysTableLoading); ++frames) {
    state = runSysDataLoadStep();
    MtWait(0);
    data->nextFrame();
    Platform::Os::sleepMs(0);
  }
  sysTestReleaseMicroThreads();
  std::printf("sys tables: state %d after %d load steps\n", state, frames);
  if (state != kSysTableReady) {
    std::printf("error: the sys tables did not load\n");
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  int32_t busy = 6;
  bool withData = true;
  for (int32_t i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-data") == 0) {
      withData = false;
    } else if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      const char* end = text + std::strlen(text);
      int32_t value = -1;
      const auto parsed = std::from_chars(text, end, value);
      if (parsed.ec != std::errc() || parsed.ptr != end || value < 0 || value > 10000) {
        std::fprintf(stderr, "--busy takes a frame count from 0 to 10000\n");
        return 2;
      }
      busy = value;
    } else {
      std::fprintf(stderr, "usage: %s [--busy N] [--no-data]\n", argv[0]);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  bool ok = false;
  {
    std::unique_ptr<GameDataFolder> data = withData ? std::make_unique<GameDataFolder>() : nullptr;
    std::printf("phase load\n");
    if (data == nullptr || loadTables(data.get())) {
      FieldRun run(busy);
      ok = run.run();
    }
    shutdownSysTables();
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}
