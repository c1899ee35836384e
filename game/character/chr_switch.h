// Waiting for characters to settle: micro-thread operations that yield frame
// by frame (MtWait) and never wait more than 120 frames, so an action that
// never ends cannot hang the event that waits for it.
#pragma once

#include <cstdint>

class CChrBase;
class CChrManagerCm;

// Yields a frame at a time until a frame passes in which none of the listed
// characters (without a list or with count below 1, the manager's table)
// played a skill action, or until the summed frame steps exceed 119.9999.
// The frames waited (frame steps summed). Call from a micro-thread.
float waitChrsSettled(const CChrManagerCm* manager, CChrBase* const* list, int32_t count);

// Sit idle motions: 381 on seats of kind 2 or 4, 350 on others.
constexpr int32_t kSitIdleMotionKind24 = 381, kSitIdleMotion = 350;

// The motion a character idles with: the sit idle while seated, else its
// wait motion.
int32_t getIdleMotionId(const CChrBase& chr);

// Cancels what chr is doing and, where its state allows, requests its idle
// motion (channel 0, speed 1, stretched blend). With alsoEndMainActions the
// move, stance, skill and moving states end too. True when an idle motion
// was requested; main state 6 is sent back to main status 0 and answers false.
bool setChrIdle(CChrBase* chr, bool alsoEndMainActions, bool playIdleMotion);
