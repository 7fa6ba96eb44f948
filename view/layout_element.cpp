// Layout elements and their properties.
#include "view/layout_element.h"

#include <atomic>

namespace {
std::atomic<CElementProps::ControlDestroyer> g_destroyer{nullptr};
}

void CElementProps::SetControlDestroyer(ControlDestroyer destroyer) {
    g_destroyer = destroyer;
}

CElementProps::~CElementProps() {
    if (m_controlWindow) {
        if (ControlDestroyer d = g_destroyer.load()) d(m_controlWindow);
        m_controlWindow = 0;
    }
    ReleaseObject();
}

void CElementProps::ReleaseObject() {
    // A table and a cell start only point to their table; the table list frees it. Anything else
    // belongs to the element and is freed once, after the tag check.
    if (m_object && !IsTable() && !IsTableCell() && platform::TagCheck(m_object)) delete m_object;
    m_object = nullptr;
}

void CElementProps::Reset() {
    m_text.clear();
    m_linkTarget.clear();
    m_id = 0;
    m_align = kAlignLeft;
    ReleaseObject();
    m_flags = 0;
    m_controlWindow = 0;
    m_paraStyle = nullptr;
    m_fontStyle = nullptr;
}

void CLayoutElement::Reset() {
    m_width = 0;
    m_height = 0;
    m_descent = 0;
    m_leftMargin = 0;
    m_rightMargin = 0;
    m_props.Reset();
}
