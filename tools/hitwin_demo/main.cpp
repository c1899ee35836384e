// Hit-window demo: an attacker that moved fast this frame opens a fan window
// over a few enemies (one of them with several hit parts); the demo runs one
// phase-5 collection and prints a top-down grid of the fan at each sub-step,
// the sub-step positions and the hits that were queued.
//
//   hitwin_demo [--radius R] [--opening DEG] [--move M] [--cell C]
//
// Grid legend (x to the right, z upwards): A the attacker, * a sub-step
// position, # the fan at the last sub-step (where the attacker stands),
// + the fan at the earlier sub-steps, letters the enemies (upper case: hit),
// o their parts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/battle/damage_info.h"
#include "game/battle/testsupport/hit_scene.h"

namespace {

struct Options {
  float radius = 2.0f;
  int32_t opening = 90;
  float move = 6.0f;
  float cell = 0.5f;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (i + 1 >= argc)
      return false;
    const char* v = argv[++i];
    if (std::strcmp(argv[i - 1], "--radius") == 0)
      o->radius = static_cast<float>(std::atof(v));
    else if (std::strcmp(argv[i - 1], "--opening") == 0)
      o->opening = std::atoi(v);
    else if (std::strcmp(argv[i - 1], "--move") == 0)
      o->move = static_cast<float>(std::atof(v));
    else if (std::strcmp(argv[i - 1], "--cell") == 0)
      o->cell = static_cast<float>(std::atof(v));
    else
      return false;
  }
  return o->radius > 0.0f && o->cell > 0.05f && o->move >= 0.0f;
}

// Inside a fan of radius r and full opening (radians) facing +z from p.
bool inFan(float x, float z, const float4& p, float r, float opening) {
  const float dx = x - p.x, dz = z - p.z;
  if (dx * dx + dz * dz > r * r)
    return false;
  if (dx == 0.0f && dz == 0.0f)
    return true;
  return std::fabs(std::atan2(dx, dz)) <= opening * 0.5f;
}

} // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: hitwin_demo [--radius R] [--opening DEG] [--move M] [--cell C]\n");
    return 2;
  }
  CHitScene scene;
  scene.skill(1, 1, 2, 1);
  scene.commitSkills();
  CHitChr& atk = scene.add(0x00010000, float4{});
  atk.listOut = true;
  atk.heldSkill = 1;
  atk.placements.reserve(16);
  atk.moveTo(float4{0.0f, 0.0f, 0.0f, 0.0f}, float4{0.0f, 0.0f, -o.move, 0.0f});

  struct Enemy {
    float x, z;
  };
  const Enemy enemies[] = {{-1.0f, 1.5f}, {2.5f, -2.5f}, {0.5f, -4.0f}, {-4.0f, 2.0f}, {5.0f, 5.0f}};
  const PartTable parts({hitPart(-0.4f, 0.0f, 0.0f, 0.3f, 1.0f, 0), hitPart(0.4f, 0.0f, 0.0f, 0.3f, 1.0f, 1),
                         hitPart(0.0f, 0.0f, 0.5f, 0.3f, 1.0f, 1)});
  std::vector<CHitChr*> chrs;
  for (size_t i = 0; i < sizeof enemies / sizeof enemies[0]; ++i) {
    CHitChr& e = scene.add(static_cast<uint32_t>(0x100 + i) << 16, float4{enemies[i].x, 0.0f, enemies[i].z, 0.0f});
    e.enemyOf(atk);
    for (CHR_PART_ENTRY& p : e.partTable)
      p = CHR_PART_ENTRY{0xffffffffu, 0};
    if (i == 0)
      e.bindParts(parts);
    chrs.push_back(&e);
  }
  if (!CHitScene::armFan(atk, 0, o.radius, o.opening)) {
    std::fprintf(stderr, "the window did not open\n");
    return 1;
  }
  atk.processHitWindows(CAtkObjBase::kHitReach);

  const float opening = static_cast<float>(o.opening) * 3.1415927f / 180.0f;
  const float extent = std::max(8.0f, o.move + o.radius + 1.0f);
  const int32_t half = static_cast<int32_t>(extent / o.cell);
  std::vector<bool> hit(chrs.size(), false);
  for (int32_t i = 0; i < scene.damage.queuedCount(); ++i)
    for (size_t c = 0; c < chrs.size(); ++c)
      if (scene.damage.queued(i).defenderKey == chrs[c]->getKey())
        hit[c] = true;

  std::printf("fan radius %.2f, opening %d deg, moved %.2f this frame: %zu sub-steps\n", o.radius, o.opening, o.move,
              atk.placements.size());
  for (int32_t row = half; row >= -half; --row) {
    const float z = static_cast<float>(row) * o.cell;
    for (int32_t col = -half; col <= half; ++col) {
      const float x = static_cast<float>(col) * o.cell;
      const float near = o.cell * 0.5f;
      char ch = ' ';
      for (size_t k = 0; k < atk.placements.size(); ++k)
        if (inFan(x, z, atk.placements[k], o.radius, opening))
          ch = k == 0 ? '#' : (ch == '#' ? '#' : '+');
      for (size_t c = 0; c < chrs.size(); ++c) {
        const CHitChr& e = *chrs[c];
        for (int32_t k = 0; k < hitPartCount(&e); ++k) {
          CColCylinder cyl;
          hitBodyCylinder(&e, &cyl, k);
          if (std::fabs(cyl.base.x - x) < near && std::fabs(cyl.base.z - z) < near)
            ch = 'o';
        }
        if (std::fabs(e.position.x - x) < near && std::fabs(e.position.z - z) < near)
          ch = static_cast<char>((hit[c] ? 'A' : 'a') + 1 + static_cast<int>(c));
      }
      for (const float4& p : atk.placements)
        if (std::fabs(p.x - x) < near && std::fabs(p.z - z) < near)
          ch = '*';
      if (std::fabs(x) < near && std::fabs(z) < near)
        ch = 'A';
      std::putchar(ch);
    }
    std::putchar('\n');
  }
  for (size_t k = 0; k < atk.placements.size(); ++k)
    std::printf("sub-step %zu at (%.2f, %.2f)\n", k, atk.placements[k].x, atk.placements[k].z);
  for (int32_t i = 0; i < scene.damage.queuedCount(); ++i) {
    const DAMAGE_INFO& d = scene.damage.queued(i);
    std::printf("hit: chara %u, contact (%.2f, %.2f, %.2f)\n", d.defenderCharaId(), d.contactPoint[0],
                d.contactPoint[1], d.contactPoint[2]);
  }
  return 0;
}
