// The program's own services of the image list: the settings file, the steady clock, the
// program-wide image cache and icon set, the painter's drawing of bitmaps, the decode thread.
#include "view/img_list_services.h"

#include <chrono>

#include "base/app_services.h"
#include "base/settings.h"
#include "image/icon_set.h"
#include "image/img_cache.h"
#include "image/qor_dib.h"
#include "view/dib_image.h"
#include "view/image_decode_thread.h"
#include "view/img_list.h"

namespace {
// The cache and icon methods look up their object through Services() at each call and do nothing,
// or return null or false, while it is missing. Callers reach them through ImageServices(), so a
// replacement installed by SetImageServices takes over from the next call on. StartDecoder
// differs: it gathers the record and its view's handles into a job and starts a thread on it.
IImageServices g_defaults;
IImageServices* g_services = &g_defaults;
}  // namespace

IImageServices& ImageServices() {
    return *g_services;
}

// The object is not owned and must outlive its use; null maps to the defaults, so g_services is
// never null.
void SetImageServices(IImageServices* services) {
    g_services = services ? services : &g_defaults;
}

// The result depends on the key alone; fallback has no effect here.
int IImageServices::Setting(const char* key, int fallback) {
    (void)fallback;
    return SettingInt(key);
}

long long IImageServices::Now() {
    using namespace std::chrono;
    // Counted from an arbitrary start, so only differences between two values mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void IImageServices::ReleaseCached(const std::string& url, const DibPtr& dib) {
    CQorImgCache* cache = Services().imgCache;
    if (cache && dib && cache->ContainsDib(dib.get())) cache->Release(url);
}

void IImageServices::DrawDib(Painter& painter, const DibPtr& dib, const QorRect& dest) {
    // The :: is needed because the member of the same name hides the free function.
    if (dib && dib->IsValid()) ::DrawDib(painter, *dib, dest);
}

void IImageServices::DrawIcon(Painter& painter, int n, const QorRect& dest) {
    if (CIconSet* icons = Services().icons) {
        CPainterDibCanvas canvas(painter);
        icons->Draw(canvas, n, ToDibRect(dest));
    }
}

void IImageServices::DrawPlaceholder(Painter& painter, const QorRect& dest) {
    // Goes through the virtual DrawIcon, so an override of that method receives placeholders too.
    DrawIcon(painter, CIconSet::kPlaceholder, dest);
}

DibPtr IImageServices::Placeholder() {
    CIconSet* icons = Services().icons;
    return icons ? icons->GetIcon(CIconSet::kPlaceholder) : nullptr;
}

bool IImageServices::IsBuiltin(const CQorDib* dib) {
    CIconSet* icons = Services().icons;
    return icons && dib && icons->IsBuiltin(dib);
}

int IImageServices::IconIndex(const std::string& name) {
    return CIconSet::IndexFromName(name);
}

bool IImageServices::LookupCached(const std::string& url, DibPtr* dib) {
    CQorImgCache* cache = Services().imgCache;
    return cache && cache->Lookup(url, dib) != 0;
}

void IImageServices::AddCached(const std::string& url, const DibPtr& dib) {
    if (CQorImgCache* cache = Services().imgCache) cache->Add(url, dib);
}

std::thread IImageServices::StartDecoder(CImgListEl& record) {
    // Both handles are filled in before the thread starts; without a list or owner they keep the
    // job's initial values.
    auto* job = new CImgDecodeJob(&record);
    if (CQorImgList* list = record.m_list) {
        if (IImgListOwner* owner = list->Owner()) {
            job->m_frame = owner->FrameHandle();
            job->m_view = owner->ViewHandle();
        }
    }
    // The caller must join or detach the result, since destroying a joinable std::thread ends the
    // program.
    return std::thread(ImageDecodeThreadProc, job);
}
