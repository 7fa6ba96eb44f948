// The text styles and the style tables: the "Styles" entries and their defaults, the named
// styles, size steps, interning, and the scaling for printing and text size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "base/settings.h"
#include "platform/resource_store.h"
#include "view/font_style.h"
#include "view/style_tables.h"

namespace {

// The six paragraph numbers of a format, in the order of a "Styles" entry.
std::array<int, 6> ParaNumbers(const CParaStyle& p) {
    // Returned as one array, so a single expectation compares six numbers and a failure prints
    // both sets. The order matches the text of an entry, which lets the expected values be read
    // straight off the resource string.
    return {p.m_leftIndent, p.m_rightIndent, p.m_firstIndent,
            p.m_leading,    p.m_spaceAbove,  p.m_spaceBelow};
}

// Gives each test a settings file of its own in a temporary directory. The file does not exist
// after SetUp, so a style read then takes its values from the string table until the test calls
// UseFile or WriteStyleEntry.
class StyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together make the path unique, so tests run in parallel
        // by separate processes never share a settings file.
        m_dir = std::filesystem::temp_directory_path() /
                ("qor_style_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a directory left by an aborted run is removed
        // first. An old file in it would override the defaults the tests expect.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "qornet.INI").string();
        SetProfilePathForTests(m_path);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Replaces the whole file, so entries from an earlier call in the same test are gone. The
    // temporary stream closes at the end of its statement, which puts the text on disk before the
    // path is set again for the lookups that follow.
    void UseFile(const std::string& text) {
        std::ofstream(m_path, std::ios::binary) << text;
        SetProfilePathForTests(m_path);
    }
    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(StyleTest, EveryDefaultEntryIsAResourceAndRoundTrips) {
    // A failure to load the embedded resources is reported here once, instead of as a mismatch for
    // every id in the loop.
    ASSERT_EQ(platform::ResourceStore::EmbeddedError(), "");
    for (int id = kFirstStyleId; id <= kLastStyleId; ++id) {
        SCOPED_TRACE(id);
        // Asserted before the load, so an id without a string ends the test with its number in the
        // trace rather than with a confusing parse result.
        ASSERT_TRUE(platform::ResourceStore::Instance().HasString(static_cast<unsigned>(id)));
        const std::string def = platform::LoadResString(static_cast<unsigned>(id));
        CParaStyle para(id);
        CFontStyle font(id);
        EXPECT_EQ(para.m_id, id);
        EXPECT_EQ(font.GetId(), id);
        EXPECT_EQ(font.GetName(), StyleNameFromId(id));
        // A paragraph style read by id stays nameless, while the font style takes its name from
        // the id. Paragraph lookups by name depend on this difference.
        EXPECT_EQ(para.m_name, "");
        // Parsing and formatting give back the resource text byte for byte.
        EXPECT_EQ(FormatStyleEntry(para, font), def);

        // Written to the settings and read again, the values are the same.
        ASSERT_TRUE(WriteStyleEntry(para, font));
        EXPECT_EQ(GetProfileString(kStylesSection, std::to_string(id)), def);
        // Now the settings hold an entry for this id, so these two are parsed from the written
        // text and no longer from the resource.
        CParaStyle para2(id);
        CFontStyle font2(id);
        EXPECT_EQ(FormatStyleEntry(para2, font2), def);
    }
}

TEST_F(StyleTest, DefaultValuesOfSomeStyles) {
    // The members follow the order of an entry but leave out the font numbers between height and
    // weight and some of the later bytes. The colour has no column because it is -1 for each style
    // listed.
    struct Case {
        int id;
        int left, right, first, leading, above, below, phrase;
        int height, weight, italic, charSet, pitch;
        const char* face;
    } cases[] = {
        {1000, 20, 40, 0, 3, 6, 6, 0, -13, 400, 0, 0, 34, "Arial"},
        {1001, 0, 40, 0, 8, 6, 6, 0, -24, 700, 0, 0, 34, "Arial"},
        {1008, 60, 40, -60, 3, 0, 6, 0, -13, 400, 0, 0, 34, "Arial"},
        {1011, 20, 40, 0, 6, 6, 6, 0, -13, 400, 0, 2, 2, "Wingdings"},
        {1012, 20, 40, 0, 3, 6, 6, 1, -13, 400, 0, 0, 49, "Courier New"},
        {1013, 20, 40, 0, 3, 6, 6, 1, -13, 400, 255, 0, 34, "Arial"},
        {1021, 20, 40, 0, 8, 6, 6, 0, -15, 400, 255, 0, 18, "Times New Roman"},
        {1023, 50, 70, 0, 8, 6, 6, 0, -13, 400, 255, 0, 34, "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CParaStyle p(c.id);
        CFontStyle f(c.id);
        EXPECT_EQ(ParaNumbers(p),
                  (std::array<int, 6>{c.left, c.right, c.first, c.leading, c.above, c.below}));
        EXPECT_EQ(p.m_phrase, c.phrase);
        EXPECT_EQ(f.LogFont().height, c.height);
        EXPECT_EQ(f.GetWeight(), c.weight);
        EXPECT_EQ(f.LogFont().italic, c.italic);
        EXPECT_EQ(f.LogFont().charSet, c.charSet);
        EXPECT_EQ(f.LogFont().pitchAndFamily, c.pitch);
        EXPECT_EQ(f.LogFont().faceName, c.face);
        EXPECT_EQ(f.GetColour(), -1);
    }
}

TEST_F(StyleTest, SettingsEntryOverridesTheDefault) {
    // An entry is one line: six paragraph numbers, the phrase flag, height, width, escapement,
    // orientation, weight, eight bytes, the quoted face name and the colour. Here -30 is the
    // eighth item, and the 1 after "400 0" is the underline flag.
    UseFile(
        "[Styles]\n1001=1 2 3 4 5 6 0 -30 0 0 0 400 0 1 0 0 3 2 1 18 \"Times New Roman\" 255\n");
    CParaStyle p(1001);
    CFontStyle f(1001);
    EXPECT_EQ(p.m_leftIndent, 1);
    EXPECT_EQ(p.m_spaceBelow, 6);
    EXPECT_EQ(f.GetHeight(), -30);
    EXPECT_EQ(f.GetWeight(), 400);
    EXPECT_EQ(f.LogFont().underline, 1);
    EXPECT_EQ(f.LogFont().faceName, "Times New Roman");
    EXPECT_EQ(f.GetColour(), 255);
    // Other styles keep their defaults.
    EXPECT_EQ(CFontStyle(1002).GetHeight(), -21);
}

TEST_F(StyleTest, ABadEntryFallsBackToTheResourceDefault) {
    // Items after the first one that does not parse come from the string-table default of H1
    // (0 40 0 8 6 6 0 -24 0 0 0 700 ...).
    struct Case {
        // "5 6 7 x" keeps the left indent 5 but takes the leading 8 from the default, as parsing
        // stops at x. An unquoted or unclosed face name stops it at the face, with -40 and 300
        // already read. With "none" as the colour, the face Courier is kept and only the colour
        // falls back.
        const char* value;
        int left, leading, height, weight;
        const char* face;
        int colour;
    } cases[] = {
        {"garbage", 0, 8, -24, 700, "Arial", -1},
        {"5 6 7 x", 5, 8, -24, 700, "Arial", -1},
        {"5 6 7 9 1 1 0 -40 0 0 0 300 0 0 0 0 3 2 1 34 Arial -1", 5, 9, -40, 300, "Arial", -1},
        {"5 6 7 9 1 1 0 -40 0 0 0 300 0 0 0 0 3 2 1 34 \"Unclosed -1", 5, 9, -40, 300, "Arial", -1},
        {"5 6 7 9 1 1 0 -40 0 0 0 300 0 0 0 0 3 2 1 34 \"Courier\" none", 5, 9, -40, 300, "Courier",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        UseFile(std::string("[Styles]\n1001=") + c.value + "\n");
        CParaStyle p(1001);
        CFontStyle f(1001);
        EXPECT_EQ(p.m_leftIndent, c.left);
        EXPECT_EQ(p.m_leading, c.leading);
        EXPECT_EQ(f.GetHeight(), c.height);
        EXPECT_EQ(f.GetWeight(), c.weight);
        EXPECT_EQ(f.LogFont().faceName, c.face);
        EXPECT_EQ(f.GetColour(), c.colour);
        // The id comes from the constructor argument and not from the entry, so even "garbage"
        // gives a style that is still 1001.
        EXPECT_EQ(f.GetId(), 1001);
    }
}

TEST_F(StyleTest, EntryLimits) {
    // A face name longer than 31 characters is cut; the colour after it is still read.
    UseFile(
        "[Styles]\n1000=0 0 0 0 0 0 0 -13 0 0 0 400 0 0 0 0 3 2 1 34 "
        "\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij\" 77\n");
    CFontStyle f(1000);
    // The 26 capitals and "abcde" make 31 characters; "fghij" is dropped. The parser must still
    // move past the closing quote, or 77 would not be found as the colour.
    EXPECT_EQ(f.LogFont().faceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
    EXPECT_EQ(f.GetColour(), 77);

    // Numbers beyond 32 bits saturate instead of overflowing.
    UseFile("[Styles]\n1000=99999999999999999999 0 0 0 0 0 0 -13\n");
    EXPECT_EQ(CParaStyle(1000).m_leftIndent, 2147483647);
}

TEST_F(StyleTest, EntriesAreWrittenWholeAndReadBackEqual) {
    // Every field at its extreme, with the longest face name: nothing of the entry may be lost
    // between writing and reading (the colour stands last, behind the face name).
    const int kMin = std::numeric_limits<int>::min();
    const int kMax = std::numeric_limits<int>::max();
    // The longest name that is stored without being cut, so the comparison after reading can ask
    // for equality.
    const std::string longest(kFaceNameMax, 'W');
    struct EntryCase {
        const char* what;
        int para;  // all six paragraph numbers
        // The flag is written as a signed byte, so 127 and 128 test both sides of the sign change:
        // 128 goes out as a negative number and has to come back as 128.
        std::uint8_t phrase;
        int font;           // height, width, escapement, orientation, weight
        std::uint8_t byte;  // the eight bytes of the logical font
        std::string face;
        std::int32_t colour;
        std::int32_t colourRead;  // 0 is written as none
    };
    // The smallest int takes 11 characters and the largest 10, so the rows with kMin and the
    // longest face press hardest on the length of the entry. Text cut anywhere would lose the
    // colour first.
    const std::vector<EntryCase> cases = {
        {"smallest", kMin, 0, kMin, 0, longest, kMin, kMin},
        {"largest", kMax, 255, kMax, 255, longest, kMax, kMax},
        {"mixed", -1, 128, -2147483647, 255, longest, 0x00FFFFFF, 0x00FFFFFF},
        {"colour zero", kMin, 127, kMin, 255, longest, 0, kNoColour},
        {"no colour", 0, 1, 0, 0, "Courier New", kNoColour, kNoColour},
        {"short face", kMax, 255, kMin, 255, "A", kMax, kMax},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        CParaStyle p(1000);
        p.m_leftIndent = p.m_rightIndent = p.m_firstIndent = c.para;
        p.m_leading = p.m_spaceAbove = p.m_spaceBelow = c.para;
        p.m_phrase = c.phrase;
        CFontStyle f(1000);
        // Starts from a fresh description instead of the style's own, and sets every number, every
        // byte and the face, so nothing of the default 1000 can hide a field that got lost.
        FontDesc lf;
        lf.height = lf.width = lf.escapement = lf.orientation = lf.weight = c.font;
        lf.italic = lf.underline = lf.strikeOut = lf.charSet = c.byte;
        lf.outPrecision = lf.clipPrecision = lf.quality = lf.pitchAndFamily = c.byte;
        lf.faceName = c.face;
        f.SetLogFont(lf);
        f.SetColour(c.colour);
        ASSERT_TRUE(WriteStyleEntry(p, f));
        const std::string written = GetProfileString(kStylesSection, "1000");
        // Checks the stored text before it is parsed, so a failure here points to writing and one
        // further down points to reading.
        EXPECT_EQ(written, FormatStyleEntry(p, f));
        // Read back through the settings file, as the next run does.
        SetProfilePathForTests(m_path);
        CParaStyle p2(1000);
        CFontStyle f2(1000);
        EXPECT_EQ(ParaNumbers(p2), ParaNumbers(p));
        EXPECT_EQ(p2.m_phrase, c.phrase);
        // Compares the whole logical font at once. The written entry is added to the message
        // because it shows which item was lost or shifted.
        EXPECT_EQ(f2.LogFont(), lf) << written;
        EXPECT_EQ(f2.GetColour(), c.colourRead) << written;
    }
}

TEST_F(StyleTest, ColourZeroIsWrittenAsNoneAndByte255Survives) {
    CParaStyle p(1000);
    CFontStyle f(1000);
    f.SetColour(0);
    FontDesc lf = f.LogFont();
    lf.italic = 255;
    f.SetLogFont(lf);
    p.m_phrase = 255;
    ASSERT_TRUE(WriteStyleEntry(p, f));
    std::string written = GetProfileString(kStylesSection, "1000");
    // The weight 400 is followed by the italic byte, which is written unsigned as 255. This
    // differs from the phrase flag, where the same value 255 becomes -1.
    EXPECT_NE(written.find(" 400 255 "), std::string::npos) << written;
    EXPECT_NE(written.find(" -1 -13 "), std::string::npos) << written;  // phrase as signed byte
    CFontStyle back(1000);
    CParaStyle pback(1000);
    // Colour 0 does not survive a round trip: it comes back as -1, the value for no colour. Code
    // that needs an explicit 0 cannot rely on the settings to keep it.
    EXPECT_EQ(back.GetColour(), -1);
    EXPECT_EQ(back.LogFont().italic, 255);
    EXPECT_EQ(pback.m_phrase, 255);
}

TEST_F(StyleTest, NamesAndIds) {
    EXPECT_EQ(StyleIdFromName("H1"), 1001);
    // Names are matched with their case, and 0 is the answer for no match. 0 is outside the range
    // of named ids, so it cannot be mistaken for a style.
    EXPECT_EQ(StyleIdFromName("h1"), 0);
    // The part before the dot selects the style, so a class suffix still finds H1.
    EXPECT_EQ(StyleIdFromName("H1.intro"), 1001);
    EXPECT_EQ(StyleIdFromName("NOTE"), 1023);
    EXPECT_EQ(StyleIdFromName(""), 0);
    EXPECT_EQ(StyleNameFromId(1010), "OL");
    EXPECT_EQ(StyleNameFromId(999), "");

    // The values come from EM, but the full name with its suffix is kept. That keeps "EM.quote"
    // distinct by name from plain EM although both carry id 1013.
    CFontStyle em("EM.quote");
    EXPECT_EQ(em.GetId(), 1013);
    EXPECT_EQ(em.GetName(), "EM.quote");
    EXPECT_EQ(em.LogFont().italic, 255);
    CParaStyle pem("EM.quote");
    EXPECT_EQ(pem.m_id, 1013);
    // Built by name, a paragraph style does carry one, unlike one built by id.
    EXPECT_EQ(pem.m_name, "EM.quote");
    EXPECT_EQ(pem.m_phrase, 1);

    // Unknown names and id 0 read the default 1000 and get ad-hoc ids, which never meet the
    // named ones.
    CFontStyle unknown("FOO");
    EXPECT_EQ(unknown.GetName(), "FOO");
    EXPECT_EQ(unknown.GetHeight(), -13);
    CFontStyle zero(0);
    CParaStyle pzero(0);
    EXPECT_EQ(pzero.m_leftIndent, 20);
    for (int id : {unknown.GetId(), zero.GetId(), pzero.m_id})
        EXPECT_TRUE(id < kFirstStyleId || id > kLastStyleId) << id;
    // Two ad-hoc styles must differ from each other too, or a lookup by id could return the wrong
    // one.
    EXPECT_NE(unknown.GetId(), zero.GetId());

    // A copy gets a new ad-hoc id and no font, but keeps name and values.
    CFontStyle h1(1001);
    // The font is made before copying, so the checks below can tell that the copy does not share
    // it. Two styles holding one font would both try to release it.
    h1.CreateFont();
    CFontStyle copy(h1);
    EXPECT_NE(copy.GetId(), 1001);
    EXPECT_EQ(copy.GetName(), "H1");
    EXPECT_EQ(copy.LogFont(), h1.LogFont());
    EXPECT_TRUE(h1.HasFont());
    EXPECT_FALSE(copy.HasFont());
}

TEST_F(StyleTest, SizeSteps) {
    struct {
        int step;
        int height;
    } cases[] = {{1, -6},  {2, -8},  {3, -10}, {4, -13}, {5, -15}, {6, -18},
                 {7, -22}, {8, -26}, {0, -13}, {9, -13}, {-3, -13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // A fresh style for each case, because a step works on the current height and would build
        // on the one before. From -13, step 8 doubles to -26, step 4 keeps the height, and steps
        // outside 1 to 8 change nothing.
        CFontStyle f;
        f.SetSizeStep(c.step);
        EXPECT_EQ(f.GetHeight(), c.height);
    }
}

TEST_F(StyleTest, RepeatedSizeStepsStayInTheFontRange) {
    // Steps compound when tags nest; the height stops at the font range instead of running
    // past an int, and a small font never shrinks to 0 (which would mean the default size).
    struct {
        int start;
        int step;
        int times;
        int height;
    } cases[] = {
        {-13, 8, 200, -kMaxFontHeight},
        {13, 8, 200, kMaxFontHeight},
        {-13, 6, 60, -kMaxFontHeight},
        {-13, 1, 200, -1},
        {13, 3, 200, 1},
        {0, 8, 10, 0},
        {-kMaxFontHeight, 5, 1, -kMaxFontHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " step " << c.step << " x" << c.times);
        CFontStyle f;
        f.SetHeight(c.start);
        for (int i = 0; i < c.times; ++i) f.SetSizeStep(c.step);
        EXPECT_EQ(f.GetHeight(), c.height);
    }
}

TEST_F(StyleTest, ChangesDropTheFont) {
    // Declared before the style that holds a pointer to it, so it is destroyed after the style.
    FixedWidthFontService fonts;
    CFontStyle f;
    f.SetMeasure(&fonts);
    f.CreateFont();
    ASSERT_TRUE(f.HasFont());
    // The metrics give a positive height for the style's -13.
    EXPECT_EQ(f.GetTextMetrics().height, 13);
    f.SetWeight(700);
    EXPECT_FALSE(f.HasFont());
    f.CreateFont();
    f.SetFaceName("Courier New");
    EXPECT_FALSE(f.HasFont());
    // Setting a face name also clears the pitch and family, which described the previous face.
    // Code that needs both has to set the face first.
    EXPECT_EQ(f.LogFont().pitchAndFamily, 0);
    // Transform flags are no font change.
    f.CreateFont();
    f.SetSmallCaps(1);
    f.SetUpperCase(1);
    // The two flags are independent: clearing small caps leaves upper case set, as the last two
    // checks show.
    f.SetSmallCaps(0);
    EXPECT_TRUE(f.HasFont());
    EXPECT_FALSE(f.IsSmallCaps());
    EXPECT_TRUE(f.IsUpperCase());
}

TEST_F(StyleTest, LoadedTablesHoldTheNamedStylesWithOlBeforeUl) {
    CParaStyleTable paras(true);
    CFontStyleTable fonts(true);
    ASSERT_EQ(paras.GetCount(), kStyleCount);
    ASSERT_EQ(fonts.GetCount(), kStyleCount);
    EXPECT_EQ(fonts.GetAt(0)->GetName(), "STANDARD");
    // OL has id 1010 but stands at position 9, and UL with id 1009 at position 10. A position must
    // therefore not be worked out as id minus 1000.
    EXPECT_EQ(fonts.GetAt(9)->GetName(), "OL");
    EXPECT_EQ(fonts.GetAt(10)->GetName(), "UL");
    EXPECT_EQ(paras.FindById(1009)->m_firstIndent, -20);  // UL
    EXPECT_EQ(paras.FindById(1010)->m_firstIndent, -30);  // OL
    EXPECT_EQ(fonts.FindById(1009)->GetName(), "UL");
    // An unknown id falls back to the first record, but an unknown name gives null. Callers that
    // look up by name need a null check; those that use an id need one only for an empty table.
    EXPECT_EQ(fonts.FindById(4711), fonts.GetAt(0));
    EXPECT_EQ(fonts.FindByName("NOPE"), nullptr);
    EXPECT_EQ(fonts.FindByName("H3"), fonts.FindById(1003));
    EXPECT_EQ(paras.FindByName("H1"), nullptr);  // paragraph styles read by id carry no name

    // With no records there is nothing to fall back to, so both lookups give null. CreateById
    // still works, as it builds the style from its entry and does not need the table to hold it.
    CParaStyleTable empty(false);
    EXPECT_EQ(empty.FindById(1000), nullptr);
    EXPECT_EQ(empty.Intern(nullptr, false), nullptr);
    EXPECT_EQ(empty.CreateById(1001)->m_leading, 8);
}

TEST_F(StyleTest, InternSharesEqualFormats) {
    CFontStyleTable fonts(true);
    CFontStyle* h1 = fonts.FindById(1001);

    // An unchanged copy interns to the stored record; the copy is freed.
    CFontStyle* copy = fonts.CreateById(1001).release();
    EXPECT_EQ(fonts.Intern(copy, true), h1);
    EXPECT_FALSE(platform::TagCheck(copy));
    EXPECT_EQ(fonts.GetCount(), kStyleCount);

    // A changed copy is new, and a second equal change finds the first.
    auto bold = fonts.CreateById(1000);
    bold->SetWeight(700);
    CFontStyle* first = fonts.Intern(std::move(bold));
    EXPECT_EQ(fonts.GetCount(), kStyleCount + 1);
    auto bold2 = fonts.CreateById(1000);
    bold2->SetWeight(700);
    // Equality goes by the values, so this finds the record stored from the first bold copy and
    // the count need not grow.
    EXPECT_EQ(fonts.Intern(bold2.get(), false), first);
    EXPECT_TRUE(platform::TagCheck(bold2.get()));  // not owned: left alone
    // Only the colour now differs from the stored bold record, which shows that the colour takes
    // part in the comparison.
    bold2->SetColour(255);
    CFontStyle* red = fonts.Intern(bold2.get(), false);
    EXPECT_NE(red, bold2.get());  // a copy was stored
    EXPECT_EQ(red->GetColour(), 255);
    // The record equals itself. Freeing it as a duplicate here would leave the table with a
    // dangling pointer, so identity has to be recognised even when ownership is passed.
    EXPECT_EQ(fonts.Intern(red, true), red);  // a stored record stays
    EXPECT_EQ(fonts.Intern(nullptr, true), fonts.GetAt(0));

    // Paragraph formats: the phrase flag and the id do not count.
    CParaStyleTable paras(true);
    auto p = paras.CreateById(1023);
    p->m_phrase = 1;
    EXPECT_EQ(paras.Intern(std::move(p)), paras.FindById(1023));
    // TT and STANDARD differ only in the phrase flag: TT's copy finds STANDARD, the first.
    EXPECT_EQ(paras.Intern(paras.CreateById(1012)), paras.FindById(1000));
    auto q = paras.CreateById(1012);
    q->m_leftIndent = 99;
    CParaStyle* stored = paras.Intern(std::move(q));
    EXPECT_EQ(stored->m_leftIndent, 99);
    EXPECT_NE(stored, paras.FindById(1012));
}

TEST_F(StyleTest, CopyApplyAndSetForAll) {
    CParaStyleTable paras(true);
    CFontStyleTable fonts(true);
    CParaStyle target;
    EXPECT_EQ(paras.CopyById(1008, &target), 1);
    // Copying takes the id along, so the target becomes 1008 and not an ad-hoc style with its
    // values.
    EXPECT_EQ(target.m_id, 1008);
    EXPECT_EQ(target.m_firstIndent, -60);
    EXPECT_EQ(paras.CopyByName("NOPE", &target), 0);

    CFontStyle t;
    // Colour and font are set first so that applying H1 has something to replace: the colour goes
    // back to -1, and the font is dropped because it no longer fits the new values.
    t.SetColour(123);
    t.CreateFont();
    EXPECT_EQ(fonts.ApplyById(1001, &t), 1);
    EXPECT_EQ(t.LogFont(), fonts.FindById(1001)->LogFont());
    EXPECT_EQ(t.GetColour(), -1);
    EXPECT_FALSE(t.HasFont());
    EXPECT_EQ(fonts.ApplyByName("NOPE", &t), 0);
    EXPECT_EQ(fonts.ApplyByName("TT", &t), 1);
    EXPECT_EQ(t.LogFont().faceName, "Courier New");

    // Selector 5 is the leading. The following call with selector 6 must leave that at 42, which
    // the loop confirms for each record.
    paras.SetForAll(5, 42);
    paras.SetForAll(6, 1);  // unknown selector: nothing
    for (int i = 0; i < paras.GetCount(); ++i) EXPECT_EQ(paras.GetAt(i)->m_leading, 42);
    fonts.ForEach(&CFontStyle::SetItalic, 1);
    fonts.ForEachNode(&CFontStyle::SetFaceName, std::string("Courier"));
    for (int i = 0; i < fonts.GetCount(); ++i) {
        EXPECT_EQ(fonts.GetAt(i)->LogFont().italic, 1);
        EXPECT_EQ(fonts.GetAt(i)->LogFont().faceName, "Courier");
    }
}

TEST_F(StyleTest, ZoomRescalesHeightsAndMeasuresAgain) {
    FixedWidthFontService measure;
    CFontStyleTable fonts(true);
    // Each result is rounded and the next step starts from it: 13 * 1.2 = 15.6 gives 16, 16 * 1.2
    // = 19.2 gives 19, and 19 * 5 / 6 = 15.83 gives 16. For 1015, 15 goes to 18, then 22 (21.6),
    // then back to 18 (18.33).
    struct {
        int id;
        int h0, up1, up2, down;
    } cases[] = {
        {1000, -13, -16, -19, -16}, {1001, -24, -29, -35, -29}, {1015, -15, -18, -22, -18}};
    auto heightOf = [&](int id) { return fonts.FindById(id)->GetHeight(); };
    for (const auto& c : cases) EXPECT_EQ(heightOf(c.id), c.h0);
    fonts.Rescale(&measure, 6, 5, 6, 5);
    for (const auto& c : cases) EXPECT_EQ(heightOf(c.id), c.up1);
    fonts.Rescale(&measure, 6, 5, 6, 5);
    for (const auto& c : cases) EXPECT_EQ(heightOf(c.id), c.up2);
    fonts.Rescale(&measure, 5, 6, 5, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CFontStyle* f = fonts.FindById(c.id);
        EXPECT_EQ(f->GetHeight(), c.down);
        // Rescaling also stores the measuring service and makes the fonts anew, so the metrics are
        // valid straight away without a call to CreateFont.
        EXPECT_EQ(f->GetMeasure(), &measure);
        ASSERT_TRUE(f->HasFont());
        EXPECT_EQ(f->GetTextMetrics().height, -c.down);
    }
    // One step down from the default: -13 becomes -11.
    CFontStyleTable fresh(true);
    fresh.Rescale(&measure, 5, 6, 5, 6);
    EXPECT_EQ(fresh.FindById(1000)->GetHeight(), -11);
}

TEST_F(StyleTest, PrinterScaleAndBack) {
    // Two services, so that GetMeasure can show which one the last rescale left in the styles.
    FixedWidthFontService screen, printer;
    CParaStyleTable paras(true);
    CFontStyleTable fonts(true);
    fonts.SetMeasure(&screen);
    EXPECT_FALSE(fonts.GetAt(0)->HasFont());  // SetMeasure makes no fonts
    // 600 by 300 dpi printer, 96 dpi screen.
    paras.Scale(600, 96, 300, 96);
    fonts.Rescale(&printer, 600, 96, 300, 96);
    CParaStyle* dl = paras.FindById(1008);
    EXPECT_EQ(dl->m_leftIndent, 375);
    EXPECT_EQ(dl->m_firstIndent, -375);
    EXPECT_EQ(dl->m_leading, 9);                        // 3 * 3.125 = 9.375
    EXPECT_EQ(dl->m_spaceBelow, 19);                    // 18.75
    EXPECT_EQ(fonts.FindById(1000)->GetHeight(), -41);  // -40.625
    EXPECT_EQ(fonts.FindById(1000)->GetMeasure(), &printer);
    EXPECT_EQ(fonts.FindById(1000)->GetTextMetrics().height, 41);

    // The inverse ratios restore the screen values exactly here. Rounding on the larger scale is
    // off by at most 0.5, which shrinks to 0.16 on the way back. The pointer dl stays usable
    // because the records are changed in place.
    paras.Scale(96, 600, 96, 300);
    fonts.Rescale(&screen, 96, 600, 96, 300);
    EXPECT_EQ(dl->m_leftIndent, 60);
    EXPECT_EQ(dl->m_firstIndent, -60);
    EXPECT_EQ(dl->m_leading, 3);                        // 9 * 0.32 = 2.88
    EXPECT_EQ(dl->m_spaceBelow, 6);                     // 6.08
    EXPECT_EQ(fonts.FindById(1000)->GetHeight(), -13);  // -13.12
    EXPECT_EQ(fonts.FindById(1000)->GetMeasure(), &screen);
}

}  // namespace
