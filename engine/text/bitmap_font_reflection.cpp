// Reflection of the font classes.
#include <cstddef>
#include <new>

#include "engine/reflection/class_templates.h"
#include "engine/renderer/scene_render_pass_type.h"
#include "engine/reflection/data_member.h"
#include "engine/render/gpu/render_resources.h"
#include "engine/text/bitmap_font.h"

namespace Radad::PText {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

void registerCharInfo(PClassDescriptor& d) {
  using T = PBitmapFontCharInfo;
  static PClassDataMember code(d, PTypeDefault<PInt32>::getType(), "m_characterCode", offsetof(T, m_characterCode),
                               kMemberReadOnly);
  static PClassDataMember pairs(d, PTypeDefault<PInt32>::getType(), "m_kernPairs", offsetof(T, m_kernPairs),
                                kMemberReadOnly);
  static PClassDataMember offset(d, PTypeDefault<PInt32>::getType(), "m_kernOffset", offsetof(T, m_kernOffset),
                                 kMemberReadOnly);
  static PClassDataMemberArrayFixedSize uv(d, PTypeDefault<float>::getType(), "m_uv", offsetof(T, m_uv),
                                           kMemberReadOnly, sizeof(float), 2);
  static PClassDataMember width(d, PTypeDefault<float>::getType(), "m_width", offsetof(T, m_width), kMemberReadOnly);
  static PClassDataMember height(d, PTypeDefault<float>::getType(), "m_height", offsetof(T, m_height),
                                 kMemberReadOnly);
  static PClassDataMemberArrayFixedSize glyphOffset(d, PTypeDefault<float>::getType(), "m_offset",
                                                    offsetof(T, m_offset), kMemberReadOnly, sizeof(float), 2);
  static PClassDataMemberArrayFixedSize advance(d, PTypeDefault<float>::getType(), "m_advance",
                                                offsetof(T, m_advance), kMemberReadOnly, sizeof(float), 2);
  static PClassDataMember rotated(d, PTypeDefault<bool>::getType(), "m_rotated", offsetof(T, m_rotated),
                                  kMemberReadOnly);
}

void registerFont(PClassDescriptor& d) {
  using T = PBitmapFont;
  static PClassDataMember fontSize(d, PTypeDefault<PUInt32>::getType(), "m_fontSize", offsetof(T, m_fontSize),
                                   kMemberReadOnly);
  static PClassDataMember sdf(d, PTypeDefault<bool>::getType(), "m_isSDF", offsetof(T, m_isSDF), kMemberReadOnly);
  static PClassDataMember spacing(d, PTypeDefault<float>::getType(), "m_lineSpacing", offsetof(T, m_lineSpacing),
                                  kMemberReadOnly);
  static PClassDataMember baseline(d, PTypeDefault<float>::getType(), "m_baselineOffset",
                                   offsetof(T, m_baselineOffset), kMemberReadOnly);
  static PClassDataMemberRadadArray characters(
      d, PClassDescriptorConcrete<PArray<PBitmapFontCharInfo>>::getInstance("PArray<PBitmapFontCharInfo>"),
      PBitmapFontCharInfo::staticClassDescriptor(), "m_characterInfo", offsetof(T, m_characterInfo), kMemberReadOnly,
      sizeof(PBitmapFontCharInfo));
  static PClassDataMemberRadadArray kerning(d, PClassDescriptorConcrete<PArray<PInt32>>::getInstance("PArray<PInt32>"),
                                            PTypeDefault<PInt32>::getType(), "m_kerningInfo",
                                            offsetof(T, m_kerningInfo), kMemberReadOnly, sizeof(PInt32));
  static PClassDataMember texture(d, PRendering::PTexture2D::staticClassDescriptor(), "m_bitmapFontTexture",
                                  offsetof(T, m_bitmapFontTexture), kMemberPointer | kMemberReadOnly);
}

#pragma GCC diagnostic pop

// A font built in place draws with the texture class's default object; none
// refuses the construction.
bool constructFont(void* blockStart) {
  void* texture = PRendering::PTexture2D::staticClassDescriptor().getDefaultObject();
  if (texture == nullptr) {
    return false;
  }
  auto* font = ::new (blockStart) PBitmapFont();
  font->m_bitmapFontTexture = static_cast<PRendering::PTexture2D*>(texture);
  return true;
}

// Destruction in place frees the kerning storage, then the character records.
class PBitmapFontDescriptor final : public PClassDescriptorWithoutDefaultConstructor<PBitmapFont> {
public:
  PBitmapFontDescriptor() : PClassDescriptorWithoutDefaultConstructor<PBitmapFont>("PBitmapFont", registerFont, constructFont) {}
  void destructInPlace(void* base) override {
    auto* font = static_cast<PBitmapFont*>(base);
    font->m_kerningInfo = PArray<int32_t>();
    font->m_characterInfo = PArray<PBitmapFontCharInfo>();
  }
};

} // namespace

PClassDescriptor& PBitmapFontCharInfo::staticClassDescriptor() {
  static PClassDescriptorConcrete<PBitmapFontCharInfo> descriptor("PBitmapFontCharInfo", registerCharInfo);
  return descriptor;
}

PClassDescriptor& PBitmapFont::staticClassDescriptor() {
  static PBitmapFontDescriptor descriptor;
  return descriptor;
}

PResult PUtilityText::initialize() {
  PBitmapFont::staticClassDescriptor().registerClass();
  PBitmapFontCharInfo::staticClassDescriptor().registerClass();
  // The text materials look their pass types up by name (once registered,
  // a type keeps its index).
  PRendering::registerTextRenderPassTypes();
  return kResultOk;
}

} // namespace Radad::PText
