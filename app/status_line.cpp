// The status-line protocol's state: the saved text and its mark.
#include "app/status_line.h"

#include <algorithm>
#include <memory>

#include "base/registered_messages.h"

void CStatusLine::Handle(platform::WParam code, platform::LParam value) {
    if (!m_sink) return;
    switch (code) {
        case kSetText: {
            const char* text = reinterpret_cast<const char*>(value);
            if (!text) return;
            // A single blank is how the senders clear the pane.
            m_sink->SetPaneText(std::string(text) == " " ? std::string() : std::string(text));
            break;
        }
        case kSave:
            if (m_saved) return;
            m_savedText = m_sink->GetPaneText();
            // The buffer that has always held it has room for 255 characters: a longer text is
            // kept cut, rather than written past its end.
            if (m_savedText.size() > kMaxSavedText) m_savedText.resize(kMaxSavedText);
            m_saved = true;
            break;
        case kRestore:
            m_saved = false;
            m_sink->SetPaneText(m_savedText);
            break;
        case kProgress: {
            const long long percent = std::clamp<long long>(value, 0, 100);
            m_sink->SetProgress(static_cast<int>(percent));
            break;
        }
        default:
            break;
    }
}

bool PostStatusText(platform::TargetHandle frame, const std::string& text) {
    auto payload = std::make_shared<std::string>(text);
    const auto lParam = reinterpret_cast<platform::LParam>(payload->c_str());
    return platform::MessageBus::Instance().Post(frame, WM_QOR_DRAWSTATUSLINE,
                                                 CStatusLine::kSetText, lParam, std::move(payload));
}
