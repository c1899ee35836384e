// Two sides exchanging buffs: each character asks, from its phase-1 job, for a
// buff on the next character of its own side and a debuff on the character
// facing it on the other side; the requests wait in the pending lists and
// the manager's flush after the phases gives them. Every frame prints the
// pending lists before the flush and what each character holds after it.
#pragma once

#include <cstdint>
#include <cstdio>

// chars: 2 to 64 characters, split into two sides; frames: at least 1; out
// may be null (nothing printed). 0 when every flush gave what was asked, 1
// when one did not, 2 for bad arguments.
int runEffectsScenario(int chars, int frames, FILE* out);
