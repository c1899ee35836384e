#include "system/render/render_target.h"

CRenderTarget::~CRenderTarget() = default;
