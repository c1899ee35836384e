#include "system/render/render_cameras.h"

namespace sysRender {

COrthoCamera::~COrthoCamera() = default;

} // namespace sysRender

COffsCamera::~COffsCamera() = default;
