// The image services of the program as headless tests see them: no settings file, an image cache
// in a map, the placeholder drawn as a grey frame so that a test sees where it went, and
// decoders of the test's own making.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/qor_dib.h"
#include "view/img_list.h"
#include "view/img_list_services.h"

namespace imagetest {

inline DibPtr MakeDib(int w, int h) {
    auto dib = std::make_shared<CQorDib>();
    dib->Create(w, h, 8);
    return dib;
}

class FakeServices : public IImageServices {
public:
    int Setting(const char*, int fallback) override { return fallback; }
    long long Now() override { return 7; }
    void ReleaseCached(const std::string& url, const DibPtr&) override {
        m_released.push_back(url);
    }
    void DrawPlaceholder(Painter& painter, const QorRect& dest) override {
        painter.FrameRect(dest, kGrayBrush);
    }
    // Icon n as a frame in the colour n.
    void DrawIcon(Painter& painter, int n, const QorRect& dest) override {
        painter.FrameRect(dest, BrushDesc{BrushStyle::Solid, static_cast<ColorRef>(n)});
    }
    DibPtr Placeholder() override { return m_placeholder; }
    bool IsBuiltin(const CQorDib* dib) override { return dib == m_placeholder.get(); }
    bool LookupCached(const std::string& url, DibPtr* dib) override {
        auto it = m_cache.find(url);
        if (it == m_cache.end()) return false;
        *dib = it->second;
        return true;
    }
    void AddCached(const std::string& url, const DibPtr& dib) override { m_cache[url] = dib; }
    std::thread StartDecoder(CImgListEl& record) override {
        ++m_starts;
        if (m_decoder) return std::thread(m_decoder, &record);
        // A decoder that is still running as far as the list knows, but has nothing to wait
        // for.
        record.m_doneEvent.Set();
        return std::thread();
    }

    DibPtr m_placeholder = MakeDib(34, 34);
    std::map<std::string, DibPtr> m_cache;
    std::vector<std::string> m_released;
    std::atomic<int> m_starts{0};
    std::function<void(CImgListEl*)> m_decoder;
};

}  // namespace imagetest
