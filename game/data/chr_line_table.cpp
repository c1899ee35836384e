#include "game/data/chr_line_table.h"

#include <cstdio>
#include <vector>

namespace {

struct LineEntry {
  uint16_t charaId;
  int32_t lineId;
  int32_t kind;
  int32_t messageId;
  uint32_t voiceId;
};

std::vector<LineEntry>& lines() {
  static std::vector<LineEntry> table;
  return table;
}

}  // namespace

void addChrLineMessage(uint16_t charaId, int32_t lineId, int32_t kind, int32_t messageId, uint32_t voiceId) {
  for (LineEntry& e : lines()) {
    if (e.charaId == charaId && e.lineId == lineId && e.kind == kind) {
      e.messageId = messageId;
      e.voiceId = voiceId;
      return;
    }
  }
  lines().push_back(LineEntry{charaId, lineId, kind, messageId, voiceId});
}

void clearChrLineMessages() { lines().clear(); }

int32_t findChrLineMessage(uint16_t charaId, int32_t lineId, int32_t kind, uint32_t* voiceId) {
  for (const LineEntry& e : lines()) {
    if (e.charaId == charaId && e.lineId == lineId && e.kind == kind) {
      if (voiceId != nullptr)
        *voiceId = e.voiceId;
      return e.messageId;
    }
  }
  if (voiceId != nullptr)
    *voiceId = kChrLineNoVoice;
  return -1;
}

int32_t expandLineTags(char16_t* out, int32_t capacity, const char16_t* in, int32_t value) {
  if (out == nullptr || capacity < 1)
    return 0;
  const int32_t last = capacity - 1;
  int32_t n = 0;
  auto put = [&](char16_t c) {
    if (n >= last)
      return false;
    out[n++] = c;
    return true;
  };
  for (const char16_t* p = in; p != nullptr && *p != 0;) {
    if (p[0] == u'<' && p[1] == u'v' && p[2] == u'>') {
      char digits[16];
      const int32_t len = std::snprintf(digits, sizeof digits, "%d", value);
      bool fits = true;
      for (int32_t i = 0; i < len && fits; ++i)
        fits = put(static_cast<char16_t>(digits[i]));
      if (!fits)
        break;
      p += 3;
      continue;
    }
    if (!put(*p))
      break;
    ++p;
  }
  out[n] = 0;
  return n;
}
