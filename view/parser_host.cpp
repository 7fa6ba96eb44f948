// The defaults of the parser host's link accessors: the colours and the link marking as the
// settings give them, for hosts that keep no state of their own.
#include "view/parser_host.h"

#include "base/app_services.h"
#include "base/settings.h"
#include "net/doc_interfaces.h"

ColorRef IParserHost::PlainLinkColour() const {
    return ColorRef(SettingInt("LinkColor"));
}

ColorRef IParserHost::VisitedLinkColour() const {
    return ColorRef(SettingInt("VLinkColor"));
}

ColorRef IParserHost::CachedLinkColour() const {
    return ColorRef(SettingInt("CLinkColor"));
}

LinkBoxStyle IParserHost::LinkMarking() const {
    LinkBoxStyle style;
    style.boxes = SettingInt("3DAncBorder") != 0;
    style.sunken = SettingInt("3DAncIn") != 0;
    style.type = SettingInt("3DAncType");
    style.colour = ColorRef(SettingInt("3DAncColor"));
    return style;
}

bool IParserHost::AutoLoadImages() const {
    if (IFrameSink* frame = Services().frame) return frame->GetAllImgs();
    return SettingInt("AllImgs") != 0;
}

unsigned char IParserHost::BulletChar(int which) const {
    return static_cast<unsigned char>(SettingInt(which == 1 ? "UL_Char_1" : "UL_Char_2"));
}

bool IParserHost::HonourBodyTag() const {
    return SettingInt("BodyTag") != 0;
}
