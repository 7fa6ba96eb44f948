// Tests of the resource store: the text format, bundles that replace the store, and the
// compiled-in resources.
#include "platform/resource_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::literals;
using platform::BinaryKind;
using platform::ControlKind;
using platform::MenuItem;
using platform::ResourceStore;

namespace {

// Holds each block kind except VERSION and RESOURCE. EveryBlockKind checks its entries by position
// and count, so a line added here shifts the indexes there.
const char kAllKinds[] = R"(# every kind of block
STRINGTABLE
    1 "Erneut öffnen"
    2 "a \"q\" \\ b\nc\td\re"   # trailing comment
    3 ""
    4 "Gro# kein Kommentar"
END

MENU 2
    POPUP "&Datei"
        MENUITEM "&Neu\tStrg+N" 57600
        MENUITEM SEPARATOR
        POPUP "&Zuletzt"
            MENUITEM "Eins" 100 GRAYED
        END
        MENUITEM "&Bilder laden" 32772 CHECKED INACTIVE
    END
    MENUITEM "&Hilfe" 57664
END

ACCELERATORS 2
    "n" 57600 VIRTKEY CONTROL
    VK_F5 32790
    VK_F12 1 SHIFT ALT
    VK_DELETE 2 VIRTKEY
    "+" 3
    "ä" 4 ASCII
    VK_NUMPAD7 5
END

DIALOG 204 -2 0 186 66
    CAPTION "Url öffnen"
    FONT 8 "MS Sans Serif"
    STYLE DS_MODALFRAME WS_POPUP WS_CAPTION
    EXSTYLE WS_EX_TOOLWINDOW
    GROUPBOX "Url eingeben" -1 7 7 172 32
    EDITTEXT 225 14 19 158 13 ES_AUTOHSCROLL WS_TABSTOP
    DEFPUSHBUTTON "O&K" 1 40 45 50 14
    ICON "2" -1 5 5 0 0
    CONTROL "x" 300 "msctls_progress32" 7 60 50 8 WS_BORDER
END

BITMAP 226 "bitmaps/splash.bmp"
ICON 2 "icons/q.ico"
CURSOR 2 "c.cur"
)";

// Stands in for reading files next to a bundle. An empty optional tells the parser that the name
// was not found.
std::optional<std::string> FakeFiles(const std::string& name) {
    // The length is given because the bytes include a NUL, which would end a plain literal after
    // "BM".
    if (name == "bitmaps/splash.bmp") return std::string("BM\0\x01", 4);
    if (name == "icons/q.ico") return std::string("ICO");
    if (name == "c.cur") return std::string("CUR");
    return std::nullopt;
}

TEST(ResourceStoreParse, EveryBlockKind) {
    ResourceStore store;
    std::string error;
    ASSERT_TRUE(store.Parse(kAllKinds, FakeFiles, &error)) << error;

    // The UTF-8 input is stored with one byte per character, here 0xF6. The literal is split
    // because a hex escape would otherwise swallow the two f's that follow.
    EXPECT_EQ(store.GetString(1),
              "Erneut \xF6"
              "ffnen");
    EXPECT_EQ(store.GetString(2), "a \"q\" \\ b\nc\td\re");
    // GetString gives an empty string for both 3 and 5; HasString alone tells the stored empty
    // string from the missing one.
    EXPECT_TRUE(store.HasString(3));
    EXPECT_EQ(store.GetString(3), "");
    EXPECT_EQ(store.GetString(4), "Gro# kein Kommentar");
    EXPECT_FALSE(store.HasString(5));
    EXPECT_EQ(store.GetString(5), "");

    auto menu = store.GetMenu(2);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 2u);
    const MenuItem& file = menu->items[0];
    EXPECT_EQ(file.kind, MenuItem::Kind::Popup);
    EXPECT_EQ(file.text, "&Datei");
    // The four are a command, a separator, the nested popup and another command. The sizes are
    // asserted before indexing so that a short list ends the test instead of being read past its
    // end.
    ASSERT_EQ(file.items.size(), 4u);
    EXPECT_EQ(file.items[0].text, "&Neu\tStrg+N");
    EXPECT_EQ(file.items[0].id, 57600u);
    EXPECT_EQ(file.items[1].kind, MenuItem::Kind::Separator);
    ASSERT_EQ(file.items[2].kind, MenuItem::Kind::Popup);
    ASSERT_EQ(file.items[2].items.size(), 1u);
    EXPECT_TRUE(file.items[2].items[0].grayed);
    EXPECT_EQ(file.items[2].items[0].id, 100u);
    EXPECT_TRUE(file.items[3].checked);
    EXPECT_TRUE(file.items[3].inactive);
    // INACTIVE and GRAYED are separate flags: the first does not set the second.
    EXPECT_FALSE(file.items[3].grayed);
    EXPECT_EQ(menu->items[1].kind, MenuItem::Kind::Command);
    EXPECT_EQ(menu->items[1].id, 57664u);

    auto acc = store.GetAccelerators(2);
    ASSERT_TRUE(acc);
    ASSERT_EQ(acc->entries.size(), 7u);
    struct Expect {
        unsigned key;
        bool virtKey, control, shift, alt;
        unsigned command;
    };
    // A VK_ name makes a virtual key even without the word VIRTKEY, as VK_F5 shows: 0x70 for F1
    // plus 4 is 0x74. A quoted character needs the word, so "+" keeps its own code, and the two
    // UTF-8 bytes of the umlaut become 0xE4.
    const Expect expected[] = {
        {'N', true, true, false, false, 57600},  // letters of virtual keys are capitals
        {0x74, true, false, false, false, 32790}, {0x7B, true, false, true, true, 1},
        {0x2E, true, false, false, false, 2},     {'+', false, false, false, false, 3},
        {0xE4, false, false, false, false, 4},    {0x67, true, false, false, false, 5},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = acc->entries[i];
        EXPECT_EQ(e.key, expected[i].key) << i;
        EXPECT_EQ(e.virtKey, expected[i].virtKey) << i;
        EXPECT_EQ(e.control, expected[i].control) << i;
        EXPECT_EQ(e.shift, expected[i].shift) << i;
        EXPECT_EQ(e.alt, expected[i].alt) << i;
        EXPECT_EQ(e.command, expected[i].command) << i;
    }

    auto dlg = store.GetDialog(204);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->x, -2);
    EXPECT_EQ(dlg->w, 186);
    EXPECT_EQ(dlg->h, 66);
    EXPECT_EQ(dlg->caption,
              "Url \xF6"
              "ffnen");
    EXPECT_EQ(dlg->fontSize, 8);
    EXPECT_EQ(dlg->fontFace, "MS Sans Serif");
    // Styles are kept as names in the order written, not combined into a number.
    EXPECT_EQ(dlg->styles, (std::vector<std::string>{"DS_MODALFRAME", "WS_POPUP", "WS_CAPTION"}));
    EXPECT_EQ(dlg->exStyles, (std::vector<std::string>{"WS_EX_TOOLWINDOW"}));
    ASSERT_EQ(dlg->controls.size(), 5u);
    EXPECT_EQ(dlg->controls[0].kind, ControlKind::GroupBox);
    // The -1 in the text is stored as this constant.
    EXPECT_EQ(dlg->controls[0].id, platform::kStaticControlId);
    EXPECT_EQ(dlg->controls[1].kind, ControlKind::EditText);
    // EDITTEXT has no text field, so its numbers start at once: 225 is the id, then 14 19 158 13
    // are x, y, w and h.
    EXPECT_EQ(dlg->controls[1].text, "");
    EXPECT_EQ(dlg->controls[1].id, 225u);
    EXPECT_EQ(dlg->controls[1].x, 14);
    EXPECT_EQ(dlg->controls[1].h, 13);
    EXPECT_EQ(dlg->controls[1].styles, (std::vector<std::string>{"ES_AUTOHSCROLL", "WS_TABSTOP"}));
    EXPECT_EQ(dlg->controls[2].kind, ControlKind::DefPushButton);
    EXPECT_EQ(dlg->controls[2].text, "O&K");
    EXPECT_EQ(dlg->controls[3].kind, ControlKind::Icon);
    // For an ICON the text names the icon to show, and it stays a string even when it looks like a
    // number.
    EXPECT_EQ(dlg->controls[3].text, "2");
    EXPECT_EQ(dlg->controls[4].kind, ControlKind::Control);
    // CONTROL alone carries a class name, between the id and the rectangle, so w is the 50 in "7
    // 60 50 8".
    EXPECT_EQ(dlg->controls[4].className, "msctls_progress32");
    EXPECT_EQ(dlg->controls[4].w, 50);

    auto bmp = store.GetBinary(BinaryKind::Bitmap, 226);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bytes, std::string("BM\0\x01", 4));
    EXPECT_EQ(bmp->file, "bitmaps/splash.bmp");
    ASSERT_TRUE(store.GetBinary(BinaryKind::Icon, 2));
    EXPECT_EQ(store.GetBinary(BinaryKind::Icon, 2)->bytes, "ICO");
    EXPECT_EQ(store.GetBinary(BinaryKind::Cursor, 2)->bytes, "CUR");
    // Each kind has its own set of ids: icon 2 and cursor 2 exist while bitmap 2 does not.
    EXPECT_FALSE(store.GetBinary(BinaryKind::Bitmap, 2));
    EXPECT_FALSE(store.GetMenu(3));
    EXPECT_FALSE(store.GetDialog(2));
    EXPECT_FALSE(store.GetAccelerators(204));
    EXPECT_FALSE(store.HasVersion());
}

// A failed parse must apply nothing, not even the valid lines ahead of the error, and its message
// must start with the line where the problem was noticed.
TEST(ResourceStoreParse, ErrorsNameTheirLineAndLeaveTheStoreUnchanged) {
    struct Case {
        std::string_view text;
        int line;
        const char* fragment;
    };
    const Case cases[] = {
        {"STRINGTABLE\n1 \"a\"\n2 \"unterminated\nEND\n"sv, 3, "unterminated"},
        {"STRINGTABLE\n1 \"bad \\q escape\"\nEND\n"sv, 2, "escape"},
        {"# c\n\nBOGUS 1\n"sv, 3, "unknown statement"},
        {"STRINGTABLE\n70000 \"x\"\nEND\n"sv, 2, "range"},
        {"STRINGTABLE\n7 \"x\"\n7 \"y\"\nEND\n"sv, 3, "duplicate"},
        {"STRINGTABLE\n1 \"x\"\n"sv, 2, "line 1"},  // missing END names where the block began
        {"MENU 2\nMENUITEM \"a\"\nEND\n"sv, 2, "MENUITEM"},
        {"MENU 2\nPOPUP \"a\"\nEND\n"sv, 3, "END"},
        {"ACCELERATORS 2\nVK_NOPE 5\nEND\n"sv, 2, "key"},
        {"ACCELERATORS 2\n\"ab\" 5\nEND\n"sv, 2, "one character"},
        {"ACCELERATORS 2\nVK_F25 5\nEND\n"sv, 2, "key"},
        {"DIALOG 1 0 0 10\nEND\n"sv, 1, "fields"},
        {"DIALOG 1 0 0 10 10\nPUSHBUTTON \"a\" 1 0 0 10\nEND\n"sv, 2, "x y w h"},
        {"DIALOG 1 0 0 10 10\nCONTROL \"a\" 1 0 0 10 10\nEND\n"sv, 2, "class"},
        {"DIALOG 1 0 0 10 10\nBUTTONX 1 0 0 10 10\nEND\n"sv, 2, "unknown dialog"},
        {"BITMAP 1 \"missing.bmp\"\n"sv, 1, "not found"},
        {"BITMAP 1 \"../x.bmp\"\n"sv, 1, "leaves"},
        {"BITMAP 1 \"/etc/passwd\"\n"sv, 1, "leaves"},
        {"VERSION 1 2 3\n"sv, 1, "fields"},
        {"VERSION 1 0 0 0\nVERSION 1 0 0 0\n"sv, 2, "VERSION"},
        {"STRINGTABLE\n1 \"a\0b\"\nEND\n"sv, 2, "NUL"},
        {"RESOURCE \"T\" \"N\"\n"sv, 1, "fields"},
        {"RESOURCE T \"N\" \"c.cur\"\n"sv, 1, "quoted"},
        {"RESOURCE \"\" \"N\" \"c.cur\"\n"sv, 1, "type and a name"},
        {"RESOURCE \"T\" \"N\" \"../c.cur\"\n"sv, 1, "leaves"},
        {"RESOURCE \"T\" \"N\" \"c.cur\"\nRESOURCE \"T\" \"N\" \"c.cur\"\n"sv, 2, "duplicate"},
    };
    for (const Case& c : cases) {
        ResourceStore store;
        // String 9 is there before each case, so its survival shows that the old contents were
        // kept.
        ASSERT_TRUE(store.Parse("STRINGTABLE\n9 \"keep\"\nEND\n", nullptr));
        std::string error;
        EXPECT_FALSE(store.Parse(c.text, FakeFiles, &error)) << c.text;
        const std::string prefix = "line " + std::to_string(c.line) + ":";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(store.GetString(9), "keep");
        EXPECT_FALSE(store.HasString(1));
        EXPECT_FALSE(store.HasVersion());
    }
}

TEST(ResourceStoreParse, CustomItemsAreFoundByTypeAndNameAndOverlaidLikeTheOthers) {
    ResourceStore store;
    ASSERT_TRUE(
        store.Parse("RESOURCE \"QornetFade\" \"Files\" \"c.cur\"\n"
                    "RESOURCE \"QornetFade\" \"Other\" \"icons/q.ico\"\n"
                    "STRINGTABLE\n1 \"eins\"\n2 \"zwei\"\nEND\n",
                    FakeFiles));
    const auto item = store.GetCustom("QornetFade", "Files");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->bytes, "CUR");
    EXPECT_EQ(item->kind, BinaryKind::Custom);
    // Type and name are compared with case, and swapping the two finds nothing.
    EXPECT_EQ(store.GetCustom("QornetFade", "files"), nullptr);
    EXPECT_EQ(store.GetCustom("Files", "QornetFade"), nullptr);

    ResourceStore bundle;
    ASSERT_TRUE(
        bundle.Parse("RESOURCE \"QornetFade\" \"Files\" \"icons/q.ico\"\n"
                     "STRINGTABLE\n2 \"two\"\nEND\nVERSION 1 0 0 9\n",
                     FakeFiles));
    // Taken before the overlay, to show that replacing an entry does not change the one a reader
    // already has.
    const auto before = store.GetCustom("QornetFade", "Files");
    // An overlay replaces entries with the same key and keeps the rest: string 2 becomes "two"
    // while string 1 stays. ReplaceWith, by contrast, drops whatever the bundle lacks.
    store.OverlayWith(bundle);
    EXPECT_EQ(store.GetCustom("QornetFade", "Files")->bytes, "ICO");
    EXPECT_EQ(store.GetCustom("QornetFade", "Other")->bytes, "ICO");
    EXPECT_EQ(before->bytes, "CUR") << "a reader keeps what it holds";
    EXPECT_EQ(store.GetString(1), "eins");
    EXPECT_EQ(store.GetString(2), "two");
    // The four version fields take 16 bits each, the first one highest, so 1 0 0 9 ends in 0009.
    // The overlay takes the version over from the bundle.
    EXPECT_EQ(store.Version(), 0x0001000000000009ull);
}

TEST(ResourceStoreParse, MenusNestOnlyToABoundedDepth) {
    std::string deep = "MENU 1\n";
    // No END follows, yet the depth error has to come first, before the end of the text is
    // reached.
    for (int i = 0; i < 1000; ++i) deep += "POPUP \"p\"\n";
    ResourceStore store;
    std::string error;
    EXPECT_FALSE(store.Parse(deep, nullptr, &error));
    EXPECT_NE(error.find("deeply"), std::string::npos) << error;

    std::string ok = "MENU 1\n";
    // The menu itself counts as one level, so one popup fewer than the limit is opened, while the
    // number of ENDs equals the limit. With a limit of 4 that would be 3 popups and 4 ENDs.
    for (int i = 1; i < platform::kMaxMenuDepth; ++i) ok += "POPUP \"p\"\n";
    ok += "MENUITEM \"leaf\" 7\n";
    for (int i = 0; i < platform::kMaxMenuDepth; ++i) ok += "END\n";
    ASSERT_TRUE(store.Parse(ok, nullptr, &error)) << error;
    const MenuItem* item = &store.GetMenu(1)->items[0];
    // items[0] of the menu is already the outermost popup, so two steps fewer than the limit lead
    // to the innermost one, which holds the leaf.
    for (int i = 2; i < platform::kMaxMenuDepth; ++i) item = &item->items[0];
    EXPECT_EQ(item->items[0].id, 7u);
}

TEST(ResourceStoreParse, ReferencedFilesAreBoundedInTotal) {
    // Every name gives a file just below the limit of one file; together they exceed the total.
    const std::string big(platform::kMaxResourceFileBytes, 'x');
    // The same bytes come back for any name. All the lines refer to "b", so the total counts each
    // reference, not each distinct file.
    auto fetch = [&](const std::string&) -> std::optional<std::string> { return big; };
    std::string text;
    // The first count that exceeds the total: with a total of 10 and files of 4, n is 3, as two
    // files make 8 and three make 12. Each reference is one line, so the error falls on line n.
    const std::size_t n = platform::kMaxResourceBinaryTotal / big.size() + 1;
    for (std::size_t i = 0; i < n; ++i) text += "BITMAP " + std::to_string(i) + " \"b\"\n";
    ResourceStore store;
    std::string error;
    EXPECT_FALSE(store.Parse(text, fetch, &error));
    EXPECT_NE(error.find("line " + std::to_string(n) + ": "), std::string::npos) << error;
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(ResourceStoreParse, SafeNames) {
    // Two dots are refused just as a whole path component, so "a..b/c" passes.
    for (const char* good : {"a.bmp", "bitmaps/a.bmp", "a..b/c", "./a"}) {
        EXPECT_TRUE(platform::IsSafeResourceName(good)) << good;
    }
    // "a/../b" is refused although it would stay inside: the name is judged by its parts, not by
    // where it leads. Backslashes are refused as well.
    for (const char* bad : {"", "/a", "..", "../a", "a/../b", "a/..", "a\\b"}) {
        EXPECT_FALSE(platform::IsSafeResourceName(bad)) << bad;
    }
}

class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "qor-res-XXXXXX").string();
        // The path stays empty on failure, which the tests assert against before they write
        // anything.
        if (mkdtemp(templ.data())) m_path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports failure without throwing, as a destructor must not let an
        // exception out.
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    // Creates the parent directories first. The path must be relative, since joining an absolute
    // one would discard the temporary directory.
    void Write(const fs::path& rel, const std::string& bytes) const {
        fs::create_directories((m_path / rel).parent_path());
        std::ofstream(m_path / rel, std::ios::binary) << bytes;
    }

private:
    fs::path m_path;
};

TEST(ResourceStoreBundle, ReplacesTheStoreWithItsResourcesAndVersion) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    dir.Write("lang/bitmaps/s.bmp", "BMPDATA");
    // The bitmap's name is taken relative to the bundle's own directory, so it leads to
    // lang/bitmaps/s.bmp and not to the working directory.
    dir.Write("lang/lang.qrb",
              "VERSION 1 2 3 4\nSTRINGTABLE\n61210 \"Loading template\"\nEND\n"
              "BITMAP 226 \"bitmaps/s.bmp\"\n");

    ResourceStore store;
    ASSERT_TRUE(store.Parse("STRINGTABLE\n61210 \"alt\"\n1 \"nur alt\"\nEND\n", nullptr));
    ResourceStore bundle;
    std::string error;
    ASSERT_TRUE(bundle.LoadBundle((dir.Path() / "lang/lang.qrb").string(), &error)) << error;
    // 1 2 3 4 packs into 0001 0002 0003 0004, 16 bits a field.
    EXPECT_EQ(bundle.Version(), 0x0001000200030004ull);

    auto oldString = store.GetString(61210);
    store.ReplaceWith(bundle);
    EXPECT_EQ(oldString, "alt");
    EXPECT_EQ(store.GetString(61210), "Loading template");
    EXPECT_FALSE(store.HasString(1));  // a bundle replaces, it does not add
    EXPECT_TRUE(store.HasVersion());
    EXPECT_EQ(store.Version(), 0x0001000200030004ull);
    auto bmp = store.GetBinary(BinaryKind::Bitmap, 226);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bytes, "BMPDATA");

    // A resource taken before the store changes stays valid.
    store.UseEmbedded();
    EXPECT_EQ(bmp->bytes, "BMPDATA");
    EXPECT_EQ(store.GetString(61210), "Laden der Dokumentvorlage");
}

TEST(ResourceStoreBundle, RefusesFilesOutsideItsDirectory) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // The file lies one level above b, the bundles' directory. It exists, so a refusal cannot be
    // put down to a missing file.
    dir.Write("secret.bin", "SECRET");
    dir.Write("b/inner/ok.bmp", "OK");
    std::error_code ec;
    // b/up leads back to the parent directory. The name "up/secret.bin" has no dots to object to,
    // so the link has to be resolved to notice that it leaves b.
    fs::create_directory_symlink(dir.Path(), dir.Path() / "b/up", ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string good = "VERSION 1 0 0 0\nBITMAP 1 \"inner/ok.bmp\"\n";
    dir.Write("b/good.qrb", good);
    struct Case {
        const char* name;
        const char* reference;
    };
    const Case cases[] = {
        {"dotdot.qrb", "../secret.bin"},
        {"absolute.qrb", "/etc/hostname"},
        {"inner.qrb", "inner/../../secret.bin"},
        {"link.qrb", "up/secret.bin"},  // a symbolic link out of the directory
    };
    for (const Case& c : cases) {
        dir.Write(fs::path("b") / c.name,
                  std::string("VERSION 1 0 0 0\nSTRINGTABLE\n1 \"x\"\nEND\nBITMAP 1 \"") +
                      c.reference + "\"\n");
        ResourceStore store;
        // A good bundle is loaded first, so that the failed load has something to leave untouched.
        ASSERT_TRUE(store.LoadBundle((dir.Path() / "b/good.qrb").string()));
        std::string error;
        EXPECT_FALSE(store.LoadBundle((dir.Path() / "b" / c.name).string(), &error)) << c.name;
        EXPECT_NE(error.find("line 5"), std::string::npos) << error;
        EXPECT_EQ(store.GetBinary(BinaryKind::Bitmap, 1)->bytes, "OK") << c.name;
        EXPECT_FALSE(store.HasString(1));
    }
}

TEST(ResourceStoreBundle, NeedsAReadableFileWithAVersion) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    dir.Write("nover.qrb", "STRINGTABLE\n1 \"x\"\nEND\n");
    ResourceStore store;
    std::string error;
    // Parse accepts text without a VERSION, but a bundle must have one.
    EXPECT_FALSE(store.LoadBundle((dir.Path() / "nover.qrb").string(), &error));
    EXPECT_NE(error.find("VERSION"), std::string::npos) << error;
    EXPECT_FALSE(store.LoadBundle((dir.Path() / "absent.qrb").string(), &error));
    // The path exists but has no bytes to read, so checking for existence alone would not be
    // enough.
    EXPECT_FALSE(store.LoadBundle(dir.Path().string(), &error));  // a directory
    EXPECT_FALSE(store.HasString(1));
}

TEST(ResourceStoreEmbedded, HoldsTheProgramsStrings) {
    // An empty message means that the compiled-in text was parsed without error.
    EXPECT_EQ(ResourceStore::EmbeddedError(), "");
    ResourceStore& store = ResourceStore::Instance();
    EXPECT_EQ(store.GetString(61210), "Laden der Dokumentvorlage");
    EXPECT_EQ(platform::LoadResString(61208), "Laden des Doumenten Caches");
    EXPECT_EQ(platform::LoadResString(61226),
              "Erneut \xF6"
              "ffnen");
    // The text is a file dialog filter: labels and their patterns alternate between bars, and two
    // bars end the list.
    EXPECT_EQ(platform::LoadResString(61217),
              "HTML Datei ( *.htm;*.html; *.ht3)|*.htm;*.html; *.ht3|Qornet Datei "
              "(*.qor)|*.qor|Alle Dateien (*.*)|*.*||");
    EXPECT_EQ(platform::LoadResString(61232), "Authorisierung misslungen, \nErneut versuchen?");
    // An unknown id gives an empty string, not an error.
    EXPECT_EQ(platform::LoadResString(1), "");
}

// Both stores define string 61210, so a reader may see either text. An empty or mixed result would
// mean that it caught the store halfway through a replacement.
TEST(ResourceStoreEmbedded, ReadersRunWhileTheStoreIsReplaced) {
    ResourceStore store;
    ResourceStore other;
    ASSERT_TRUE(other.Parse("STRINGTABLE\n61210 \"anders\"\nEND\n", nullptr));
    // Filled before the reader starts, or its first lookup could find an empty store.
    store.UseEmbedded();
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) {
            const std::string s = store.GetString(61210);
            if (s != "anders" && s != "Laden der Dokumentvorlage") {
                ADD_FAILURE() << s;
                return;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            store.UseEmbedded();
        else
            store.ReplaceWith(other);
    }
    // The reader uses the store by reference, so it has to finish before the store goes out of
    // scope.
    reader.join();
}

}  // namespace
