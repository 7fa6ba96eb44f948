// What the parser needs of the view that owns it: the element pool it fills, the style tables it
// takes its formats from, the view's handle for messages, the display modes and the layout
// control. The view implements it; tests use fakes.
#pragma once

#include "parser/layout_control.h"
#include "platform/message_bus.h"

class CElementPool;
class CParaStyleTable;
class CFontStyleTable;

class IParserHost {
public:
    virtual ~IParserHost() = default;

    // The pool of the view's layout elements. The parser takes elements from it on its own
    // thread (or on the UI thread while printing).
    virtual CElementPool& ElementPool() = 0;
    // Back to the head of the pool for a new document; the view also forgets what it derived
    // from the old elements. Called by the parser at the start of a parse, while no layout pass
    // runs.
    virtual void RewindElements() = 0;
    // The style tables whose style 1000 (STANDARD) is the default format of a parse.
    virtual CParaStyleTable& ParaStyles() = 0;
    virtual CFontStyleTable& FontStyles() = 0;

    // The view's handle on the message bus (WM_QOR_DESTROYCHILDS, WM_QOR_QORPARSED); 0 is none.
    virtual platform::TargetHandle ViewHandle() const = 0;
    // The main frame's handle for the progress of the status line; 0 is none.
    virtual platform::TargetHandle FrameHandle() const { return 0; }

    // While the view prints, a restart does nothing and no layout pass is requested.
    virtual bool IsPrinting() const = 0;
    // text/plain mode and HTML-source mode.
    virtual bool IsPlainText() const = 0;
    virtual bool IsSourceMode() const = 0;

    // The layout thread's control; null when the view has none (then nothing is stopped or
    // requested).
    virtual ILayoutControl* LayoutControl() = 0;
};
