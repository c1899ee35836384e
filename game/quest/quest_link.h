// The record that binds a character to a quest or a mission: the quest's
// state and kind, whether it is busy, the character's talk count with the
// data's limit, and the flags the character raises for the quest code
// (2 event of kind 2 started, 4 kind-2 event ended, 8 talk limit reached,
// 16 event of kind 3 started, 64 kind-3 event ended).
#pragma once

#include <cstdint>

namespace Quest {

struct CQuestLinkRecord {
  // States 0 (not started) and 7 (done) take no talk counts; 3 holds the
  // character where it stands.
  static constexpr uint8_t kStateIdle = 0, kStateHold = 3, kStateDone = 7;
  static constexpr uint32_t kFlagKind2Started = 2, kFlagKind2Ended = 4, kFlagTalkLimit = 8,
                            kFlagKind3Started = 16, kFlagKind3Ended = 64;
  uint8_t state = kStateIdle;
  // The kind of the quest data (1 and 2 keep the character busy).
  uint8_t dataKind = 0;
  uint8_t busy = 0;
  int32_t talkCount = 0;
  int32_t talkLimit = 0;
  uint32_t flags = 0;
};

} // namespace Quest
