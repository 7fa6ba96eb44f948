// How fast the tokenizer turns a large page into elements: a generated page of about 6 MB of
// varied markup (headings, paragraphs, phrase and font tags, links, lists, tables, entities,
// comments, attributes), parsed with the fixed-width font fake. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "base/receive_buffer.h"
#include "parser/html_parser.h"
#include "view/element_pool.h"
#include "view/font_service.h"
#include "view/layout_control.h"
#include "view/parser_host.h"
#include "view/style_tables.h"

namespace {

// Builds one synthetic HTML page in memory, hands it complete to a CHtmlParser and times parsing
// it over and over. MakePage produces the text, BM_TokenizePage copies it into a receive buffer
// and publishes it, and the parser then puts its elements into the pool that BenchHost owns.
// BenchHost gives the parser real pool and style tables, while NoLayout answers its layout calls
// without doing any work. The order of the set-up matters: the bytes are published before
// StoreData, and the font measure is set before the first parse.
class NoLayout : public ILayoutControl {
public:
    void RequestStop() override {}
    // Reports idle at once, as there is no pass to wait for; false would tell the caller that
    // layout is still running.
    bool WaitIdle(int) override { return true; }
    void RequestPass() override {}
};

// Hands out references to its own members, so it must outlive the parser that holds its address.
// The fixed answers for printing, plain text and source mode are all false, so the page is read as
// ordinary markup.
class BenchHost : public IParserHost {
public:
    CElementPool& ElementPool() override { return m_pool; }
    void RewindElements() override { m_pool.RewindElements(); }
    CParaStyleTable& ParaStyles() override { return m_para; }
    CFontStyleTable& FontStyles() override { return m_font; }
    platform::TargetHandle ViewHandle() const override { return 0; }
    bool IsPrinting() const override { return false; }
    bool IsPlainText() const override { return false; }
    bool IsSourceMode() const override { return false; }
    ILayoutControl* LayoutControl() override { return &m_layout; }

    // The members are public because the benchmark reads the pool's element count directly.
    CElementPool m_pool;
    CParaStyleTable m_para;
    CFontStyleTable m_font;
    NoLayout m_layout;
};

// A page as the sites of the time wrote them, from a fixed seed so that every run parses the same.
std::string MakePage(std::size_t minSize) {
    // "the" is listed twice and so is drawn twice as often as the others; "über" and "Straße"
    // bring bytes outside ASCII into the text.
    static const char* const kWords[] = {
        "the",     "browser",  "shows",      "pages", "from",        "the",      "World",
        "Wide",    "Web",      "Seite",      "und",   "Netz",        "HTML",     "documents",
        "contain", "headings", "paragraphs", "lists", "tables",      "images",   "links",
        "to",      "other",    "servers",    "über",  "Straße",      "gopher",   "FTP",
        "a",       "of",       "in",         "and",   "information", "Internet", "hypertext"};
    // The standard fixes the number sequence of mt19937 for a given seed. Taking remainders avoids
    // the library's distributions, whose results may differ between implementations.
    std::mt19937 rng(1996);
    auto word = [&] { return std::string(kWords[rng() % (sizeof kWords / sizeof *kWords)]); };
    // n counts items, not words, since some items hold two words. Of the 24 equally likely draws,
    // 0 to 9 give markup, entities, a comma or a bare URL, and the other 14 a plain word.
    auto sentence = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i) s += ' ';
            switch (rng() % 24) {
                case 0:
                    s += "<B>" + word() + "</B>";
                    break;
                case 1:
                    s += "<I>" + word() + " " + word() + "</I>";
                    break;
                case 2:
                    s += "<A HREF=\"http://www." + word() + ".de/" + word() + ".html\">" + word() +
                         "</A>";
                    break;
                case 3:
                    s += word() + "&amp;" + word();
                    break;
                case 4:
                    s += "&quot;" + word() + "&quot;";
                    break;
                case 5:
                    s += "<FONT SIZE=+1 COLOR=\"#FF0000\">" + word() + "</FONT>";
                    break;
                case 6:
                    s += word() + ",";
                    break;
                case 7:
                    s += "http://www." + word() + ".com/~" + word() + "/index.html";
                    break;
                case 8:
                    s += "<TT>" + word() + "</TT>";
                    break;
                case 9:
                    s += "K&ouml;ln";
                    break;
                default:
                    s += word();
            }
        }
        return s + ".";
    };
    std::string page =
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 3.0//EN\">\n<HTML>\n<HEAD>\n<TITLE>Test "
        "page</TITLE>\n<META NAME=\"keywords\" CONTENT=\"web, browser\">\n</HEAD>\n<BODY "
        "BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\">\n";
    int section = 0;
    // The size is tested between sections, so the page is never cut inside a tag; it ends up
    // longer than minSize by part of a section and the closing tags.
    while (page.size() < minSize) {
        ++section;
        page += "<H1 ALIGN=center>" + sentence(4) + "</H1>\n";
        page += "<!-- section " + std::to_string(section) + " -->\n";
        // Each paragraph gets 20 to 59 items and no end tag, so the next block tag has to close
        // it. The list items below are left open in the same way.
        for (int p = 0; p < 4; ++p) page += "<P>" + sentence(20 + int(rng() % 40)) + "\n";
        page += "<H2>" + sentence(3) + "</H2>\n<UL>\n";
        for (int i = 0; i < 5; ++i) page += "<LI>" + sentence(8) + "\n";
        page += "</UL>\n<TABLE BORDER=1 CELLPADDING=2>\n";
        for (int r = 0; r < 3; ++r) {
            page += "<TR>";
            for (int c = 0; c < 3; ++c) page += "<TD ALIGN=left>" + sentence(3) + "</TD>";
            page += "</TR>\n";
        }
        page += "</TABLE>\n<PRE>\n  int main() {\n\treturn 0;\n  }\n</PRE>\n<HR SIZE=2>\n";
        page += "<IMG SRC=\"pics/" + word() + ".gif\" ALT=\"" + sentence(2) + "\" WIDTH=100>\n";
    }
    return page + "</BODY>\n</HTML>\n";
}

void BM_TokenizePage(benchmark::State& state) {
    const std::string page = MakePage(6 * 1024 * 1024);
    // The capacity is exactly the page's size, so the copy below fills the buffer in one go.
    auto buffer = std::make_shared<CReceiveBuffer>(page.size());
    std::memcpy(buffer->WritableTail(), page.data(), page.size());
    buffer->Publish(page.size());

    FixedWidthFontService fonts;
    BenchHost host;
    CHtmlParser parser(&host);
    parser.SetMeasure(&fonts);
    parser.StoreData(buffer, page.size(), long(page.size()));
    // The first parse fills the pool; the measured ones reuse its elements, as a view does.
    parser.Parse();
    // StoreData is not repeated here: each Parse has to go over the whole stored page again, or
    // the byte rate below would count text that was not read.
    for (auto _ : state) {
        parser.Parse();
        benchmark::DoNotOptimize(host.m_pool.UsedCount());
    }
    // Widened before multiplying: at 6,291,456 bytes or more a page, 342 iterations already exceed
    // a signed 32-bit number.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(page.size()));
    state.counters["elements"] = double(host.m_pool.UsedCount());
    // Counted in millions of bytes, so the 6 MiB asked for show up as about 6.29.
    state.counters["MB"] = double(page.size()) / 1e6;
}

BENCHMARK(BM_TokenizePage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
