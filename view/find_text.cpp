// The find-in-page search and the plain text of the laid-out document.
#include "view/find_text.h"

namespace {

constexpr const char* kNotFoundAtEnd = " bis zum Ende nicht gefunden\nVom Anfang wieder anfangen?";
constexpr const char* kNotFoundAtStart =
    " bis zum Anfang nicht gefunden\nVom Ende wieder anfangen?";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A word element carries the blank that followed the word; a whole-word comparison is about the
// word, so that a word followed by a blank is found as well as one that ends its line.
std::string TrimBlanks(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool Matches(const std::string& elementText, const std::string& searchText,
             const CFindText::Options& options) {
    if (options.wholeWord) {
        std::string word = TrimBlanks(elementText);
        std::string wanted = searchText;
        CFindText::MakeLower(word);
        CFindText::MakeLower(wanted);
        return word == wanted;
    }
    if (options.matchCase) return elementText.find(searchText) != std::string::npos;
    std::string lowered = elementText;
    CFindText::MakeLower(lowered);
    return lowered.find(searchText) != std::string::npos;
}

}  // namespace

char CFindText::ToLower(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
    // Windows-1252 capitals: the Latin-1 block but for the multiplication sign, and the four
    // capitals of the 0x80 row.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
    if (u == 0x8A || u == 0x8C || u == 0x8E) return static_cast<char>(u + 16);
    if (u == 0x9F) return static_cast<char>(0xFF);
    return c;
}

void CFindText::MakeLower(std::string& text) {
    for (char& c : text) c = ToLower(c);
}

std::string CFindText::WrapQuestion(const std::string& text, bool down) {
    const std::string tail = down ? kNotFoundAtEnd : kNotFoundAtStart;
    // The question stays whole; a long search text gives way.
    const std::size_t room = kMaxQuestion - tail.size() - 2;
    return "\"" + text.substr(0, room) + "\"" + tail;
}

std::vector<POSITION> CFindText::LaidOutNodes(const CElementPool& pool) {
    std::vector<POSITION> nodes;
    const CQorPtrList* list = pool.List();
    if (!list) return nodes;
    const int laidOut = pool.LaidOutCount();
    if (laidOut > 0) nodes.reserve(static_cast<std::size_t>(laidOut));
    int index = 0;
    for (POSITION n = list->GetHeadPosition(); n && index < laidOut; n = n->next, ++index)
        nodes.push_back(n);
    return nodes;
}

int CFindText::Find(const CElementPool& pool, std::mutex* geometry, POSITION& searchNode,
                    const std::string& text, const Options& options, int scrollTop,
                    const WrapPrompt& prompt, QorRect* found) {
    std::unique_lock<std::mutex> lock;
    if (geometry) lock = std::unique_lock<std::mutex>(*geometry);

    std::vector<POSITION> nodes = LaidOutNodes(pool);
    if (static_cast<int>(nodes.size()) <= kMinElements || text.empty()) return 0;

    std::string wanted = text;
    if (!options.matchCase) MakeLower(wanted);

    // Where the search goes on: the search node when it is still one of the laid-out elements.
    const auto count = static_cast<std::ptrdiff_t>(nodes.size());
    std::ptrdiff_t index = count;  // "no node"
    if (searchNode) {
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            if (nodes[static_cast<std::size_t>(i)] == searchNode) {
                index = i;
                break;
            }
        }
    }
    if (index == count) {
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const CLayoutElement* e = CElementPool::ElementAt(nodes[static_cast<std::size_t>(i)]);
            if (e && e->m_rect.bottom >= scrollTop) {
                index = i + 1;
                break;
            }
        }
    }

    // The question is modal: the window paints meanwhile, and painting takes the lock.
    auto askWrap = [&]() -> bool {
        searchNode = nullptr;
        if (!prompt) return false;
        const std::string question = WrapQuestion(wanted, options.down);
        if (lock.owns_lock()) lock.unlock();
        const bool again = prompt(question);
        if (geometry) lock.lock();
        if (!again) return false;
        nodes = LaidOutNodes(pool);
        return static_cast<int>(nodes.size()) > kMinElements;
    };

    for (;;) {
        const auto n = static_cast<std::ptrdiff_t>(nodes.size());
        if (index < 0 || index >= n) {
            if (!askWrap()) return 0;
            index = options.down ? 0 : static_cast<std::ptrdiff_t>(nodes.size()) - 1;
            continue;
        }
        const CLayoutElement* e = CElementPool::ElementAt(nodes[static_cast<std::size_t>(index)]);
        index += options.down ? 1 : -1;
        if (index < 0 || index >= n) {
            // No next node: the element just taken is left uncompared.
            if (!askWrap()) return 0;
            index = options.down ? 0 : static_cast<std::ptrdiff_t>(nodes.size()) - 1;
            continue;
        }
        searchNode = nodes[static_cast<std::size_t>(index)];
        if (e && Matches(e->m_props.m_text.str(), wanted, options)) {
            if (found) *found = e->m_rect;
            return 1;
        }
    }
}

std::string CFindText::LaidOutText(const CElementPool& pool) {
    std::string text;
    for (POSITION n : LaidOutNodes(pool)) {
        const CLayoutElement* e = CElementPool::ElementAt(n);
        if (!e) continue;
        if (!text.empty() && (e->m_props.IsParagraphEnd() || e->m_props.IsLineBreak())) {
            // The blank that ended the line's last word is not part of the text.
            while (!text.empty() && text.back() == ' ') text.pop_back();
            text += '\n';
        }
        text += e->m_props.m_text;
    }
    return text;
}
