/*
 * Turns a bookmark page into a flat list of entries and a list back into page text. Reading is one
 * forward pass: Scanner tests for markers at the current position, and a running depth, raised by
 * folder headings and lowered by closing list tags, becomes the level of each bookmark appended.
 * Two page layouts are told apart by their first bytes. Writing compares each level with the
 * number of open folders to put the closing tags back. A completed pass adds an end entry, while a
 * cut field stops the reading without one.
 */
#include "ui/bookmark_list.h"

#include <strings.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "base/settings.h"
#include "platform/archive.h"
#include "platform/paths.h"
#include "platform/resource_store.h"
#include "ui/history_page.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Every position and length is checked against the data: a jump past the end, like a missing
// closing character, is an unterminated field.
class Scanner {
public:
    explicit Scanner(std::string_view data) : m_data(data) {}

    // Testing p against the size first keeps the subtraction from wrapping. Letters match in
    // either case.
    bool At(std::size_t p, std::string_view marker) const {
        return p <= m_data.size() && m_data.size() - p >= marker.size() &&
               ::strncasecmp(m_data.data() + p, marker.data(), marker.size()) == 0;
    }
    std::size_t Find(std::size_t from, char c) const {
        return from >= m_data.size() ? kNone : m_data.find(c, from);
    }
    // The caller must pass a range inside the data, as the bytes are read without a check; Read
    // uses positions that Find returned.
    std::string Field(std::size_t from, std::size_t to, bool dropLineBreaks) const {
        std::string out;
        for (std::size_t i = from; i < to; ++i) {
            const char c = m_data[i];
            if (dropLineBreaks && (c == '\r' || c == '\n')) continue;
            out += c;
        }
        return out;
    }

private:
    std::string_view m_data;
};

// Only the four characters the writer replaces are decoded, so that any other text in a title
// stays as the user typed it.
std::string Decode(const std::string& text) {
    static const struct {
        std::string_view entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool done = false;
        if (text[i] == '&') {
            for (const auto& e : kEntities) {
                if (text.compare(i, e.entity.size(), e.entity) == 0) {
                    out += e.c;
                    // Going on behind the entity keeps decoding to a single pass: "&amp;lt;" gives
                    // "&lt;" and not "<".
                    i += e.entity.size();
                    done = true;
                    break;
                }
            }
        }
        if (!done) out += text[i++];
    }
    return out;
}

}  // namespace

CBookmarkList::CBookmarkList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        AppendEnd();
        return;
    }
    std::string data;
    // The bad_alloc handler has to come first, because that type derives from std::exception.
    try {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        return;  // no memory for the file: the list stays empty
    } catch (const std::exception&) {
    }
    if (in.bad()) {
        AppendEnd();
        return;
    }
    Read(data);
}

std::unique_ptr<CBookmarkList> CBookmarkList::FromData(std::string_view data) {
    // The default constructor is private, so make_unique could not call it.
    std::unique_ptr<CBookmarkList> list(new CBookmarkList());
    list->Read(data);
    return list;
}

CBookmarkList::~CBookmarkList() = default;

const CBookmark* CBookmarkList::FindLink(int id) const {
    // The kind test matters for id 0, which folders, separators and the end entry carry.
    for (const auto& entry : m_entries)
        if (entry->IsLink() && entry->m_id == id) return entry.get();
    return nullptr;
}

void CBookmarkList::AppendEnd() {
    // A default entry has no kind bit and level 0, whatever depth the reading ended at, so an
    // entry inserted before it lands on the top level.
    m_entries.push_back(std::make_unique<CBookmark>());
}

void CBookmarkList::Read(std::string_view data) {
    const Scanner s(data);
    const std::size_t n = data.size();
    const bool old = s.At(0, "<TITLE> Qornet");
    auto append = [this](int flags, std::string url, std::string title) {
        auto entry = std::make_unique<CBookmark>();
        entry->m_flags = flags;
        entry->m_url = Decode(url);
        entry->m_title = Decode(title);
        entry->m_level = m_depth;
        // Ids follow file order: the first two links of a list get 1124 and 1125.
        if (flags == CBookmark::kLink) entry->m_id = TakeNextId();
        m_entries.push_back(std::move(entry));
    };
    auto cut = [this] { m_cut = true; };

    // Written as a sum because n - 4 would wrap for data shorter than four bytes.
    for (std::size_t p = 0; p + 4 < n; ++p) {
        if (!old) {
            // Must be tested before the link marker, which is a prefix of this one. Moving p to
            // the "<" behind the title then keeps the same heading from being taken for a link.
            if (s.At(p, "<DT><H3 ")) {
                const std::size_t gt = s.Find(p + 8, '>');
                const std::size_t lt = gt == kNone ? kNone : s.Find(gt + 1, '<');
                if (lt == kNone) return cut();
                append(CBookmark::kFolder, "", s.Field(gt + 1, lt, true));
                ++m_depth;
                p = lt;
            }
        } else if (s.At(p, "<DT>")) {
            const std::size_t lt = s.Find(p + 4, '<');
            if (lt == kNone) return cut();
            append(CBookmark::kFolder, "", s.Field(p + 4, lt, true));
            ++m_depth;
            p = lt - 1;  // the cycle's last step puts p on the "<"
        }
        if (s.At(p, "</DL>")) {
            p += 5;
            --m_depth;
        }
        if (s.At(p, old ? "<li>" : "<DT>")) {
            // The marker has 4 bytes and the opening of the link tag up to its quote has 9, so the
            // URL starts 13 bytes on. A position past the data makes Find fail and cuts the
            // reading.
            const std::size_t urlAt = p + 13;
            const std::size_t quote = s.Find(urlAt, '"');
            if (quote == kNone) return cut();
            std::size_t titleAt;
            if (old) {
                // Steps over the quote and the ">" that directly follows it in this layout.
                titleAt = quote + 2;
            } else {
                // Searching for the ">" skips further attributes that may stand between the URL
                // and the title.
                const std::size_t gt = s.Find(quote, '>');
                if (gt == kNone) return cut();
                titleAt = gt + 1;
            }
            const std::size_t lt = s.Find(titleAt, '<');
            if (lt == kNone) return cut();
            append(CBookmark::kLink, s.Field(urlAt, quote, false), s.Field(titleAt, lt, false));
            // Skips the four bytes of the closing link tag. p may now lie past the end, which At
            // and the loop condition both allow for.
            p = lt + 4;
        }
        if (s.At(p, "<hr>")) {
            append(CBookmark::kSeparator, "", "");
            p += 4;
        }
    }
    AppendEnd();
}

std::string CBookmarkList::FileText(const Entries& entries) {
    std::string text = platform::LoadResString(kBookmarkHeaderStringId) + "<DL><p>\n";
    int depth = 0;
    for (const auto& entry : entries) {
        // For a folder at 0, a link at 1 and a link at 0, one closing tag is written before the
        // last link. An end entry at level 0 writes nothing of its own but closes the folders
        // still open.
        while (entry->m_level < depth) {
            text += "</DL><p>\n";
            --depth;
        }
        if (entry->IsFolder()) {
            text += "<DT><H3 >" + EscapeHtmlText(entry->m_title) + "</H3>\n<DL><p>";
            ++depth;
        } else if (entry->IsLink()) {
            text += "<DT><A HREF=\"" + EscapeHtmlText(entry->m_url) + "\">" +
                    EscapeHtmlText(entry->m_title) + "</A>\n";
        } else if (entry->IsSeparator()) {
            text += "<hr>\n";
        }
    }
    // Closes the list opened right after the header, which is not counted in depth.
    return text + "</DL><p> ";
}

bool CBookmarkList::WriteFile(const std::string& path, const Entries& entries) {
    // The text is complete before the replacement starts, and the callback only refers to it.
    const std::string text = FileText(entries);
    try {
        platform::ReplaceArchiveFile(path, [&text](platform::ArchiveWriter& out) {
            out.WriteBytes(text.data(), text.size());
        });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string BookmarkFile() {
    // Nothing is kept between calls; the setting is asked for each time.
    return platform::ResolveSettingsPath(SettingString("BookmarkFile"));
}
