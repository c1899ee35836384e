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
