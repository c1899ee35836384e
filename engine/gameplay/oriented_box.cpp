#include "engine/gameplay/oriented_box.h"

#include <cmath>

#include "engine/gameplay/components.h"
#include "engine/scene/entity.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PGameplay {

namespace {

constexpr float kMargin = 0.00001f;

// The axes of a packed world matrix: x from the three w lanes, y and z from
// rows 0 and 1; the translation is row 2.
void axesOf(const PWorldMatrix& m, float axes[3][3]) {
  for (int k = 0; k < 3; ++k) {
    axes[0][k] = m.m_matrix[k][3];
    axes[1][k] = m.m_matrix[0][k];
    axes[2][k] = m.m_matrix[1][k];
  }
}

float axisComponent(const POrientedBox& box, int axis, int coordinate) { return box.m_rows[coordinate][axis]; }

float dotAxes(const POrientedBox& a, int i, const POrientedBox& b, int j) {
  return axisComponent(a, i, 0) * axisComponent(b, j, 0) + axisComponent(a, i, 1) * axisComponent(b, j, 1) +
         axisComponent(a, i, 2) * axisComponent(b, j, 2);
}

} // namespace

void POrientedBox::fromMatrix(POrientedBox& box, const PWorldMatrix& matrix, const float* min, const float* max) {
  float axes[3][3];
  axesOf(matrix, axes);
  const float* t = matrix.m_matrix[2];
  float middle[3];
  for (int k = 0; k < 3; ++k) {
    middle[k] = (min[k] + max[k]) * 0.5f;
    box.m_halfExtents[k] = (max[k] - min[k]) * 0.5f;
  }
  box.m_halfExtents[3] = 0.0f;
  for (int r = 0; r < 3; ++r) {
    for (int axis = 0; axis < 3; ++axis) {
      box.m_rows[r][axis] = axes[axis][r];
    }
    box.m_rows[r][3] = 0.0f;
    box.m_centre[r] = t[r] + axes[0][r] * middle[0] + axes[1][r] * middle[1] + axes[2][r] * middle[2];
  }
  box.m_centre[3] = 1.0f;
  normalize(box);
}

void POrientedBox::normalize(POrientedBox& box) {
  bool degenerate[3] = {};
  for (int k = 0; k < 3; ++k) {
    const float squared = axisComponent(box, k, 0) * axisComponent(box, k, 0) +
                          axisComponent(box, k, 1) * axisComponent(box, k, 1) +
                          axisComponent(box, k, 2) * axisComponent(box, k, 2);
    if (!(squared > 0.0f)) {
      degenerate[k] = true;
      box.m_halfExtents[k] = 0.0f;
      continue;
    }
    const float length = std::sqrt(squared);
    for (int r = 0; r < 3; ++r) {
      box.m_rows[r][k] /= length;
    }
    box.m_halfExtents[k] *= length;
  }
  if (!degenerate[0] && !degenerate[1] && !degenerate[2]) {
    return;
  }
  // A zero axis carries no direction: the box is flat (or a line or a point)
  // there. Its place is taken by a unit axis perpendicular to the others, so
  // the separating-axis test still sees distances along that direction.
  float axes[3][3];
  for (int k = 0; k < 3; ++k) {
    for (int r = 0; r < 3; ++r) {
      axes[k][r] = box.m_rows[r][k];
    }
  }
  auto cross = [](const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto unitOrZero = [](float* v) {
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(squared > 1e-12f)) {
      return false;
    }
    const float length = std::sqrt(squared);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
  };
  for (int k = 0; k < 3; ++k) {
    if (!degenerate[k]) {
      continue;
    }
    const int k1 = (k + 1) % 3;
    const int k2 = (k + 2) % 3;
    float candidate[3] = {};
    bool found = false;
    if (!degenerate[k1] && !degenerate[k2]) {
      cross(axes[k1], axes[k2], candidate);
      found = unitOrZero(candidate);
    }
    // One usable axis (or two parallel ones): any direction perpendicular to
    // it; none at all: the world axis.
    const int known = !degenerate[k1] ? k1 : (!degenerate[k2] ? k2 : -1);
    for (int world = 0; !found && world < 3; ++world) {
      float unit[3] = {0.0f, 0.0f, 0.0f};
      unit[(k + world) % 3] = 1.0f;
      if (known < 0) {
        candidate[0] = unit[0];
        candidate[1] = unit[1];
        candidate[2] = unit[2];
        found = true;
      } else {
        cross(axes[known], unit, candidate);
        found = unitOrZero(candidate);
      }
    }
    for (int r = 0; r < 3; ++r) {
      axes[k][r] = candidate[r];
      box.m_rows[r][k] = candidate[r];
    }
    degenerate[k] = false;
  }
}

bool POrientedBox::overlaps(const POrientedBox& a, const POrientedBox& b) {
  float R[3][3];
  float absR[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R[i][j] = dotAxes(a, i, b, j);
      absR[i][j] = std::fabs(R[i][j]);
    }
  }
  const float d[3] = {b.m_centre[0] - a.m_centre[0], b.m_centre[1] - a.m_centre[1], b.m_centre[2] - a.m_centre[2]};
  float t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = d[0] * axisComponent(a, i, 0) + d[1] * axisComponent(a, i, 1) + d[2] * axisComponent(a, i, 2);
  }
  const float* ha = a.m_halfExtents;
  const float* hb = b.m_halfExtents;
  for (int i = 0; i < 3; ++i) {
    const float rb = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
    if (std::fabs(t[i]) > ha[i] + rb + kMargin) {
      return false;
    }
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
    const float distance = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (std::fabs(distance) > ra + hb[j] + kMargin) {
      return false;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      const float distance = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
      const float radius = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j] + hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
      if (distance > radius + kMargin) {
        return false;
      }
    }
  }
  return true;
}

PQuarryVolumes::PQuarryVolumes(PQuarryComponent& quarry) : m_quarry(&quarry) {
  float max[3];
  for (int k = 0; k < 3; ++k) {
    max[k] = quarry.m_min.m_elements[k] + quarry.m_size.m_elements[k];
  }
  POrientedBox::fromMatrix(m_previous, quarry.m_previousLocalToWorldMatrix, quarry.m_min.m_elements, max);
  static const PWorldMatrix kIdentity;
  const PWorldMatrix* current = &kIdentity;
  if (quarry.m_entity != nullptr && quarry.m_entity->m_worldMatrix != nullptr) {
    current = quarry.m_entity->m_worldMatrix;
  }
  POrientedBox::fromMatrix(m_current, *current, quarry.m_min.m_elements, max);
}

} // namespace Radad::PGameplay
