// The status-line protocol of WM_QOR_DRAWSTATUSLINE: pane 0's text, the one saved text that a
// link's URL may cover for a while, and the progress bar. Free of the GUI; the main frame hands it
// each message and shows the results through IStatusLineSink.
#pragma once
#include <string>

#include "platform/message_bus.h"

// The status bar as the protocol uses it; texts in Windows-1252.
class IStatusLineSink {
public:
    virtual ~IStatusLineSink() = default;
    virtual void SetPaneText(const std::string& text) = 0;  // pane 0, redrawn at once
    virtual std::string GetPaneText() const = 0;
    virtual void SetProgress(int percent) = 0;  // pane 1, 0 to 100
};

class CStatusLine {
public:
    enum Code { kSetText = 1, kSave = 5, kRestore = 6, kProgress = 7 };
    // The saved text keeps at most this many bytes (a 256-byte buffer with its terminating zero).
    static constexpr std::size_t kMaxSavedText = 255;

    explicit CStatusLine(IStatusLineSink* sink) : m_sink(sink) {}

    // One message: code 1 with a NUL-terminated text in value (a single blank clears the pane;
    // null changes nothing), 5 saves pane 0 unless a text is saved already, 6 restores the saved
    // text and clears the mark, 7 sets the progress to value (kept within 0 to 100). Other codes
    // are ignored.
    void Handle(platform::WParam code, platform::LParam value);

    bool HasSaved() const { return m_saved; }
    const std::string& SavedText() const { return m_savedText; }

private:
    IStatusLineSink* m_sink;
    std::string m_savedText;
    bool m_saved = false;
};

// Posts a code 1 text to the frame. A posted text must outlive the post: it travels as the
// message's payload (a std::shared_ptr<std::string>) and lParam points at its characters, so the
// handler reads lParam as it does for a Send; the bus frees the payload after the handler ran.
bool PostStatusText(platform::TargetHandle frame, const std::string& text);
