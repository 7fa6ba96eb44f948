// The rectangles that a layout pass gives the form-control windows, collected per pass so that
// the windows can be moved on the UI thread afterwards.
#pragma once
#include <vector>

#include "platform/live_registry.h"
#include "view/layout_element.h"

class CControlRectList : public platform::QorTagged {
public:
    struct Record {
        QorRect rect;
        ControlHandle window = 0;
    };

    // Updates the record of the window, or appends one.
    void SetRect(ControlHandle window, const QorRect& rect);
    const std::vector<Record>& Records() const { return m_records; }
    // The rectangle recorded for the window, or null.
    const QorRect* Find(ControlHandle window) const;

private:
    std::vector<Record> m_records;
};
