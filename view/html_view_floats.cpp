// The float layout of the view core: pictures and figures aligned to a side of the layout width,
// the lines laid out again around them, and the margins given to a run of elements (captions,
// table cells).
#include "view/html_view_core.h"

#include <algorithm>
#include <climits>

#include "view/style_tables.h"

bool CHtmlViewCore::FloatImageInfo(const CLayoutElement& e, CImgLayoutInfo* info) const {
    if (!m_images || !m_images->LayoutInfo(static_cast<ImageId>(e.m_props.Id() & 0xFFFF), info))
        return false;
    switch (info->align) {
        case kImgAlignBleedLeft:
        case kImgAlignLeft:
        case kImgAlignRight:
        case kImgAlignBleedRight:
            return true;
        default:
            return false;
    }
}

void CHtmlViewCore::ApplyRunMargins(POSITION first, POSITION end, int left, int right, int align,
                                    bool includeEnd) {
    const CLayoutElement* fe = CElementPool::ElementAt(first);
    if (!fe) return;
    const CParaStyle* fp = fe->m_props.ParaStyle();
    const int base = fp ? fp->m_leftIndent : 0;
    const int a = align == kAlignCenter || align == kAlignRight ? align : kAlignLeft;
    const int used = m_pool.UsedCount();
    const CLayoutElement* last = end ? CElementPool::ElementAt(end) : nullptr;
    const int lastSeq = last ? last->m_seq : INT_MAX;
    for (POSITION n = first; n;) {
        if (n == end && !includeEnd) break;
        CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq >= used) break;
        const CParaStyle* p = e->m_props.ParaStyle();
        // A nested paragraph's indent narrows the run on both sides.
        const int d = (p ? p->m_leftIndent : 0) - base;
        e->m_leftMargin = left + d;
        e->m_rightMargin = right + d;
        e->m_props.m_align = static_cast<std::int8_t>(a);
        if (n == end) break;
        n = n->next;
        // Margins are read only where elements are laid out, and of a closed table nested in
        // the run only its caption and cells are, each given its own margins first: the run
        // goes on at the table's end (a table nested n deep is not walked by the n runs around
        // it).
        if (CHtmlTable* nested = e->m_props.IsTable() ? TableOf(e->m_props) : nullptr) {
            POSITION tableEnd = nullptr;
            {
                auto lock = nested->Lock();
                tableEnd = nested->m_endNode;
            }
            const CLayoutElement* te = CElementPool::ElementAt(tableEnd);
            if (te && te->m_seq > e->m_seq && te->m_seq < used && te->m_seq <= lastSeq)
                n = tableEnd;
        }
    }
}

int CHtmlViewCore::LayoutRange(POSITION first, POSITION last, int x, int y, bool* ok,
                               bool measure) {
    const CLayoutElement* fe = CElementPool::ElementAt(first);
    if (!fe) {
        if (ok) *ok = true;
        return 0;
    }
    // The elements of the range move: the painting index takes them in again afterwards.
    m_pool.Index().ForgetFrom(m_pool.List(), fe->m_seq);
    PassState t;
    t.x = x;
    t.y = y;
    t.lineStart = first;
    // Every cell of a table is a range of its own: the move lists are kept for the next one
    // rather than made and freed for each.
    thread_local std::vector<std::vector<PassState::Move>> spare;
    if (!spare.empty()) {
        t.moves = std::move(spare.back());
        spare.pop_back();
    }
    ++m_rangeDepth;
    const bool done = LayoutElements(first, last, t);
    --m_rangeDepth;
    t.moves.clear();
    spare.push_back(std::move(t.moves));
    if (ok) *ok = done;
    if (!measure) return 0;
    int bottom = y;
    const int used = m_pool.UsedCount();
    for (POSITION n = first; n; n = n->next) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e || e->m_seq >= used) break;
        // Hidden elements (a figure's content) lie at -100.
        if (e->m_rect.bottom > bottom) bottom = e->m_rect.bottom;
        if (n == last) break;
    }
    return bottom - y;
}

void CHtmlViewCore::RelayoutLine(PassState& s, POSITION first, POSITION last, int x, int y,
                                 int ascent) {
    ApplyLineMoves(s);
    const bool nested = m_nestedRelayout;
    m_nestedRelayout = true;
    PassState t;
    t.x = x;
    t.y = y;
    t.lineStart = first;
    t.lineAscent = ascent;
    LayoutElements(first, last, t);
    m_nestedRelayout = nested;
    // The line may have been broken anew beside the floats; the pass goes on with its last part.
    s.lineStart = t.lineStart;
    s.lineAscent = t.lineAscent;
    s.linePlaced = t.linePlaced;
    if (const CLayoutElement* e = CElementPool::ElementAt(last)) {
        s.x = e->m_rect.right;
        s.y = e->m_rect.bottom - e->m_descent;
    }
}

bool CHtmlViewCore::RelayoutShiftedDown(PassState& s, POSITION first, POSITION end, int shift) {
    if (m_inShiftedDown) return false;
    const CLayoutElement* f = CElementPool::ElementAt(first);
    if (!f) return false;
    m_inShiftedDown = true;
    ApplyLineMoves(s);
    // The floats placed on the line go down with it.
    if (m_floats && m_floats->Count() > 0) {
        for (POSITION p = first; p && p != end; p = p->next)
            if (const CLayoutElement* e = CElementPool::ElementAt(p))
                m_floats->ShiftDown(e->m_rect, shift);
    }
    // A taller element raised the line's ascent by the shift; a page break keeps it.
    const int ascent = shift > 0 ? s.lineAscent + shift : s.lineAscent;
    RelayoutLine(s, first, end, f->m_rect.left, f->m_rect.bottom - f->m_descent + shift, ascent);
    m_inShiftedDown = false;
    return true;
}

bool CHtmlViewCore::LayoutFloat(POSITION& node, PassState& s, int& maxDescent) {
    CLayoutElement* e = CElementPool::ElementAt(node);
    if (!e || !m_images) return false;
    // A copy: the parser may set the figure's nodes while the pass runs.
    CImgLayoutInfo rec;
    if (!m_images->LayoutInfo(static_cast<ImageId>(e->m_props.Id() & 0xFFFF), &rec)) return false;
    const int width = m_passWidth;
    const int align = rec.align;
    const int used = m_pool.UsedCount();
    POSITION figEnd = rec.figureEnd;
    const CLayoutElement* fee = CElementPool::ElementAt(figEnd);
    // A figure end that is not after the picture (or not handed out yet) is no figure.
    if (!fee || fee->m_seq <= e->m_seq || fee->m_seq >= used) figEnd = nullptr;
    // The caption's margins are set over the figure before it is laid out: the parser must
    // have finished writing it.
    if (figEnd && !AwaitParsed(fee->m_seq)) return false;
    POSITION capFirst = rec.captionFirst;
    POSITION capLast = rec.captionLast;
    const bool caption = figEnd && capFirst && capLast;
    ApplyLineMoves(s);

    // The figure's content is hidden; its caption is placed below, the rest not at all.
    if (figEnd) {
        for (POSITION p = node->next; p && p != figEnd; p = p->next) {
            CLayoutElement* c = CElementPool::ElementAt(p);
            if (!c || c->m_seq >= used) break;
            c->m_rect.top = c->m_rect.bottom = -100;
        }
    }
    if (align == kImgAlignTop || align == kImgAlignMiddle)
        maxDescent = std::max(maxDescent, e->m_descent);

    const bool isFloat = align == kImgAlignBleedLeft || align == kImgAlignLeft ||
                         align == kImgAlignRight || align == kImgAlignBleedRight;
    // The caption in the margins of the picture's rectangle: below it, or above it (which
    // moves the picture down by the caption's height). The height it took.
    auto layCaption = [&](const QorRect& r, bool above) {
        ApplyRunMargins(capFirst, capLast, r.left, width - r.right, rec.captionAlign, true);
        return LayoutRange(capFirst, capLast, r.left, above ? r.top : r.bottom);
    };
    const bool above = rec.captionPlacement != 2;

    if (!isFloat) {
        if (caption) {
            const int h = layCaption(e->m_rect, above);
            HoldGeometry();
            if (above) {
                e->m_rect.Offset(0, h);
                s.y += h;
            } else {
                maxDescent += h;
            }
        }
        if (figEnd) node = figEnd;
        return figEnd != nullptr;
    }

    const int origLeft = e->m_rect.left;
    switch (align) {
        case kImgAlignRight:
            e->m_rect.right = width - e->m_rightMargin;
            e->m_rect.left = e->m_rect.right - e->m_width;
            break;
        case kImgAlignLeft:
            e->m_rect.left = e->m_leftMargin;
            e->m_rect.right = e->m_rect.left + e->m_width;
            break;
        case kImgAlignBleedLeft:
            e->m_rect.left = 0;
            e->m_rect.right = e->m_width;
            break;
        default:  // bleed right
            e->m_rect.right = width;
            e->m_rect.left = width - e->m_width;
            break;
    }

    if (!m_nestedFloat) {
        QorRect fr = e->m_rect;
        int h = 0;
        if (caption) {
            h = layCaption(fr, above);
            HoldGeometry();
            if (above) e->m_rect.Offset(0, h);
            fr.bottom += h;
        }
        // The free place: right of the left floats met, or left of the nearest right float.
        if (align == kImgAlignLeft || align == kImgAlignBleedLeft) {
            PushRightOfFloats(fr);
        } else {
            const int limit = align == kImgAlignRight ? width - e->m_rightMargin : width;
            const int r = LimitByRightFloat(fr, limit);
            if (r != 0) {
                const int w = fr.Width();
                fr.right = r;
                fr.left = r - w;
            }
        }
        if (caption) {
            QorRect at = e->m_rect;
            at.left = fr.left;
            at.right = fr.right;
            if (above) at.Offset(0, -h);
            layCaption(at, above);
            HoldGeometry();
        }
        m_floats->Add(fr, align == kImgAlignLeft || align == kImgAlignBleedLeft
                              ? CFloatList::kLeft
                              : CFloatList::kRight);
        e->m_rect.left = fr.left;
        e->m_rect.right = fr.right;

        // The line so far is laid out again around the new float. A float that starts its
        // paragraph has nothing before it to flow: it then takes no room on the line.
        POSITION start = FindLayoutStart(node);
        const CLayoutElement* se = CElementPool::ElementAt(start);
        if (start == node || !se || !node->prev) {
            s.x = origLeft;
        } else {
            const CParaStyle* para = se->m_props.ParaStyle();
            // The floats placed before on the line keep their places and take no room on it
            // (the nested relayout byte passes over them).
            const bool nested = m_nestedRelayout;
            m_nestedRelayout = true;
            m_nestedFloat = true;
            PassState t;
            t.x = se->m_leftMargin + (para ? para->m_firstIndent : 0);
            t.y = se->m_rect.bottom - se->m_descent;
            t.lineStart = start;
            t.lineAscent = s.lineAscent;
            m_pool.Index().ForgetFrom(m_pool.List(), se->m_seq);
            LayoutElements(start, node->prev, t);
            m_nestedFloat = false;
            m_nestedRelayout = nested;
            HoldGeometry();
            // The line goes on where the flow before the float ended.
            s.x = t.x;
            s.y = t.y;
            s.lineStart = t.lineStart;
            s.lineAscent = std::max(t.lineAscent, s.lineAscent);
            s.linePlaced = t.linePlaced + 1;
        }
    }

    if (figEnd) node = figEnd;
    return figEnd != nullptr;
}
