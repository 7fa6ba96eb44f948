// The program's own services of the image list.
#include "view/img_list_services.h"

#include <chrono>

#include "base/settings.h"
#include "view/img_list.h"

namespace {
IImageServices g_defaults;
IImageServices* g_services = &g_defaults;
}  // namespace

IImageServices& ImageServices() {
    return *g_services;
}

void SetImageServices(IImageServices* services) {
    g_services = services ? services : &g_defaults;
}

int IImageServices::Setting(const char* key, int fallback) {
    (void)fallback;
    return SettingInt(key);
}

long long IImageServices::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void IImageServices::ReleaseCached(const std::string& url, const DibPtr& dib) {
    (void)url;
    (void)dib;
}

void IImageServices::DrawDib(Painter& painter, const DibPtr& dib, const QorRect& dest) {
    (void)painter;
    (void)dib;
    (void)dest;
}

void IImageServices::DrawPlaceholder(Painter& painter, const QorRect& dest) {
    (void)painter;
    (void)dest;
}

std::thread IImageServices::StartDecoder(CImgListEl& record) {
    // No decoder yet: the record is done at once.
    record.m_threadStarted = false;
    record.m_doneEvent.Set();
    return std::thread();
}
