// Small constant tables of vectors and points that the map, UI, effect and
// talk modules read. All are literal values (none comes from a file) and are
// constant-initialised, so they are ready before any start-up code runs; only
// menuPagePositions is written afterwards.
#pragma once

#include <array>
#include <cstdint>

// Four floats (x, y, z, w); where only x, y and z matter, w is 0.
struct GameVec4 {
  float x, y, z, w;
};
static_assert(sizeof(GameVec4) == 16);
// Two floats (x, y).
struct GamePoint2 {
  float x, y;
};
static_assert(sizeof(GamePoint2) == 8);

// ---- Map environment: placement of the effects that follow the camera

// By main effect kind 0..5. Kind 5 sits 20 ahead and 4 up; kinds 0, 1 and 3 add nothing.
inline constexpr GameVec4 envEffectOffsets[6] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0.8f, 0, 0}, {0, 4, 20, 0},
};
// By second effect kind 0..15 (y raises the height, z is the distance ahead).
inline constexpr GameVec4 envSecondEffectOffsets[16] = {
    {0, 0, 0, 0},  {0, 3, 5, 0},  {0, 3, 10, 0}, {0, 0, 0, 0}, {0, 3, 0, 0}, {0, -1.5f, 0, 0},
    {0, 3, 0, 0},  {0, 3, 0, 0},  {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0},  {0, 0, 0, 0},  {0, 0, 0, 0},  {0, 0, 0, 0},
};
// The third effect object's offsets by second kind: zero for every kind.
inline constexpr GameVec4 envThirdEffectOffsets[16] = {};

// ---- Area volumes of the field map's area drawing (unit space, w = 1)

// The four side walls of a unit box centred on the origin; the last two
// vertices repeat the first two. Drawn for areas of shape 1.
constexpr int32_t kAreaBoxStripCount = 10;
inline constexpr GameVec4 areaBoxStrip[kAreaBoxStripCount] = {
    {-0.5f, 0.5f, -0.5f, 1}, {-0.5f, -0.5f, -0.5f, 1}, {-0.5f, 0.5f, 0.5f, 1}, {-0.5f, -0.5f, 0.5f, 1},
    {0.5f, 0.5f, 0.5f, 1},   {0.5f, -0.5f, 0.5f, 1},   {0.5f, 0.5f, -0.5f, 1}, {0.5f, -0.5f, -0.5f, 1},
    {-0.5f, 0.5f, -0.5f, 1}, {-0.5f, -0.5f, -0.5f, 1},
};
// The side of a cylinder of radius 0.5 and height 1 in 32 segments: for
// i = 0..32 at angle i × 11.25°, vertex 2i on the top rim and 2i + 1 on the
// bottom rim; the last pair repeats the first. Drawn for other shapes.
constexpr int32_t kAreaCylinderSegments = 32;
constexpr int32_t kAreaCylinderStripCount = 2 * (kAreaCylinderSegments + 1);
extern const std::array<GameVec4, kAreaCylinderStripCount> areaCylinderStrip;

// ---- Colours and scales

// The field map's model colour factor (alpha forced to 1 afterwards).
inline constexpr GameVec4 mapColorDimFactor = {0.07f, 0.07f, 0.07f, 1.0f};

// Per-axis scales the particle sets of the visual effects pick by index.
inline constexpr GameVec4 axisScaleTable[18] = {
    {0.3f, 0.3f, 0.3f, 0},    {0.6f, 0.6f, 0.6f, 0},   {0.9f, 0.9f, 0.9f, 0},    {-0.3f, 0.3f, -0.3f, 0},
    {-0.6f, 0.6f, -0.6f, 0},  {-0.9f, 0.9f, -0.9f, 0}, {0.5f, 0.3f, 0.5f, 0},    {0.5f, 0.6f, -0.5f, 0},
    {-0.5f, 0.9f, 0.5f, 0},   {-0.5f, 0.3f, -0.5f, 0}, {-0.5f, 0.6f, 0.5f, 0},   {0.5f, 0.9f, -0.5f, 0},
    {0.5f, 0.1f, 0.5f, 0},    {0.2f, 0.2f, -0.5f, 0},  {-0.5f, 0.7f, 0.6f, 0},   {-0.5f, 0.1f, -0.5f, 0},
    {-0.5f, 0.2f, 0.2f, 0},   {0.6f, 0.7f, -0.5f, 0},
};

// The navigation line's colour pair by kind 1..3 (index kind - 1): first, second.
inline constexpr GameVec4 navLineColors[3][2] = {
    {{0.3f, 1.0f, 1.0f, 1.0f}, {0.1f, 0.3f, 0.7f, 0.1f}},
    {{1.0f, 0.75f, 0.0f, 1.0f}, {0.8f, 0.3f, 0.0f, 0.4f}},
    {{0.2f, 1.0f, 0.2f, 1.0f}, {0.0f, 0.4f, 0.2f, 0.7f}},
};

// ---- UI screen points

// The main menu's window position per page; the menu stores the window's
// position back when it leaves a page. Entry 7 starts off-screen.
constexpr int32_t kMenuPageCount = 9;
extern GamePoint2 menuPagePositions[kMenuPageCount];
// The screen points of the UI modes' character model display.
inline constexpr GamePoint2 modelDisplayPoints[3] = {{960, 540}, {1548, 370}, {458, 493}};

// ---- Companion talk offsets

inline constexpr GameVec4 talkLowerOffset = {0, -0.155f, 0, 0};
inline constexpr GameVec4 talkFrontOffset = {-0.4f, 0, 0.8f, 0};
// Three mirrored pairs, left then right.
inline constexpr GameVec4 talkSideOffsets[3][2] = {
    {{-0.84f, -0.41f, 1.9f, 0}, {0.84f, -0.41f, 1.9f, 0}},
    {{-1.04f, -0.51f, 1.9f, 0}, {1.04f, -0.51f, 1.9f, 0}},
    {{-1.16f, -0.57f, 1.9f, 0}, {1.16f, -0.57f, 1.9f, 0}},
};
