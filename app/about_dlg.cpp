// The About box, built from its dialog template; the background picture is stretched over the
// whole client area and the static texts are drawn white on it.
#include "app/about_dlg.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include "image/masked_bitmap.h"
#include "image/qor_dib.h"
#include "platform/wx/wx_text.h"
#include "view/dib_image.h"

namespace {
constexpr unsigned kAboutTemplate = 200;
constexpr unsigned kAboutBitmap = 230;
constexpr unsigned kMailButton = 285;
constexpr unsigned kFirstField = 229;
// A 24-bit device bitmap of the picture, as a true-colour screen holds it.
DeviceBitmapPtr ToDeviceBitmap(const wxImage& img) {
    if (!img.IsOk()) return nullptr;
    DeviceBitmapPtr d = CDeviceBitmap::Make(img.GetWidth(), img.GetHeight(), 24);
    if (!d) return nullptr;
    const unsigned char* p = img.GetData();
    for (int y = 0; y < d->height; ++y)
        for (int x = 0; x < d->width; ++x, p += 3)
            d->SetPixel(x, y, (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2]);
    return d;
}

// The stretch of the masked drawing into a toolkit bitmap of the client size.
class BitmapCanvas : public IDibCanvas {
public:
    void StretchDib(const std::shared_ptr<const CQorDib>& dib, const DibRect& dest,
                    bool useMask) override {
        const QorRect r{dest.left, dest.top, dest.right, dest.bottom};
        const DibRgb px = StretchDibPixels(dib->ToRgb(useMask), r, r);
        if (px.width <= 0 || px.height <= 0) return;
        wxImage img(px.width, px.height, false);
        std::copy(px.rgb.begin(), px.rgb.end(), img.GetData());
        m_result = wxBitmap(img);
    }
    wxBitmap m_result;
};

}  // namespace

CAboutDlg::MailHook& CAboutDlg::Hook() {
    static MailHook hook;
    return hook;
}

void CAboutDlg::SetMailHook(MailHook hook) {
    Hook() = std::move(hook);
}

CAboutDlg::CAboutDlg(wxWindow* parent) : platform::TemplateDialog(parent, kAboutTemplate) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxBitmap bmp = platform::LoadResBitmap(kAboutBitmap);
    if (bmp.IsOk()) m_background = ToDeviceBitmap(bmp.ConvertToImage());
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child)) child->SetForegroundColour(*wxWHITE);
    }
    if (wxWindow* mail = FindWindow(kMailButton)) {
        mail->Enable(static_cast<bool>(Hook()));
        mail->Bind(wxEVT_BUTTON, &CAboutDlg::OnMailToAuthor, this);
    }
    Bind(wxEVT_PAINT, &CAboutDlg::OnPaint, this);
    Bind(wxEVT_SIZE, &CAboutDlg::OnSize, this);
}

bool CAboutDlg::TransferDataToWindow() {
    const std::string* texts[] = {&m_version, &m_fileVersion, &m_maker, &m_date, &m_mail};
    for (unsigned i = 0; i < 5; ++i) {
        if (wxWindow* w = FindWindow(kFirstField + i)) w->SetLabel(platform::ToWx(*texts[i]));
    }
    return platform::TemplateDialog::TransferDataToWindow();
}

void CAboutDlg::OnSize(wxSizeEvent& event) {
    m_scaled = wxBitmap();
    Refresh(false);
    event.Skip();
}

void CAboutDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (!m_scaled.IsOk() || m_scaled.GetSize() != size) m_scaled = RenderBackground(size);
    if (!m_scaled.IsOk()) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        return;
    }
    dc.DrawBitmap(m_scaled, 0, 0, false);
}

wxBitmap CAboutDlg::RenderBackground(const wxSize& size) const {
    // The picture stretched over the whole client area, without mask (none is given).
    BitmapCanvas canvas;
    if (m_background && size.x > 0 && size.y > 0)
        DrawMaskedBitmap(canvas, m_background.get(), nullptr, nullptr,
                         DibRect{0, 0, size.x, size.y});
    return canvas.m_result;
}

void CAboutDlg::OnMailToAuthor(wxCommandEvent&) {
    if (Hook()) Hook()(m_mail);
}
