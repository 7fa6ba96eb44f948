// The record a TAB stop element may own: the element whose right edge the stop reaches to (a
// stop aligned under an earlier one). Without a record the stop's kind (its alignment) decides.
#pragma once

#include "view/layout_element.h"

class CTabRecord : public CElementObject {
public:
    const CLayoutElement* m_target = nullptr;  // not owned; an element of the same pool
};
