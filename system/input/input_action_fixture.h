// Test fixtures of the action mapping: action and name files built in code.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "system/input/input_action.h"
#include "system/testsupport/offs3_builder.h"

// One action's bindings as the tests write them.
struct TestBinding {
  uint8_t padId1 = 0, padQuery1 = 0, padMode = 3, padId2 = 0, padQuery2 = 0;
  uint8_t keyId1 = 0, keyQuery1 = 0, keyMode = 3, keyId2 = 0, keyQuery2 = 0;
  uint16_t slot = 0, slot2 = 1; // not in the saved configuration unless equal
};

inline TestBinding padBinding(uint8_t id, uint8_t query, uint8_t mode = 0, uint8_t id2 = 0, uint8_t query2 = 0) {
  TestBinding b;
  b.padId1 = id, b.padQuery1 = query, b.padMode = mode, b.padId2 = id2, b.padQuery2 = query2;
  return b;
}
inline TestBinding keyBinding(uint8_t id, uint8_t query, uint8_t mode = 0, uint8_t id2 = 0, uint8_t query2 = 0) {
  TestBinding b;
  b.keyId1 = id, b.keyQuery1 = query, b.keyMode = mode, b.keyId2 = id2, b.keyQuery2 = query2;
  return b;
}
inline TestBinding bothBinding(TestBinding pad, const TestBinding& key) {
  pad.keyId1 = key.keyId1, pad.keyQuery1 = key.keyQuery1, pad.keyMode = key.keyMode;
  pad.keyId2 = key.keyId2, pad.keyQuery2 = key.keyQuery2;
  return pad;
}

// Builds "/sys/input_action.sia": rows {set, action} in the order given and
// one binding record per action.
struct TestActionFile {
  struct Row {
    uint16_t set, action;
  };
  std::vector<Row> rows;
  std::vector<TestBinding> bindings;

  std::vector<uint8_t> rowBytes() const {
    std::vector<uint8_t> out(rows.size() * 8, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::memcpy(&out[i * 8], &rows[i].set, 2);
      std::memcpy(&out[i * 8 + 2], &rows[i].action, 2);
      out[i * 8 + 4] = 0xEE; // not read
    }
    return out;
  }
  std::vector<uint8_t> bindingBytes() const {
    std::vector<uint8_t> out(bindings.size() * 24, 0);
    for (size_t i = 0; i < bindings.size(); ++i) {
      const TestBinding& b = bindings[i];
      uint8_t* r = &out[i * 24];
      r[0] = static_cast<uint8_t>(i); // screen data, kept as is
      const uint8_t fields[10] = {b.padId1, b.padQuery1, b.padMode, b.padId2, b.padQuery2,
                                  b.keyId1, b.keyQuery1, b.keyMode, b.keyId2, b.keyQuery2};
      std::memcpy(r + 10, fields, 10);
      std::memcpy(r + 20, &b.slot, 2);
      std::memcpy(r + 22, &b.slot2, 2);
    }
    return out;
  }
  // The container: by index, or with ids 0 and 1.
  std::vector<uint8_t> build(bool withIds = false) const {
    Offs3Builder builder(kOffs3Plain, withIds);
    builder.add(0, rowBytes()).add(1, bindingBytes());
    return builder.build();
  }
};

// "/sys/input_action.str": two tables of 32-byte records.
inline std::vector<uint8_t> testNameFile(int32_t first, int32_t second) {
  Offs3Builder builder(kOffs3Plain, false);
  builder.add(std::vector<uint8_t>(static_cast<size_t>(first) * 32, 'a'))
      .add(std::vector<uint8_t>(static_cast<size_t>(second) * 32, 'b'));
  return builder.build();
}
