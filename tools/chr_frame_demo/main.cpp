// Character frame demo: N characters with test controllers run through the
// game main's headless frame loop; per frame it prints the submits and joins
// of each body, the window, solo and pair marks and the characters' fade
// presets and detail levels, and with --trace-chr one character's timers and
// job phases. Every character asks for its model at the start; the headless
// model manager hands each over after 5 frames. With --churn, after every
// frame a character is added or removed at random (an add to a full list is
// refused) and the list's chara ids with their list indices and the window
// start are printed.
//   chr_frame_demo [--chars N] [--frames F] [--trace-chr I] [--churn]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <random>
#include <vector>

#include "game/battle/blt_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/model/chr_model_manager.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/main/game_spine.h"

namespace {

// Test controllers: the first character takes player input, the others are NPCs.
class DemoController final : public CChrControllerBase {
public:
  explicit DemoController(int32_t kind) : CChrControllerBase(kind) {}
  void update(CChrBase&) override { ++updates; }
  int32_t updates = 0;
};

// A small number for each thread that runs a body (0: the first one seen).
int32_t threadNumber() {
  static std::mutex lock;
  static std::vector<std::thread::id> seen;
  const std::lock_guard<std::mutex> hold(lock);
  const std::thread::id self = std::this_thread::get_id();
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] == self)
      return static_cast<int32_t>(i);
  seen.push_back(self);
  return static_cast<int32_t>(seen.size() - 1);
}

// Records the thread each phase body ran on.
class DemoChr final : public CChrBase {
public:
  ~DemoChr() override { waitJob(); }
  void updateMain() override {
    ranOn[1] = threadNumber();
    CChrBase::updateMain();
  }
  void updateMove() override {
    ranOn[2] = threadNumber();
    CChrBase::updateMove();
  }
  void updateMapCollision() override {
    ranOn[3] = threadNumber();
    CChrBase::updateMapCollision();
  }
  void updateChrCollision() override {
    ranOn[4] = threadNumber();
    CChrBase::updateChrCollision();
  }
  void updateLate() override {
    ranOn[5] = threadNumber();
    CChrBase::updateLate();
  }
  int32_t ranOn[6] = {-1, -1, -1, -1, -1, -1};
};

constexpr const char* kBodyNames[7] = {"-", "p1", "p2", "p3", "p4", "p5", "pre"};

} // namespace

int main(int argc, char** argv) {
  int32_t count = 64, frames = 600, trace = -1;
  bool churn = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--churn") == 0) {
      churn = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "chr_frame_demo: %s takes a value\n", argv[i]);
      return 1;
    }
    if (std::strcmp(argv[i], "--chars") == 0)
      count = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--frames") == 0)
      frames = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--trace-chr") == 0)
      trace = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "chr_frame_demo: unknown option %s\n", argv[i]);
      return 1;
    }
    ++i;
  }
  if (count <= 0 || count > CChrManagerCm::kMaxChrs) {
    std::fprintf(stderr, "chr_frame_demo: --chars takes 1 to %d\n", CChrManagerCm::kMaxChrs);
    return 1;
  }
  if (frames < 0 || trace >= count) {
    std::fprintf(stderr, "chr_frame_demo: bad --frames or --trace-chr\n");
    return 1;
  }

  RecordingPool pool(RecordingPool::Mode::Workers, 2);
  if (!pool.initialized()) {
    std::fprintf(stderr, "chr_frame_demo: the pool did not start\n");
    return 1;
  }
  CGameMain game;
  // Made before the characters and gone after them: it frees the models they release.
  CChrModelManager models;
  CChrManagerCm manager;
  CBltManager bullets;
  // Controllers outlive the characters (a leaving character reaches the
  // others' controllers).
  std::vector<std::unique_ptr<DemoController>> controllers;
  std::vector<std::unique_ptr<DemoChr>> chars;
  // With --churn, eight spare characters wait outside the list.
  constexpr int32_t kSpares = 8;
  const int32_t made = churn ? count + kSpares : count;
  for (int32_t i = 0; i < made; ++i) {
    chars.push_back(std::make_unique<DemoChr>());
    DemoChr& c = *chars.back();
    // Every fourth character waits with its phase 1 for the update.
    const uint8_t flags = i % 4 == 3 ? 0x40 : 0;
    c.setKeyDefault(CChrKey::make(0, flags, static_cast<uint16_t>(i + 1)).value);
    if (flags != 0)
      c.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
    controllers.push_back(std::make_unique<DemoController>(i == 0 ? CChrControllerBase::kKindPlayer
                                                                  : CChrControllerBase::kKindNpc));
    c.controller = controllers.back().get();
    if (i % 3 == 1)
      c.aiUnit = new CAiTracer(false);
    c.position = float4{static_cast<float>(i % 8) * 2.0f, 0.0f, static_cast<float>(i / 8) * 2.0f, 1.0f};
    if (i < count)
      manager.insertChr(&c);
    c.displayModeBits = 3;
    models.requestLoad(&c, 0);
  }
  manager.setPlayer(chars.front().get());
  pool.tagger = [&chars](const Radad::PThreadPoolJob* job) {
    for (const auto& c : chars)
      if (c->getJob() == job)
        return static_cast<int32_t>(c->jobPhase());
    return -1;
  };

  game.framePool = &pool;
  game.chrManager = &manager;
  game.bltManager = &bullets;
  game.worldActive = true;
  game.worldReady = 1;
  game.mode = CGameMain::kModeField;
  CGameMain::setInstance(&game);

  game.startFrameJobs();
  std::mt19937 rng(38);
  int32_t unjoined = 0;
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    game.updateFrame();
    // Between the late phase's joins and the next render-time start no
    // character job runs: finished loads are handed over, new requests taken.
    models.step();
    for (int32_t i = 0; i < manager.count(); ++i)
      models.collectRequests(*manager.at(i));
    // Between frames no character job runs: the list may change.
    if (churn) {
      DemoChr* chr = chars[1 + rng() % (chars.size() - 1)].get();
      if (manager.isListed(chr)) {
        const int32_t index = chr->managerIndex;
        manager.releaseChr(chr);
        std::printf("churn: -%d from %d", chr->getCharaId(), index);
      } else if (manager.insertChr(chr)) {
        std::printf("churn: +%d at %d", chr->getCharaId(), chr->managerIndex);
      } else {
        std::printf("churn: +%d refused (%d listed)", chr->getCharaId(), manager.count());
      }
      std::printf(" | window start %d | list", manager.windowStart());
      for (int32_t i = 0; i < manager.count(); ++i)
        std::printf(" %d@%d", manager.at(i)->getCharaId(), manager.at(i)->managerIndex);
      std::printf("\n");
    }
    game.startFrameJobs();
    int32_t submits[7] = {}, joins[7] = {};
    for (const RecordingPool::Record& r : pool.records()) {
      if (r.tag < 0 || r.tag > 6)
        continue;
      if (r.event == RecordingPool::Event::SubmitLocked)
        ++submits[r.tag];
      else if (r.event == RecordingPool::Event::Join)
        ++joins[r.tag];
    }
    std::printf("frame %d:", f);
    for (int32_t b : {1, 6, 2, 3, 4, 5})
      std::printf(" %s %d/%d", kBodyNames[b], submits[b], joins[b]);
    // The threads that ran each phase's bodies (by number).
    std::printf(" | threads");
    for (int32_t b = 1; b <= 5; ++b) {
      uint32_t used = 0;
      for (int32_t i = 0; i < manager.count(); ++i) {
        const int32_t t = static_cast<DemoChr*>(manager.at(i))->ranOn[b];
        if (t >= 0 && t < 32)
          used |= 1u << t;
      }
      std::printf(" p%d:", b);
      for (int32_t t = 0; t < 32; ++t)
        if ((used >> t & 1u) != 0)
          std::printf("%d", t);
    }
    std::printf(" | window start %d marks", manager.windowStart());
    for (int32_t i = 0; i < manager.count(); ++i)
      if (manager.at(i)->windowMark != 0)
        std::printf(" %d", i);
    std::printf(" | solo");
    for (int32_t i = 0; i < manager.count(); ++i)
      if (manager.at(i)->soloMark != 0)
        std::printf(" %d", i);
    std::printf(" | pair");
    for (int32_t i = 0; i < manager.count(); ++i)
      if (manager.at(i)->pairMark != 0)
        std::printf(" %d", i);
    int32_t withModel = 0, levels[4] = {};
    for (const auto& c : chars) {
      withModel += c->hasModel() ? 1 : 0;
      ++levels[c->displayLevel & 3];
    }
    std::printf(" | models %d | levels %d/%d/%d/%d | fades %d..%d\n", withModel, levels[0], levels[1], levels[2],
                levels[3], chars.front()->fadePreset, chars.back()->fadePreset);
    if (trace >= 0) {
      const DemoChr& c = *chars[static_cast<size_t>(trace)];
      std::printf("  chr %d: idle %.0f hold %.0f downDelay %d revive %.1f jobPhase %d controller updates %d\n", trace,
                  static_cast<double>(c.idleTime), static_cast<double>(c.holdTimer), c.downDelay.load(),
                  static_cast<double>(c.reviveTimer), c.jobPhase(), controllers[static_cast<size_t>(trace)]->updates);
    }
  }
  // The render-time start of the last frame is joined before the end.
  manager.waitPhase1(&pool);
  for (const auto& c : chars)
    unjoined += c->jobPhase() != 0 ? 1 : 0;
  pool.tagger = nullptr;
  CGameMain::setInstance(nullptr);
  std::printf("characters %d, frames %d, unjoined %d\n", count, frames, unjoined);
  return unjoined == 0 ? 0 : 2;
}
