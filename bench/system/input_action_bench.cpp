// One frame of the action mapping, 600 actions over a two-set stack (300 in
// the top set, 300 in the common set), against a plain loop over the same
// bindings testing the same pad and keyboard bits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/input/input.h"
#include "system/input/input_action.h"
#include "system/input/input_action_fixture.h"
#include "system/input/keyboard.h"
#include "system/input/pad.h"

namespace {

constexpr int32_t kActions = 600;

// Pad bits of pad ids 1..16 and engine key codes of key ids 1..40, as the
// mapping reads them.
constexpr uint32_t kPadBits[17] = {0,       0x01000, 0x04000, 0x08000, 0x02000, 0x00004, 0x00002, 0x00008, 0x00001,
                                   0x00010, 0x00020, 0x00040, 0x00080, 0x00400, 0x00800, 0x00200, 0x00100};
int32_t keyCodeOf(int32_t id) {
  if (id <= 4)
    return id == 1 ? Key_Up : id == 2 ? Key_Down : id == 3 ? Key_Left : Key_Right;
  return id <= 30 ? 30 + id - 5 : (id <= 39 ? 56 + id - 31 : 65);
}

// Pad ids 1..16 and key ids 1..40 with the queries held, pressed and repeat,
// combined with mode 1 (either device), so every action reads its pad and its key inputs.
TestActionFile benchFile() {
  TestActionFile file;
  for (int32_t a = 0; a < kActions; ++a)
    file.rows.push_back({static_cast<uint16_t>(a < kActions / 2 ? 0 : 1), static_cast<uint16_t>(a)});
  for (int32_t a = 0; a < kActions; ++a) {
    uint8_t query = static_cast<uint8_t>(1 + a % 3);
    TestBinding pad = padBinding(static_cast<uint8_t>(1 + a % 16), query, 1, static_cast<uint8_t>(1 + (a / 16) % 16),
                                 query);
    file.bindings.push_back(bothBinding(
        pad, keyBinding(static_cast<uint8_t>(1 + a % 40), query, 1, static_cast<uint8_t>(1 + (a / 40) % 40), query)));
  }
  return file;
}

// Pad and keyboard with a few inputs down, without their threads.
struct Devices {
  Devices() : scope(&input) {
    Platform::Input::PadSnapshot pad;
    pad.connected = true;
    pad.buttons = Platform::Input::kPadCross | Platform::Input::kPadL1;
    input.setPad(0, pad);
    sysCreatePad()->stop();
    CSysKeyboard* keyboard = sysCreateKeyboard();
    keyboard->stop();
    keyboard->update(0.016f); // drops whatever the thread polled before it stopped
    CSysKeyboardSample sample{};
    sample.held[0] = 0x5; // A and C
    keyboard->pushSample(sample);
    keyboard->update(0.016f);
    CSysPad::instance()->capture();
    CSysPad::instance()->process(0.016f);
  }
  ~Devices() {
    sysDestroyPad();
    sysDestroyKeyboard();
  }
  Platform::Input::VirtualInput input;
  Platform::Input::ScopedInput scope;
};

void BM_ActionMapUpdate(benchmark::State& state) {
  Devices devices;
  std::vector<uint8_t> bytes = benchFile().build();
  CSysInputAction* mapping = CSysInputAction::create();
  mapping->loadActionTable(bytes.data(), static_cast<int64_t>(bytes.size()));
  mapping->setActionSet(0);
  mapping->pushActionSet(1);
  for (auto _ : state) {
    mapping->update();
    benchmark::DoNotOptimize(mapping->getActionState(0));
  }
  int32_t holding = 0;
  for (int32_t a = 0; a < kActions; ++a)
    holding += mapping->getActionState(a);
  state.counters["holding"] = holding;
  CSysInputAction::destroy();
}
BENCHMARK(BM_ActionMapUpdate);

void BM_ActionMapUpdateReference(benchmark::State& state) {
  Devices devices;
  TestActionFile file = benchFile();
  std::vector<uint8_t> raw = file.bindingBytes();
  std::vector<CSysInputBindingRecord> bindings(kActions);
  std::memcpy(bindings.data(), raw.data(), raw.size());
  std::vector<uint8_t> states(kActions);
  auto padHolds = [](const CSysPadState& pad, int32_t id, int32_t query) {
    uint32_t bit = kPadBits[id];
    return ((query == 1 ? pad.held : query == 2 ? pad.repeat : pad.pressed) & bit) != 0;
  };
  auto keyHolds = [](const CSysKeyboardState& keys, int32_t id, int32_t query) {
    int32_t bit = keyCodeOf(id) - Key_A;
    const uint32_t* set = query == 1 ? keys.held : query == 2 ? keys.repeat : keys.pressed;
    return ((set[bit >> 5] >> (bit & 31)) & 1u) != 0;
  };
  for (auto _ : state) {
    const CSysPadState& pad = CSysPad::instance()->published();
    const CSysKeyboardState& keys = CSysKeyboard::instance()->published();
    for (int32_t a = 0; a < kActions; ++a) {
      const CSysInputBindingRecord& r = bindings[a];
      bool on = padHolds(pad, r.pad.id1, r.pad.query1) || padHolds(pad, r.pad.id2, r.pad.query2) ||
                keyHolds(keys, r.key.id1, r.key.query1) || keyHolds(keys, r.key.id2, r.key.query2);
      states[a] = on ? 1 : 0;
    }
    benchmark::DoNotOptimize(states.data());
  }
  int32_t holding = 0;
  for (uint8_t s : states)
    holding += s;
  state.counters["holding"] = holding;
}
BENCHMARK(BM_ActionMapUpdateReference);

} // namespace
