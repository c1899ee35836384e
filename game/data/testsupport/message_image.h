// A message table image for tests: an OFS3 container holding the texts by
// id (ids ascending, each text terminated), ready for publishMessageTable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "system/testsupport/offs3_builder.h"

inline std::vector<uint8_t> messageImage(const std::map<int32_t, std::string>& texts) {
  Offs3Builder builder(kOffs3Plain, true);
  for (const auto& [id, text] : texts) {
    std::vector<uint8_t> bytes = offs3Bytes(text);
    bytes.push_back(0);
    builder.add(id, std::move(bytes));
  }
  return builder.build();
}
