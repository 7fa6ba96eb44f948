// The record of a horizontal rule: the parser's HR handler fills it, the layout pass sizes the rule
// element from it and painting draws it.
#pragma once

#include "view/layout_element.h"

// Owned by its rule element.
class CRuleInfo : public CElementObject {
public:
    int m_size = 1;     // pixels
    int m_width = 100;  // pixels, or percent of the line
    bool m_percent = true;
    bool m_noShade = false;
};
