// Printing of the view's core: the document parsed and laid out again at the printer's resolution
// on the UI thread while both workers are held, the page headers, and form controls on paper.
#include <algorithm>
#include <cstdio>
#include <string>

#include "view/font_style.h"
#include "view/html_view_core.h"
#include "view/mul_div.h"
#include "view/style_sheet.h"
#include "view/style_tables.h"

namespace {

bool SameTables(const CViewStyleTables& a, const CViewStyleTables& b) {
    return a.para == b.para && a.font == b.font;
}

}  // namespace

bool CHtmlViewCore::HasElements() const {
    // The pool always holds its start element; a document adds the rest.
    return m_pool.UsedCount() > 1;
}

int CHtmlViewCore::LeftMargin() const {
    return MulDiv(40, m_printGeometry.printerResX, m_printGeometry.screenResX);
}

int CHtmlViewCore::HeaderOffset() const {
    return MulDiv(20, m_printGeometry.printerResY, m_printGeometry.screenResY);
}

FontDesc CHtmlViewCore::HeaderFont() const {
    FontDesc f;
    f.faceName = "Arial";
    f.height = MulDiv(-13, m_printGeometry.printerResY, m_printGeometry.screenResY);
    f.weight = 400;
    f.italic = 1;
    f.charSet = 0;
    f.outPrecision = 3;
    f.clipPrecision = 2;
    f.quality = 1;
    f.pitchAndFamily = 18;
    return f;
}

void CHtmlViewCore::ScalePrintTables(bool toPrinter) {
    const CPrintGeometry& g = m_printGeometry;
    if (toPrinter) {
        // The global pair (or the view's own), the pair handed over for the page, and every
        // sheet of the page: the elements point into all of them.
        std::vector<CViewStyleTables> tables{m_styles};
        {
            std::lock_guard<std::mutex> lock(m_pageMutex);
            tables.push_back(m_pageStyles);
            for (const auto& sheet : m_sheets)
                tables.push_back(CViewStyleTables{sheet->ParaStyles(), sheet->FontStyles()});
        }
        m_printScaled.clear();
        for (const CViewStyleTables& t : tables) {
            if (!t.para && !t.font) continue;
            if (std::any_of(m_printScaled.begin(), m_printScaled.end(),
                            [&](const PrintScaledTables& s) { return SameTables(s.tables, t); }))
                continue;
            // The values before, restored exactly afterwards: scaling there and back rounds
            // twice, and a style that lost a pixel would stay so for the rest of the run.
            PrintScaledTables saved{t, {}, {}};
            for (int i = 0; t.para && i < t.para->GetCount(); ++i) {
                const CParaStyle* p = t.para->GetAt(i);
                saved.paras.push_back({p->m_leftIndent, p->m_rightIndent, p->m_firstIndent,
                                       p->m_leading, p->m_spaceAbove, p->m_spaceBelow});
            }
            for (int i = 0; t.font && i < t.font->GetCount(); ++i)
                saved.fonts.push_back(t.font->GetAt(i)->LogFont());
            m_printScaled.push_back(std::move(saved));
            if (t.para) t.para->Scale(g.printerResX, g.screenResX, g.printerResY, g.screenResY);
            if (t.font)
                t.font->Rescale(m_printFonts, g.printerResX, g.screenResX, g.printerResY,
                                g.screenResY);
        }
        return;
    }
    // Back to the screen: the records that existed before get their values again, those the
    // printing parse added are scaled back; every font is made anew in the screen's service.
    for (const PrintScaledTables& saved : m_printScaled) {
        const CViewStyleTables& t = saved.tables;
        for (int i = 0; t.para && i < t.para->GetCount(); ++i) {
            CParaStyle* p = t.para->GetAt(i);
            std::array<int, 6> v{p->m_leftIndent, p->m_rightIndent, p->m_firstIndent,
                                 p->m_leading,    p->m_spaceAbove,  p->m_spaceBelow};
            if (i < static_cast<int>(saved.paras.size())) {
                v = saved.paras[static_cast<std::size_t>(i)];
            } else {
                for (int k = 0; k < 3; ++k) v[k] = MulDiv(v[k], g.screenResX, g.printerResX);
                for (int k = 3; k < 6; ++k) v[k] = MulDiv(v[k], g.screenResY, g.printerResY);
            }
            p->m_leftIndent = v[0];
            p->m_rightIndent = v[1];
            p->m_firstIndent = v[2];
            p->m_leading = v[3];
            p->m_spaceAbove = v[4];
            p->m_spaceBelow = v[5];
        }
        if (!t.font) continue;
        for (int i = 0; i < t.font->GetCount(); ++i) {
            CFontStyle* f = t.font->GetAt(i);
            FontDesc d = f->LogFont();
            if (i < static_cast<int>(saved.fonts.size())) {
                d = saved.fonts[static_cast<std::size_t>(i)];
            } else {
                d.height = MulDiv(d.height, g.screenResY, g.printerResY);
                d.width = MulDiv(d.width, g.screenResX, g.printerResX);
            }
            f->SetLogFont(d);
        }
        t.font->Rescale(m_fonts, 1, 1, 1, 1);
    }
    m_printScaled.clear();
}

void CHtmlViewCore::BeginPrinting(const CPrintGeometry& geometry, IFontService* printerFonts,
                                  const char* data, long length) {
    if (m_printBegun) return;
    m_printBegun = true;
    m_printGeometry = geometry;
    if (m_printGeometry.screenResX <= 0) m_printGeometry.screenResX = 96;
    if (m_printGeometry.screenResY <= 0) m_printGeometry.screenResY = 96;
    if (m_printGeometry.printerResX <= 0) m_printGeometry.printerResX = m_printGeometry.screenResX;
    if (m_printGeometry.printerResY <= 0) m_printGeometry.printerResY = m_printGeometry.screenResY;
    m_printFonts = printerFonts ? printerFonts : m_fonts;
    // Frame panes share the global tables that are about to be printer-sized: every view's
    // workers wait until the print ends, not only this one's.
    m_printHold = std::make_unique<CEveryViewPaused>();
    PauseWorkers();
    SetPrintLayout(true, geometry.pageHeight, m_printGeometry.screenResY,
                   m_printGeometry.printerResY);
    ScalePrintTables(true);

    // The document once more, measured for the printer and parsed here and now.
    m_anchors.RemoveAll();
    if (m_parser) {
        if (data) SetDocumentText(data, length);
        m_parser->SetMeasure(m_printFonts);
        m_parser->Parse();
    }

    // Pictures, icons and controls keep their screen sizes in the elements.
    const CPrintGeometry& g = m_printGeometry;
    {
        std::lock_guard<std::mutex> lock(m_geometryMutex);
        const int used = m_pool.UsedCount();
        CQorPtrList* list = m_pool.List();
        int n = 0;
        for (POSITION p = list ? list->GetHeadPosition() : nullptr; p && n < used;
             p = p->next, ++n) {
            CLayoutElement* e = CElementPool::ElementAt(p);
            if (!e) continue;
            const bool image = e->m_props.IsImage();
            if (!image && !e->m_props.IsIcon() && !e->m_props.ControlWindow()) continue;
            e->m_width = MulDiv(e->m_width, g.printerResX, g.screenResX);
            if (!image) e->m_height = MulDiv(e->m_height, g.printerResY, g.screenResY);
        }
    }

    m_savedLayoutWidth = m_layoutWidth.load();
    m_layoutWidth = std::max(1, geometry.pageWidth - LeftMargin());
    RelayoutNow();
}

void CHtmlViewCore::EndPrinting() {
    if (!m_printBegun) return;
    m_layoutWidth = m_savedLayoutWidth;
    SetPrintLayout(false, 0, m_printGeometry.screenResY, m_printGeometry.screenResY);
    // Undone whatever the document held: a view without elements has scaled its tables and
    // held its workers just the same.
    ScalePrintTables(false);
    if (m_parser) m_parser->SetMeasure(m_fonts);
    m_printFonts = nullptr;
    m_printBegun = false;
    ResumeWorkers();
    m_printHold.reset();
}

PenDesc CHtmlViewCore::PrintPen() const {
    // One screen pixel thick: a printer's single pixel is all but invisible on paper and is
    // lost in the preview's smaller picture.
    return PenDesc{PenStyle::Solid,
                   std::max(1, MulDiv(1, m_printGeometry.printerResY, m_printGeometry.screenResY)),
                   0};
}

void CHtmlViewCore::PaintPageHeader(Painter& painter, IFontService& fonts, const QorRect& area,
                                    const std::string& title, int page) {
    const FontDesc font = HeaderFont();
    painter.SetFont(font);
    painter.SetTextAlign(TextAlign::Bottom);
    painter.SetBkMode(BkMode::Transparent);
    painter.SetTextColour(0);
    const int y = area.top + HeaderOffset();
    painter.TextOut(area.left, y, title.substr(0, 256));
    char number[48];
    std::snprintf(number, sizeof number, "%u - %u", static_cast<unsigned>(page + 1),
                  static_cast<unsigned>(m_pageCount));
    int width = 0;
    if (auto metrics = fonts.GetMetrics(font)) width = TextWidth(*metrics, number);
    painter.TextOut(area.right - width, y, number);
    painter.SetPen(PrintPen());
    painter.MoveTo(area.left, y);
    painter.LineTo(area.right, y);
}

void CHtmlViewCore::DrawFormControlForPrint(Painter& painter, const CLayoutElement& e) {
    CQorForms* forms = Forms();
    IFormControls* controls = forms ? forms->Controls() : nullptr;
    const ControlHandle window = e.m_props.ControlWindow();
    if (!controls || !window || !controls->Exists(window)) return;
    int type = kFormOther;
    {
        auto lock = forms->Lock();
        if (const CFormEl* record = forms->FindElement(window)) type = record->m_type;
    }
    FormControlKind kind = InputWindowKind(type);
    if (type == kFormSelect)
        kind = controls->IsListBox(window) ? FormControlKind::kListBox : FormControlKind::kDropDown;
    else if (type == kFormTextArea)
        kind = FormControlKind::kMultiLineEdit;
    else if (type == kFormOther || type == kFormOption || type == kFormImage)
        return;

    const QorRect& r = e.m_rect;
    constexpr std::size_t kTextMax = 80;
    switch (kind) {
        case FormControlKind::kEdit:
        case FormControlKind::kMultiLineEdit:
            painter.TextOutClipped(r.left, r.bottom, r, controls->GetText(window, kTextMax));
            break;
        case FormControlKind::kPassword: {
            // The paper shows as much of a password as the screen does: one mark a character.
            const std::string text = controls->GetText(window, kTextMax);
            painter.TextOutClipped(r.left, r.bottom, r, std::string(text.size(), '*'));
            break;
        }
        case FormControlKind::kDropDown: {
            const std::vector<int> selection = controls->Selection(window);
            if (!selection.empty()) {
                std::string text = controls->ItemText(window, selection.front());
                if (text.size() > kTextMax) text.resize(kTextMax);
                painter.TextOutClipped(r.left, r.bottom, r, text);
            }
            // The arrow's sizes are screen pixels.
            const int half = MulDiv(8, m_printGeometry.printerResX, m_printGeometry.screenResX);
            const int full = MulDiv(16, m_printGeometry.printerResX, m_printGeometry.screenResX);
            painter.SetPen(PrintPen());
            painter.MoveTo(r.right, r.top);
            painter.LineTo(r.right - half, r.bottom);
            painter.LineTo(r.right - full, r.top);
            painter.LineTo(r.right - full, r.bottom);
            break;
        }
        case FormControlKind::kRadio:
            painter.SetBrush(controls->GetCheck(window) ? kBlackBrush : kWhiteBrush);
            painter.Ellipse(r);
            painter.SetBrush(kWhiteBrush);
            break;
        case FormControlKind::kCheckBox:
            if (controls->GetCheck(window)) {
                painter.SetPen(PrintPen());
                painter.MoveTo(r.left, r.top);
                painter.LineTo(r.right, r.bottom);
                painter.MoveTo(r.right, r.top);
                painter.LineTo(r.left, r.bottom);
            }
            break;
        case FormControlKind::kPushButton:
            painter.FillRect(r, kLightGrayBrush);
            painter.TextOutClipped(r.left, r.bottom, r, controls->GetText(window, kTextMax));
            break;
        default:
            break;
    }
}
