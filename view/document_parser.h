// The document parser as the view's core drives it. The parser sits above the view: it fills the
// view's elements and reaches the view through IParserHost, while the core knows it only by this
// interface. Whoever builds a core hands it a factory, which the core calls once, before its layout
// thread starts, with itself as the host.
#pragma once
#include <functional>
#include <memory>

#include "net/doc_interfaces.h"
#include "platform/event.h"

class IFontService;
class IParserHost;

// The loader's feed (IParserFeed), plus what the core needs to hold, end and wait for the parse.
// All calls but IdleEvent come from the UI thread.
class IDocumentParser : public IParserFeed {
public:
    // The service in which words are measured (null: each format's own service).
    virtual void SetMeasure(IFontService* measure) = 0;
    // No parse starts until Resume; a running parse is stopped and the call waits until the
    // parser is idle. False when the time (ms) ran out.
    virtual bool Suspend(int timeoutMs = platform::kInfinite) = 0;
    virtual void Resume() = 0;
    // Ends a running parse and waits until the parser is idle; from then on no parse begins.
    // False when the time ran out.
    virtual bool Close(int timeoutMs = platform::kInfinite) = 0;
    // Set while no parse runs. The layout thread waits on it near the end of the elements.
    virtual const platform::Event& IdleEvent() const = 0;
    // The parse run at once on the calling thread, as printing does with the parser suspended:
    // 0 when a parse is running already (or the parser cannot), else 1.
    virtual int Parse() { return 0; }
};

// Makes the parser of the core that is its host. An empty factory leaves the core without a
// parser, as it is after Close.
using DocumentParserFactory = std::function<std::unique_ptr<IDocumentParser>(IParserHost* host)>;
