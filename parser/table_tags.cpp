// The table tags: TABLE and its end, TR, TD and TH, CAPTION and its end (of tables and figures),
// and the cell break that ends every cell's paragraph. They build the view's CHtmlTable records
// and the elements of the tables' content; tables nest.
//
// The grid and the cells' nodes are changed under the table's lock, which is held only for that:
// never while elements are taken from the pool.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "parser/attribute_values.h"
#include "parser/format_stack.h"
#include "parser/html_parser.h"
#include "view/element_pool.h"
#include "view/html_table.h"
#include "view/html_view_core.h"
#include "view/layout_element.h"
#include "view/style_tables.h"

namespace {

// Keeps numbers from table attributes within 0 to kTableMaxValue, so a negative WIDTH becomes 0.
int ClampValue(int n) {
    return std::clamp(n, 0, kTableMaxValue);
}

// The lower bound is 1, so a cell covers at least its own place: COLSPAN=0 counts as 1.
int ClampSpan(int n) {
    return std::clamp(n, 1, kTableMaxSpan);
}

// Cell alignment words: LEFT 0, CENTER 1, RIGHT 2, JUSTIFY 3, DECIMAL 4.
bool ParseCellAlign(const char* value, std::int32_t* align) {
    static const char* const kWords[] = {"LEFT", "CENTER", "RIGHT", "JUSTIFY", "DECIMAL"};
    for (int i = 0; i < 5; ++i) {
        if (EqualsNoCase(value, kWords[i])) {
            *align = i;
            return true;
        }
    }
    // An unknown word leaves *align untouched. The callers here ignore the result and rely on that
    // to keep the default they set before.
    return false;
}

// TOP 0, MIDDLE 1, BOTTOM 2, BASELINE 3.
bool ParseCellValign(const char* value, std::int32_t* valign) {
    static const char* const kWords[] = {"TOP", "MIDDLE", "BOTTOM", "BASELINE"};
    for (int i = 0; i < 4; ++i) {
        if (EqualsNoCase(value, kWords[i])) {
            *valign = i;
            return true;
        }
    }
    return false;
}

// Looks for the sign anywhere in the raw value, apart from the number itself, which the callers
// read with ParseNumber.
bool HasPercent(const char* value) {
    for (const char* c = value; *c; ++c)
        if (*c == '%') return true;
    return false;
}

}  // namespace

// Ends the running paragraph of a cell and returns the element marked as its end, which callers
// then use as a cell's start element; null when there is no current element. The pending word is
// flushed first, so the mark goes on the element behind it, and the second flush closes the marked
// element.
CLayoutElement* CHtmlParser::CellBreak() {
    CParaStyle* before = m_curPara;
    CParaStyle* from = m_curPara ? m_curPara : m_defaultPara;
    // The derived format is interned again only when the base format changes, so a run of cells in
    // one format makes it once. A null result is not kept: the next break tries again.
    if (m_cellBreakPara.from != from || !m_cellBreakPara.to) {
        m_scratchPara.CopyFrom(from);
        m_scratchPara.m_spaceAbove = 0;
        m_scratchPara.m_spaceBelow = 6;
        m_cellBreakPara = {from, m_host->ParaStyles().Intern(&m_scratchPara, false)};
    }
    m_curPara = m_cellBreakPara.to;
    FlushWord();
    CLayoutElement* start = m_current;
    if (m_current) {
        m_current->m_props.m_clear.Reset();
        m_current->m_props.m_clear.m_kind = CClearSpec::kAll;
        m_current->m_props.SetParagraphEnd(true);
    }
    FlushWord();
    // Only what was flushed in between carries the break's spacing; the text after it returns to
    // the format it had.
    m_curPara = before;
    return start;
}

// Ties a cell's start element to its table and its place in the grid. With setPara the element
// takes the current paragraph format, without it the one it already has stays.
void CHtmlParser::MarkCellStart(CLayoutElement* start, CHtmlTable* table, std::int32_t position,
                                bool setPara) {
    // The position is stored in the element itself and is left out of the comparison below, so
    // cells at different places can still share one set of attributes.
    start->m_cellPos = position;
    CElementProps& props = start->m_props;
    props.SetTableCell();
    CParaStyle* para = setPara ? m_curPara : props.ParaStyle();
    // When the last start element that set its own attributes agrees in table, formats, link
    // target, ID and control window, its attributes are shared. After sharing, m_lastCellStart
    // still names that earlier element, so a long run of like cells shares with the same one. The
    // table is part of the test, so cells of a nested table do not share with those of the outer
    // one.
    if (const CLayoutElement* last = m_lastCellStart; last && last != start) {
        const CElementProps& other = last->m_props;
        if (other.Object() == table && other.ParaStyle() == para &&
            other.FontStyle() == props.FontStyle() && other.LinkTarget() == props.LinkTarget() &&
            other.Id() == props.Id() && other.ControlWindow() == props.ControlWindow()) {
            props.ShareAttrsOf(other);
            return;
        }
    }
    props.SetObject(table);
    if (setPara) props.SetParaStyle(para);
    m_lastCellStart = start;
}

// m_ownTables holds only the tables made while the host had no table list; tables added to that
// list are not deleted here.
void CHtmlParser::ForgetTables() {
    for (CHtmlTable* t : m_ownTables)
        if (platform::TagCheck(t)) delete t;
    m_ownTables.clear();
}

// Makes one cell that stands for a place without a TD or TH of its own: a place covered by a span,
// or a gap at the end of a row. Row and column count from 1. False means that there is no table or
// that it may make no more fillers; nothing has been created then, and callers stop asking.
bool CHtmlParser::AddPlaceholder(int row, int column, std::int32_t cellId, bool spanned) {
    CHtmlTable* table = m_table;
    if (!table || !table->TakeFiller()) return false;
    CTableCell* cell = table->NewCell();
    cell->SetSpanned(spanned);
    CLayoutElement* start = nullptr;
    // The cursor is read before and after the elements are made, so the two nodes enclose what
    // belongs to this cell.
    POSITION first = m_host->ElementPool().Cursor();
    if (spanned) {
        start = CellBreak();
    } else {
        // A filler holds no text: its cell-start element and one element after it.
        start = NewElement();
        start->m_props.SetParaStyle(m_curPara);
        m_current = start;
        m_current = NewElement();
    }
    if (start) MarkCellStart(start, table, cellId, false);
    POSITION end = m_host->ElementPool().Cursor();
    // The elements exist by now; the lock covers only the cell's nodes and its entry in the grid.
    std::unique_lock<std::mutex> lock = table->Lock();
    cell->m_firstNode = first;
    cell->m_endNode = end;
    table->PlaceCell(row, column, cell);
    return true;
}

void CHtmlParser::OnTagTable() {
    if (static_cast<int>(m_openTables.size()) >= kTableMaxOpen) {
        // Too deep: the tag and its end tag are ignored, and its cells join the open table.
        ++m_ignoredTables;
        SkipRestOfTag();
        return;
    }
    // A table that opens before the outer one has a row or cell gets an implicit first cell to
    // live in. The false for withAttributes leaves the attributes of this TABLE tag unread for the
    // loop below.
    if (m_table && m_table->m_currentRow == 0 && m_table->m_currentColumn == 0)
        DoTableCell(false, false);

    // The cast gives null when the host is not a CHtmlViewCore, so the table may be built without
    // a view.
    auto* table = new CHtmlTable(dynamic_cast<CHtmlViewCore*>(m_host));
    m_table = table;
    m_openTables.push_back(table);
    // EndTable pops this format again, so formats set inside the table do not reach the text
    // behind it.
    m_formatStack->Push();
    m_elementStack->Push(m_current);
    m_elementsComplete = false;
    FlushWord();

    // The new table is already on the stack, so a size of 1 means the outermost one. A nested
    // table starts without this line break.
    if (m_openTables.size() == 1) BreakLine(true);

    CLayoutElement* tableElement = m_current;
    // The host's list takes the table if there is one; otherwise the parser keeps it and
    // ForgetTables deletes it.
    if (CTableList* list = m_host->TableList())
        list->Add(table);
    else
        m_ownTables.push_back(table);
    if (tableElement) {
        // The flag first: an element that owns a table's pointer never frees it.
        tableElement->m_props.SetTable();
        tableElement->m_props.SetObject(table);
    }
    // The table's element is complete as a holder of the pointer, so content goes into a new one.
    m_current = NewElement();

    ClearCommonValues();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("CLEAR")) {
            ParseClear(GetAttrValue(), &CurrentClear());
        } else if (MatchAttrName("NOFLOW")) {
            GetAttrValue();
            table->SetNoFlow();
        } else if (MatchAttrName("ALIGN")) {
            static const char* const kWords[] = {"BLEEDLEFT", "LEFT",       "CENTER",
                                                 "RIGHT",     "BLEEDRIGHT", "JUSTIFY"};
            const char* value = GetAttrValue();
            // The index in kWords is the stored value, here BLEEDLEFT 0, LEFT 1, CENTER 2 and so
            // on. This numbering differs from that of ParseCellAlign, where LEFT is 0.
            for (int i = 0; i < 6; ++i)
                if (EqualsNoCase(value, kWords[i])) table->m_align = i;
        } else if (MatchAttrName("UNITS")) {
            const char* value = GetAttrValue();
            if (EqualsNoCase(value, "EN"))
                table->m_unit = kTableUnitEn;
            else if (EqualsNoCase(value, "RELATIVE"))
                table->m_unit = kTableUnitRelative;
            else if (EqualsNoCase(value, "PIXELS"))
                table->m_unit = kTableUnitPixels;
        } else if (MatchAttrName("COLSPEC")) {
            table->m_colSpec = GetAttrValue();
        } else if (MatchAttrName("DP")) {
            const char* value = GetAttrValue();
            // Only the first character counts, and an empty value keeps the present decimal
            // character.
            if (*value) table->m_decimal = *value;
        } else if (MatchAttrName("WIDTH")) {
            const char* value = GetAttrValue();
            table->m_width = ClampValue(ParseNumber(value));
            table->m_widthPercent = HasPercent(value);
        } else if (MatchAttrName("BORDER")) {
            const char* value = GetAttrValue();
            if (*value == '\0') {
                table->SetBorder(1);
            } else if (const int n = ParseNumber(value); n != 0) {
                // A number is stored one higher: BORDER=3 gives 4, while BORDER without a value
                // gives 1 and BORDER=0 changes nothing. The limit is tested before adding, so the
                // largest int cannot overflow.
                table->SetBorder(ClampValue(n >= kTableMaxValue ? kTableMaxValue : n + 1));
            }
        } else if (MatchAttrName("CELLSPACING")) {
            table->m_cellSpacing = ClampValue(ParseNumber(GetAttrValue()));
        } else if (MatchAttrName("CELLPADDING")) {
            table->m_cellPadding = ClampValue(ParseNumber(GetAttrValue()));
        } else if (MatchAttrName("NOWRAP")) {
            GetAttrValue();
            table->SetNoWrap();
            m_noBreak = 0xFFFF;
        } else {
            SkipAttribute();
        }
    }

    if (tableElement) {
        // The border counts on both sides: a stored border of 4 makes 8. This waits until the loop
        // has ended because BORDER can stand anywhere in the tag.
        tableElement->m_width = 2 * table->GetBorder();
        tableElement->m_height = 2 * table->GetBorder();
    }
    FlushWord();
    m_elementsComplete = true;
    SkipRestOfTag();
}

// Closes the innermost open table, for its end tag or for CloseOpenTable. The last cell is ended
// and its row filled while m_table still names this table, because CompleteTableRow and
// AddPlaceholder work on m_table. Only then is the table taken off the stack and the enclosing one
// made current.
void CHtmlParser::EndTable() {
    CHtmlTable* table = m_table;
    if (!table) return;
    CellBreak();
    CompleteTableRow();
    RestoreSavedElementState();
    m_formatStack->Pop(&m_curPara, &m_curFont);
    {
        POSITION node = m_host->ElementPool().Cursor();
        std::unique_lock<std::mutex> lock = table->Lock();
        // The last cell has no successor to set its end, so it gets the same end node as the
        // table.
        if (table->m_currentCell) table->m_currentCell->m_endNode = node;
        table->m_endNode = node;
    }
    m_openTables.pop_back();
    m_table = m_openTables.empty() ? nullptr : m_openTables.back();
    FlushWord();
}

// Tables ignored for their depth are the innermost ones, so the next end tags belong to them:
// after two ignored TABLE tags, two end tags only count down and the third closes a real table.
void CHtmlParser::OnTagTableEnd() {
    if (m_ignoredTables > 0)
        --m_ignoredTables;
    else
        EndTable();
    SkipRestOfTag();
}

void CHtmlParser::CloseOpenTable() {
    // Cleared first, so that leftover ignored tables cannot swallow end tags that come later.
    m_ignoredTables = 0;
    while (m_table) EndTable();
}

// Fills the places of the current row that hold no cell, up to the number of columns the table has
// by now. In a table of three columns, a row with one cell gets fillers in columns 2 and 3.
void CHtmlParser::CompleteTableRow() {
    CHtmlTable* table = m_table;
    if (!table || table->m_currentRow < 1) return;
    const int row = table->m_currentRow;
    // The gaps are collected under the lock and filled after it is released, because
    // AddPlaceholder takes the same lock and a std::mutex must not be locked twice by one thread.
    std::vector<int> empty;
    {
        std::unique_lock<std::mutex> lock = table->Lock();
        for (int column = 1; column <= table->m_columns; ++column)
            if (!table->GetCell(row - 1, column - 1)) empty.push_back(column);
    }
    if (empty.empty()) return;
    // The row's last word goes into its own cell before the fillers follow it.
    FlushWord();
    // Once the table has made all the fillers it may, a short row stays short.
    for (int column : empty)
        if (!AddPlaceholder(row, column, TableCellId(column - 1, row - 1), false)) break;
}

void CHtmlParser::OnTagTr() {
    CHtmlTable* table = m_table;
    if (!table) {
        SkipRestOfTag();
        return;
    }
    // Must run while m_currentRow still names the old row; after the step to the new one its gaps
    // would not be found.
    CompleteTableRow();
    const int newRow = table->m_currentRow + 1;
    table->m_rowDefaults.Reset();
    table->m_currentRow = newRow;
    FlushWord();
    // DoTableCell counts up before it places a cell, so the first cell of the row gets column 1.
    table->m_currentColumn = 0;

    ClearCommonValues();
    // The row's attributes are only kept here; DoTableCell copies them into each cell before it
    // reads the cell's own.
    CTableCell& row = table->m_rowDefaults;
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            ParseCellAlign(GetAttrValue(), &row.m_align);
        } else if (MatchAttrName("VALIGN")) {
            ParseCellValign(GetAttrValue(), &row.m_valign);
        } else if (MatchAttrName("DP")) {
            const char* value = GetAttrValue();
            if (*value) row.m_decimal = *value;
        } else if (MatchAttrName("NOWRAP")) {
            GetAttrValue();
            row.SetNoWrap();
        } else {
            SkipAttribute();
        }
    }
    SkipRestOfTag();
}

void CHtmlParser::OnTagTd() {
    DoTableCell(false);
}

void CHtmlParser::OnTagTh() {
    DoTableCell(true);
}

// Ends the previous cell, then makes, fills in and places a new one. Settings are applied from
// weak to strong: the TD or TH default, the COLSPEC entry, the row's values, then the tag's own
// attributes. withAttributes is false for the implicit cell made by OnTagTable, where there is no
// cell tag to read or skip.
void CHtmlParser::DoTableCell(bool header, bool withAttributes) {
    CHtmlTable* table = m_table;
    if (!table) {
        if (withAttributes) SkipRestOfTag();
        return;
    }
    // A cell without a TR before it opens row 1 itself.
    if (table->m_currentRow == 0 && table->m_currentColumn == 0) {
        table->m_rowDefaults.Reset();
        table->m_currentRow = 1;
    }
    CellBreak();
    // The previous cell ends here; it learns so under the lock that places this one. (Cells
    // this parser makes live in their table's store, so the record stays valid until then.)
    CTableCell* previous = table->m_currentCell;
    // Read after the break, so the break's elements still belong to the previous cell, and before
    // any placeholder of the new one is made.
    POSITION previousEnd = m_host->ElementPool().Cursor();

    CTableCell* cell = table->NewCell();
    table->CountRealCell();
    cell->m_align = header ? kCellAlignCenter : kCellAlignLeft;
    // One memo each for TD and TH, so a table that alternates between them does not lose the
    // other's font.
    CellFontMemo& memo = m_cellFonts[header ? 1 : 0];
    CFontStyle* font = CurrentOrDefaultFont();
    if (memo.from != font || !memo.to) {
        m_scratchFont.CopyFrom(font);
        // TD sets its weight explicitly, since the current font may still be the 700 of a TH
        // before it.
        m_scratchFont.SetWeight(header ? 700 : 400);
        memo = {font, header ? 700 : 400, m_host->FontStyles().Intern(&m_scratchFont, false)};
    }
    m_curFont = memo.to;

    if (!table->m_colSpec.empty()) {
        // m_currentColumn has not been advanced yet, hence the + 1 for the column this cell will
        // take.
        const std::string token = table->GetColSpecToken(table->m_currentColumn + 1);
        if (!token.empty()) {
            // A token is a letter followed by a width: C20 centres the column and gives it width
            // 20 in the table's UNITS. A token of one letter leaves an empty string for the
            // number.
            cell->m_width = ClampValue(ParseNumber(token.c_str() + 1));
            cell->m_widthUnit = table->m_unit;
            switch (token[0]) {
                case 'C':
                    cell->m_align = kCellAlignCenter;
                    break;
                case 'D':
                    cell->m_align = kCellAlignDecimal;
                    break;
                case 'J':
                    cell->m_align = kCellAlignJustify;
                    break;
                case 'R':
                    cell->m_align = kCellAlignRight;
                    break;
                default:
                    // Any other letter means left, which also replaces the centring of a TH.
                    cell->m_align = kCellAlignLeft;
                    break;
            }
        }
    }

    const CTableCell& row = table->m_rowDefaults;
    // An alignment of 0 and a decimal character of '.' count as not set by the row and leave the
    // cell's value alone.
    if (row.m_align != 0) cell->m_align = row.m_align;
    if (row.m_valign != 0) cell->m_valign = row.m_valign;
    if (row.m_decimal != '.') cell->m_decimal = row.m_decimal;
    cell->SetNoWrap(row.IsNoWrap());

    ++table->m_currentColumn;
    const int column = table->m_currentColumn;
    const int rowNumber = table->m_currentRow;
    int colSpan = 1;
    int rowSpan = 1;

    if (withAttributes) {
        ClearCommonValues();
        while (HasMoreAttributes()) {
            if (ReadCommonAttribute()) {
            } else if (MatchAttrName("BGCOLOR")) {
                // Starts from the cell's present colour, so that colour stays if the parse writes
                // nothing.
                std::uint32_t colour = static_cast<std::uint32_t>(cell->m_bgColor);
                ParseHexColor(GetAttrValue(), &colour);
                cell->m_bgColor = static_cast<std::int32_t>(colour);
            } else if (MatchAttrName("ALIGN")) {
                ParseCellAlign(GetAttrValue(), &cell->m_align);
            } else if (MatchAttrName("VALIGN")) {
                ParseCellValign(GetAttrValue(), &cell->m_valign);
            } else if (MatchAttrName("DP")) {
                const char* value = GetAttrValue();
                if (*value) cell->m_decimal = *value;
            } else if (MatchAttrName("NOWRAP")) {
                GetAttrValue();
                cell->SetNoWrap();
            } else if (MatchAttrName("COLSPAN")) {
                const int n = ClampSpan(ParseNumber(GetAttrValue()));
                // Each place the span covers gets its placeholder now; when the table may make
                // no more, the span ends at the last one made.
                colSpan = 1;
                for (int i = 1; i < n; ++i) {
                    // For a cell in column 2 with COLSPAN=3 this fills columns 3 and 4. These
                    // placeholders carry the id of the spanning cell, while those made for a
                    // ROWSPAN carry that of their own place.
                    if (!AddPlaceholder(rowNumber, column + i,
                                        TableCellId(column - 1, rowNumber - 1), true))
                        break;
                    colSpan = i + 1;
                }
            } else if (MatchAttrName("ROWSPAN")) {
                // Only noted here. The rows below need the final colSpan, and COLSPAN may follow
                // ROWSPAN in the tag.
                rowSpan = ClampSpan(ParseNumber(GetAttrValue()));
            } else if (MatchAttrName("WIDTH")) {
                const char* value = GetAttrValue();
                cell->m_width = ClampValue(ParseNumber(value));
                cell->m_widthUnit = HasPercent(value) ? kCellUnitPercent : kCellUnitPixels;
            } else {
                SkipAttribute();
            }
        }
    }

    // The rows below get their placeholders whole: a row span is cut to the rows the table may
    // still fill.
    int rowsMade = 1;
    // A cell in row 1, column 2 with two columns and ROWSPAN=3 fills columns 2 and 3 of row 2,
    // then of row 3. If the last of these cannot be made, rowsMade stays 2 and the cell spans two
    // rows.
    for (int j = 1; j < rowSpan; ++j) {
        bool whole = true;
        for (int k = 0; k < colSpan; ++k) {
            if (m_current) m_current->m_props.SetParaStyle(m_curPara);
            if (!AddPlaceholder(rowNumber + j, column + k,
                                TableCellId(column + k - 1, rowNumber + j - 1), true)) {
                whole = false;
                break;
            }
        }
        if (!whole) break;
        rowsMade = j + 1;
    }
    rowSpan = rowsMade;

    cell->m_rowSpan = rowSpan;
    cell->m_colSpan = colSpan;
    // The cell's own range starts behind the elements of its placeholders, which were made above.
    POSITION first = m_host->ElementPool().Cursor();
    CLayoutElement* start = CellBreak();
    POSITION end = m_host->ElementPool().Cursor();
    // Checked after the elements are taken and before the table is written to or locked. If the
    // check fails, the parser lets go of the table and the new cell is never placed.
    if (!platform::TagCheck(table)) {
        m_table = nullptr;
        if (withAttributes) SkipRestOfTag();
        return;
    }
    if (start) MarkCellStart(start, table, TableCellId(column - 1, rowNumber - 1), true);
    {
        // The old cell's end, the new cell's nodes and its grid entry change under one lock, so
        // whoever holds the lock sees either none or all of them.
        std::unique_lock<std::mutex> lock = table->Lock();
        if (previous) previous->m_endNode = previousEnd;
        cell->m_firstNode = first;
        // A provisional end just behind the start: the next cell or EndTable moves it to where the
        // content stops.
        cell->m_endNode = end;
        table->m_currentCell = cell;
        int placed = column;
        table->PlaceCell(rowNumber, placed, cell);
        // The column moves to the last one covered: a cell placed in column 2 that spans 3 leaves
        // 4, and the next cell takes 5.
        table->m_currentColumn = placed + colSpan - 1;
    }
    // The text that follows takes the alignment left after all the settings above.
    m_alignment = cell->m_align;
    if (withAttributes) SkipRestOfTag();
}

void CHtmlParser::OnTagCaption() {
    // Alignment and placement are separate: a caption is centred above by default, TOP and BOTTOM
    // change only the placement, LEFT and RIGHT only the alignment.
    int align = 1;
    int placement = kCaptionAbove;
    ClearCommonValues();
    while (HasMoreAttributes()) {
        if (ReadCommonAttribute()) {
        } else if (MatchAttrName("ALIGN")) {
            const char* value = GetAttrValue();
            if (EqualsNoCase(value, "TOP"))
                placement = kCaptionAbove;
            else if (EqualsNoCase(value, "BOTTOM"))
                placement = kCaptionBelow;
            else if (EqualsNoCase(value, "LEFT"))
                align = 0;
            else if (EqualsNoCase(value, "RIGHT"))
                align = 2;
        } else {
            SkipAttribute();
        }
    }
    // Read before the heading is opened, so the caption's range begins ahead of the elements made
    // for it.
    POSITION node = m_host->ElementPool().Cursor();
    // Figure and table are not exclusive: with both open, the caption is recorded for both.
    if (m_figureImage != 0) {
        if (CQorImgList* list = m_host->ImageList())
            list->SetFigureCaption(m_figureImage, node, align, placement);
    }
    if (CHtmlTable* table = m_table) {
        std::unique_lock<std::mutex> lock = table->Lock();
        table->m_captionFirst = node;
        table->m_captionAlign = align;
        table->m_captionPlacement = placement;
    }
    // A caption looks like a level-4 heading but is none: it is not numbered and leaves the
    // heading counters as they were.
    const bool numbering = m_headingNumbering;
    // Saved by value because DoHeading works on the parser's own counters; both they and the
    // numbering flag are put back after the call.
    int counters[kHeadingCounters];
    std::copy(std::begin(m_headingCounters), std::end(m_headingCounters), counters);
    m_headingNumbering = false;
    DoHeading(3);
    m_headingNumbering = numbering;
    std::copy(std::begin(counters), std::end(counters), m_headingCounters);
}

void CHtmlParser::OnTagCaptionEnd() {
    // Closes the caption's block first, so that the node read next lies behind its last text.
    OnBlockEnd();
    POSITION node = m_host->ElementPool().Cursor();
    if (m_figureImage != 0) {
        if (CQorImgList* list = m_host->ImageList()) list->SetFigureCaptionEnd(m_figureImage, node);
    }
    // Ends the range begun in OnTagCaption, again for the figure and the table alike.
    if (CHtmlTable* table = m_table) {
        std::unique_lock<std::mutex> lock = table->Lock();
        table->m_captionLast = node;
    }
}
