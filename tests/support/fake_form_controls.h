// Form-control windows without a toolkit, for headless tests: each window is a record of what was
// done to it, and every measure is a fixed number that a test may change.
#pragma once
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "view/form_controls.h"

// Keeps one Window record per handle in a map, so a test can drive the form code and then read
// what it did. Create hands out the handle, most calls that take one look the record up through
// Find, and an unknown or destroyed handle makes them do nothing or return an empty answer.
// Measures come from the public metric fields, which a test sets before the layout under test asks
// for them.
class FakeFormControls : public IFormControls {
public:
    struct Window {
        FormControlKind kind = FormControlKind::kEdit;
        bool disabled = false;
        bool checked = false;
        bool shown = false;
        QorRect rect;
        std::string text;
        int limit = 0;
        std::vector<std::string> items;
        // Indices into items in the order they were picked, without duplicates; a drop-down holds
        // at most one.
        std::vector<int> selection;
        int resets = 0;
    };

    // Fixed metrics: characters 10 high with 2 of leading, 7 wide on average; every text 6 per
    // byte; list items 15 high, a drop-down's field 21; scroll bars 16; check marks 13 x 13.
    FormTextMetrics metrics{10, 2, 7};
    int charWidth = 6;
    int itemHeight = 15;
    int fieldHeight = 21;
    int scrollBar = 16;
    FormSize checkMark{13, 13};
    FormSize minimum{0, 0};
    FormSize fileInputSize{300, 30};
    // When set, Create fails for this kind; AddItem fails for every item beyond this count.
    bool failCreate = false;
    // Compared with the count before an item goes in: with a capacity of 2 the third AddItem
    // returns -1.
    int itemCapacity = 1 << 30;

    ControlHandle Create(FormControlKind kind, bool disabled, bool checked) override {
        std::lock_guard<std::mutex> g(m_mutex);
        // Fails before a number is taken, so the next successful Create continues the sequence
        // without a gap. 0 can mean failure because the first handle is 1.
        if (failCreate) return 0;
        const ControlHandle h = ++m_next;
        Window& w = m_windows[h];
        w.kind = kind;
        w.disabled = disabled;
        // Other kinds start unchecked whatever the caller passes; SetCheck makes no such
        // distinction.
        w.checked =
            checked && (kind == FormControlKind::kCheckBox || kind == FormControlKind::kRadio);
        m_order.push_back(h);
        return h;
    }
    bool Exists(ControlHandle c) override { return Find(c) != nullptr; }
    void Destroy(ControlHandle c) override {
        std::lock_guard<std::mutex> g(m_mutex);
        // The handle stays in m_order and m_next is not lowered, so the number is not given out
        // again before Reset.
        m_windows.erase(c);
    }
    void Place(ControlHandle c, const QorRect& client) override {
        if (Window* w = Find(c)) {
            w->rect = client;
            // A hidden edit records its rectangle but still counts as not shown.
            w->shown = w->kind != FormControlKind::kHiddenEdit;
        }
    }
    void SetText(ControlHandle c, const std::string& text) override {
        if (Window* w = Find(c)) w->text = text;
    }
    std::string GetText(ControlHandle c, std::size_t maxBytes) override {
        Window* w = Find(c);
        // Cuts at a byte count, which can split a multi-byte character; the limit set by SetLimit
        // plays no part here.
        return w ? w->text.substr(0, maxBytes) : std::string();
    }
    void SetLimit(ControlHandle c, int chars) override {
        if (Window* w = Find(c)) w->limit = chars;
    }
    bool GetCheck(ControlHandle c) override {
        Window* w = Find(c);
        return w && w->checked;
    }
    void SetCheck(ControlHandle c, bool checked) override {
        if (Window* w = Find(c)) w->checked = checked;
    }
    int AddItem(ControlHandle c, const std::string& text) override {
        Window* w = Find(c);
        if (!w || static_cast<int>(w->items.size()) >= itemCapacity) return -1;
        if (w->kind != FormControlKind::kDropDown) {
            w->items.push_back(text);
            return static_cast<int>(w->items.size()) - 1;
        }
        // Sorted in without regard to case; the current item moves with its text.
        auto at = std::upper_bound(w->items.begin(), w->items.end(), text, LessNoCase);
        // Taken before the insert, which may invalidate the iterator. With "Apple" and "cherry"
        // stored and item 1 selected, adding "Banana" gives index 1, and the selection moves to 2
        // along with "cherry".
        const int index = static_cast<int>(at - w->items.begin());
        w->items.insert(at, text);
        for (int& s : w->selection)
            if (s >= index) ++s;
        return index;
    }
    int ItemCount(ControlHandle c) override {
        Window* w = Find(c);
        return w ? static_cast<int>(w->items.size()) : 0;
    }
    std::string ItemText(ControlHandle c, int index) override {
        Window* w = Find(c);
        if (!w || index < 0 || index >= static_cast<int>(w->items.size())) return std::string();
        return w->items[static_cast<std::size_t>(index)];
    }
    int FindItemExact(ControlHandle c, const std::string& text) override {
        Window* w = Find(c);
        if (!w) return -1;
        // Case counts here, unlike in the sort order, and the first of several equal items wins.
        auto it = std::find(w->items.begin(), w->items.end(), text);
        return it == w->items.end() ? -1 : static_cast<int>(it - w->items.begin());
    }
    std::vector<int> Selection(ControlHandle c) override {
        Window* w = Find(c);
        if (!w) return {};
        // Sorts a copy, so the record keeps the order of picking.
        std::vector<int> s = w->selection;
        std::sort(s.begin(), s.end());
        return s;
    }
    void Select(ControlHandle c, int index) override {
        Window* w = Find(c);
        // An index out of range returns before the clear below, so a drop-down keeps its current
        // choice.
        if (!w || index < 0 || index >= static_cast<int>(w->items.size())) return;
        // A drop-down replaces its choice; for other kinds the picks add up.
        if (w->kind == FormControlKind::kDropDown) w->selection.clear();
        if (std::find(w->selection.begin(), w->selection.end(), index) == w->selection.end())
            w->selection.push_back(index);
    }
    void ClearSelection(ControlHandle c) override {
        if (Window* w = Find(c)) w->selection.clear();
    }
    bool IsListBox(ControlHandle c) override {
        Window* w = Find(c);
        return w && w->kind == FormControlKind::kListBox;
    }
    FormTextMetrics Metrics(ControlHandle) override { return metrics; }
    int TextWidth(ControlHandle, const std::string& text) override {
        // Counts bytes, not characters: "abc" is 18 wide at the default 6, and a two-byte UTF-8
        // letter is 12.
        return static_cast<int>(text.size()) * charWidth;
    }
    int ItemHeight(ControlHandle) override { return itemHeight; }
    int FieldHeight(ControlHandle) override { return fieldHeight; }
    int ScrollBarWidth() override { return scrollBar; }
    FormSize MinimumSize(ControlHandle) override { return minimum; }
    FormSize WindowSize(ControlHandle c) override {
        Window* w = Find(c);
        return w && w->kind == FormControlKind::kFileInput ? fileInputSize : FormSize{};
    }
    FormSize CheckMarkSize() override { return checkMark; }
    void ResetFileInput(ControlHandle c) override {
        if (Window* w = Find(c)) ++w->resets;
    }

    // Every window forgotten and the handles counted from 1 again; the metrics stay.
    void Reset() {
        // Handles restart, so one kept from before may name a new window afterwards.
        std::lock_guard<std::mutex> g(m_mutex);
        m_windows.clear();
        m_order.clear();
        m_next = 0;
    }
    // The window's record, null when it does not exist.
    Window* Find(ControlHandle c) {
        // The mutex is not recursive: a method that already holds it must not call Find, or it
        // would deadlock.
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_windows.find(c);
        return it == m_windows.end() ? nullptr : &it->second;
    }
    // Every window made, in the order made (destroyed ones included).
    const std::vector<ControlHandle>& Order() const { return m_order; }
    std::size_t Live() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_windows.size();
    }

private:
    static bool LessNoCase(const std::string& a, const std::string& b) {
        // Taking the bytes as unsigned char matters, since std::tolower is undefined for negative
        // values other than EOF.
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    }

    mutable std::mutex m_mutex;
    // A map keeps its elements in place, so a pointer from Find survives later Create calls until
    // that window is erased.
    std::map<ControlHandle, Window> m_windows;
    std::vector<ControlHandle> m_order;
    ControlHandle m_next = 0;
};
