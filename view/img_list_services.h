// What the image list takes from the program around it: settings, the clock, the image cache's
// use count, the drawing of bitmaps and of the placeholder, and the start of decode threads. The
// program's own serve by default; tests install fakes to watch them.
#pragma once
#include <string>
#include <thread>

#include "view/painter.h"
#include "view/qor_rect.h"

class CQorDib;
using DibPtr = std::shared_ptr<CQorDib>;
class CImgListEl;

class IImageServices {
public:
    virtual ~IImageServices() = default;
    // A key of the section "Settings".
    virtual int Setting(const char* key, int fallback);
    // Milliseconds of a steady clock (the records' decode ticks).
    virtual long long Now();
    // A view no longer shows the bitmap under the URL: the image cache releases its entry when
    // it holds that bitmap.
    virtual void ReleaseCached(const std::string& url, const DibPtr& dib);
    // The bitmap stretched into the rectangle, transparent where its mask says.
    virtual void DrawDib(Painter& painter, const DibPtr& dib, const QorRect& dest);
    // The built-in placeholder (icon 1) stretched into the rectangle.
    virtual void DrawPlaceholder(Painter& painter, const QorRect& dest);
    // Built-in icon n (1 to 17) stretched into the rectangle; other numbers draw nothing.
    virtual void DrawIcon(Painter& painter, int n, const QorRect& dest);
    // The placeholder's bitmap (null when the icons are not there).
    virtual DibPtr Placeholder();
    // Whether the bitmap is one of the built-in icons.
    virtual bool IsBuiltin(const CQorDib* dib);
    // The icon number of an icon name or entity, else 0.
    virtual int IconIndex(const std::string& name);
    // The image cache: the bitmap of exactly that URL (counted as in use), and a new bitmap.
    virtual bool LookupCached(const std::string& url, DibPtr* dib);
    virtual void AddCached(const std::string& url, const DibPtr& dib);
    // A decode thread on the record's current data. The record's thread-started mark is set and
    // its done event cleared before the call.
    virtual std::thread StartDecoder(CImgListEl& record);
};

IImageServices& ImageServices();
// Replaces the services (null: the program's own again). Tests only; not while records live.
void SetImageServices(IImageServices* services);
