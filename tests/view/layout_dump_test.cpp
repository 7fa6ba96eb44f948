// The layout dumps: every page tests/layout/<case>.html is parsed by the real parser, laid out
// with the fixed-width font fake (13-pixel text: 6 pixels a character) and printed as the
// rectangles of its tables, cells, floats, pictures and words; the print must equal
// tests/layout/<case>.txt. A page may name its layout width in a first line
// "<!-- width N -->" (else 400). A second pass must give the same print.
// tools/rewrite_layout_dumps.sh writes the .txt files anew when
// a change of the layout is meant (QOR_LAYOUT_REWRITE=1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout_fixture.h"
#include "parser/html_parser.h"
#include "view/html_table.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Box(const QorRect& r) {
    std::ostringstream s;
    s << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    return s.str();
}

class LayoutDump : public view_test::LayoutFixture {
protected:
    // Parses the page to its end and lays it out.
    bool Show(CHtmlViewCore& core, const std::string& text) {
        return ParseToEnd(core, text) && view_test::RunPass(core);
    }

    static std::string Dump(CHtmlViewCore& core) {
        std::ostringstream out;
        CElementPool& pool = core.ElementPool();
        std::lock_guard<std::mutex> lock(core.GeometryMutex());
        int n = 0;
        for (POSITION p = pool.List()->GetHeadPosition(); p && n < pool.UsedCount();
             p = p->next, ++n) {
            const CLayoutElement* e = CElementPool::ElementAt(p);
            const CElementProps& props = e->m_props;
            if (props.IsTable()) {
                out << "table " << Box(e->m_rect) << "\n";
            } else if (props.IsTableCell()) {
                out << "cell " << TableCellRow(e->m_cellPos) << "," << TableCellColumn(e->m_cellPos)
                    << " " << Box(e->m_rect) << "\n";
            } else if (props.IsImage()) {
                out << "image " << Box(e->m_rect) << "\n";
            } else if (!std::string(props.m_text).empty()) {
                if (e->m_rect.top == -100 && e->m_rect.bottom == -100) continue;
                out << "word " << Box(e->m_rect) << " " << std::string(props.m_text) << "\n";
            }
        }
        for (const CFloatRect& f : core.FloatsOfLastPass())
            out << "float " << (f.m_side == CFloatList::kLeft ? "left " : "right ") << Box(f.m_rect)
                << "\n";
        out << "document " << core.DocumentWidth() << "x" << core.DocumentHeight() << "\n";
        return out.str();
    }
};

TEST_F(LayoutDump, EveryPageLaysOutAsItsDumpSays) {
    const std::filesystem::path dir = std::filesystem::path(QOR_SOURCE_DIR) / "tests" / "layout";
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".html") pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    ASSERT_FALSE(pages.empty()) << "no pages in " << dir;
    const char* rewrite = std::getenv("QOR_LAYOUT_REWRITE");
    const bool write = rewrite && std::string(rewrite) == "1";

    for (const auto& page : pages) {
        SCOPED_TRACE(page.filename().string());
        const std::string text = ReadFile(page);
        int width = 400;
        if (text.rfind("<!-- width ", 0) == 0) width = std::atoi(text.c_str() + 11);
        auto core = MakeCore(width);
        ASSERT_TRUE(Show(*core, text)) << "the page was not parsed and laid out in time";
        const std::string dump = Dump(*core);
        // A pass depends on the page alone, not on what the pass before left.
        ASSERT_TRUE(view_test::RunPass(*core)) << "no second pass ended";
        EXPECT_EQ(Dump(*core), dump) << "a second pass laid the page out otherwise";
        std::filesystem::path expected = page;
        expected.replace_extension(".txt");
        if (write) {
            std::ofstream(expected, std::ios::binary) << dump;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(expected))
            << "no dump " << expected << "; tools/rewrite_layout_dumps.sh writes it";
        EXPECT_EQ(dump, ReadFile(expected));
        core->Close();
    }
}

}  // namespace
