// Curves the UI toolkit draws its paths along.
#pragma once

#include "system/math/vec_math.h"

// The point at t (0..1) of the Catmull-Rom curve (tension 0.5) through first,
// middle and last: the curve is split into its two segments by chord length
// (the first segment takes |first - middle| / (|first - middle| + |middle -
// last|) of t), and each segment doubles its end point at the curve's ends.
// Three equal points give that point. All four lanes are interpolated.
void catmullRomThroughThree(float4* out, const float4& first, const float4& middle, const float4& last, float t);
