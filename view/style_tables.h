// The style tables: the lists of paragraph and character formats that the parser looks named
// styles up in and interns the formats it derives into, so that equal formats share one record.
// The application owns one global pair; every style sheet owns another.
//
// A record in a table is never changed in place by the parser: it copies (CreateById,
// CreateByName), changes the copy and interns it. Records stay at their address until the table
// is destroyed, so elements may keep pointers to them. The tables lock their lists, so parsers of
// several views may intern into the global pair at the same time; the values of the records are
// only changed (Scale, Rescale, SetForAll, ForEach) while the workers are held.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/live_registry.h"
#include "view/font_style.h"

class CParaStyleTable : public platform::QorTagged {
public:
    // With load set: the 24 named styles in the order 1000-1008, 1010, 1009, 1011-1023.
    explicit CParaStyleTable(bool load = true);
    ~CParaStyleTable();
    CParaStyleTable(const CParaStyleTable&) = delete;
    CParaStyleTable& operator=(const CParaStyleTable&) = delete;

    // Takes ownership and appends; null appends nothing. Returns the style (the first style
    // for null).
    CParaStyle* Add(CParaStyle* style);
    CParaStyle* Add(std::unique_ptr<CParaStyle> style) { return Add(style.release()); }
    // The first style with the id, else the first style (null only when the table is empty).
    CParaStyle* FindById(int id) const;
    // Exact name comparison; null when absent.
    CParaStyle* FindByName(const std::string& name) const;
    // A new copy (new ad-hoc id) of the style of the id, or of the first style; on an empty table a
    // style read by id. The caller owns it.
    std::unique_ptr<CParaStyle> CreateById(int id) const;
    // A new copy of the named style, or a new style constructed by the name.
    std::unique_ptr<CParaStyle> CreateByName(const std::string& name) const;
    // The stored style equal to the given one (six values and name); when there is none the given
    // record (takeOwnership) or a copy of it is appended. With takeOwnership a given record that
    // is not kept is deleted. Null gives the first style.
    CParaStyle* Intern(CParaStyle* style, bool takeOwnership);
    CParaStyle* Intern(std::unique_ptr<CParaStyle> style) { return Intern(style.release(), true); }

    // Copies the six values, phrase flag, name and id of FindById into the target: 1, or 0 when
    // there is nothing to copy.
    int CopyById(int id, CParaStyle* target) const;
    // The same from FindByName; 0 when there is no such style.
    int CopyByName(const std::string& name, CParaStyle* target) const;
    // Horizontal values (indents) by xNum/xDen, vertical ones (leading, space above and below)
    // by yNum/yDen, rounded.
    void Scale(int xNum, int xDen, int yNum, int yDen);
    // Sets one value in every style: 0 left indent, 1 right indent, 2 first-line indent, 3 space
    // above, 4 space below, 5 leading; other selectors do nothing.
    void SetForAll(int which, int value);

    int GetCount() const;
    // The style at the index in table order, or null.
    CParaStyle* GetAt(int index) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CParaStyle>> m_styles;
};

class CFontStyleTable : public platform::QorTagged {
public:
    explicit CFontStyleTable(bool load = true);
    ~CFontStyleTable();
    CFontStyleTable(const CFontStyleTable&) = delete;
    CFontStyleTable& operator=(const CFontStyleTable&) = delete;

    CFontStyle* Add(CFontStyle* style);
    CFontStyle* Add(std::unique_ptr<CFontStyle> style) { return Add(style.release()); }
    CFontStyle* FindById(int id) const;
    CFontStyle* FindByName(const std::string& name) const;
    std::unique_ptr<CFontStyle> CreateById(int id) const;
    std::unique_ptr<CFontStyle> CreateByName(const std::string& name) const;
    // Equality: the logical font (five integers, eight bytes, face), colour, transform flags and
    // name; not the id, font or measuring service.
    CFontStyle* Intern(CFontStyle* style, bool takeOwnership);
    CFontStyle* Intern(std::unique_ptr<CFontStyle> style) { return Intern(style.release(), true); }

    // Copy the logical font and colour of the found style into the target (its font is dropped).
    // ApplyById always applies (FindById falls back to the first style): 1, or 0 on an empty
    // table. ApplyByName gives 0 when there is no such style.
    int ApplyById(int id, CFontStyle* target) const;
    int ApplyByName(const std::string& name, CFontStyle* target) const;
    // Heights by yNum/yDen, widths by xNum/xDen (rounded); every style gets the measuring service
    // and its font made anew.
    void Rescale(IFontService* measure, int xNum, int xDen, int yNum, int yDen);
    // The largest height (pixels, either sign) that Rescale by yNum/yDen would give a style.
    int LargestScaledHeight(int yNum, int yDen) const;
    // The measuring service of every style, without making fonts.
    void SetMeasure(IFontService* measure);
    // Calls the setter on every style in table order.
    void ForEach(void (CFontStyle::*setter)(int), int value);
    void ForEachNode(void (CFontStyle::*setter)(const std::string&), const std::string& value);

    int GetCount() const;
    CFontStyle* GetAt(int index) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CFontStyle>> m_styles;
};

// The order in which a loaded table holds the named styles (OL before UL).
const std::vector<int>& StyleTableOrder();
