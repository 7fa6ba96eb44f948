// Resolution of references against a base and the splitting of URLs into their parts.
#include "base/url.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how CUrl turns a reference and a base into a full address, and how it splits an address
// into scheme, host, port, path and fragment. Passing text to the constructor or to Resolve stores
// the resolved result in m_url; tests of the splitting assign m_url directly, so the getters see
// the raw text. Parts missing from that text may come from the base. A base that is absent or
// already destroyed is replaced by the main document, which a hook shared by the whole process
// supplies, so a test that sets the hook must clear it again.
struct ResolveCase {
    const char* base;
    const char* text;
    const char* expected;
};

class CUrlResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(CUrlResolve, GivesTheProgramsUrl) {
    const ResolveCase& c = GetParam();
    CUrl base(nullptr, c.base);
    CUrl url(&base, c.text);
    EXPECT_EQ(url.m_url, c.expected) << "base " << c.base << " text " << c.text;
    // The text-only form resolves the same way.
    EXPECT_EQ(CUrl::ResolvedText(&base, c.text), c.expected)
        << "base " << c.base << " text " << c.text;
}

const char* const kBase = "http://H/dir/a.htm";

INSTANTIATE_TEST_SUITE_P(
    Cases, CUrlResolve,
    ::testing::Values(
        ResolveCase{kBase, "b.htm", "http://H/dir/b.htm"},
        ResolveCase{kBase, "../b.htm", "http://H/b.htm"},
        ResolveCase{kBase, "/x/y.htm", "http://H/x/y.htm"},
        ResolveCase{kBase, "#frag", "http://H/dir/a.htm#frag"},
        ResolveCase{kBase, "", "http://H/dir/a.htm"},
        ResolveCase{kBase, "http://O:8080/p.htm", "http://O:8080/p.htm"},
        ResolveCase{kBase, "HTTP://MixedHost:80/P.htm", "http://MixedHost/P.htm"},
        ResolveCase{kBase, "file:///C|/dir/a.htm", "file:///C|/dir/a.htm"},
        ResolveCase{"file:///C|/dir/a.htm", "b.htm", "file:///C|/dir/b.htm"},
        ResolveCase{kBase, "mailto:Joe User <joe@x.de>", "mailto:Joe User <joe@x.de>"},
        ResolveCase{kBase, "MAILTO:Joe@X.de\r\nRCPT TO:<evil>", "MAILTO:Joe@X.deRCPT TO:<evil>"},
        ResolveCase{kBase, "http://H o/di r/\r\nb.htm", "http://Ho/dir/b.htm"},
        ResolveCase{kBase, " b .h\ttm", "http://H/dir/b.h\ttm"},
        ResolveCase{"http://P:8080/d/x.htm", "y.htm", "http://P:8080/d/y.htm"},
        ResolveCase{"http://P:8080/d/x.htm", "/z.htm", "http://P:8080/z.htm"},
        ResolveCase{kBase, "a/./b", "http://H/dir/a/b"},
        ResolveCase{kBase, "a/b/..", "http://H/dir/a"},
        ResolveCase{kBase, "a/b/../c", "http://H/dir/a/c"},
        ResolveCase{kBase, "x/./", "http://H/dir/x/"},
        // The scan goes on behind the character left in place, so a second "./" in a row stays.
        ResolveCase{kBase, "a/././b", "http://H/dir/a/./b"},
        // Two dots below the root reach the '/' before the host and take the host away.
        ResolveCase{kBase, "/../x", "http://x"}, ResolveCase{kBase, "http://O:80", "http://O/"},
        ResolveCase{kBase, "http://O:80/p", "http://O/p"},
        ResolveCase{kBase, "http://O", "http://O/"},
        ResolveCase{kBase, "http://O:8080", "http://O:8080/"},
        ResolveCase{kBase, "http://O/", "http://O/"},
        // host:port/path has no scheme; the program takes it as a path on the base's host.
        ResolveCase{kBase, "host:8080/x", "http://H/x"},
        ResolveCase{kBase, "?q=1", "http://H/dir/?q=1"},
        ResolveCase{kBase, "//other/x", "http://H//other/x"},
        ResolveCase{"http://H/", "sub/", "http://H/sub/"},
        ResolveCase{"http://H", "b.htm", "http://H/b.htm"}));

TEST(CUrl, NoPortEightyIsEverWritten) {
    CUrl base(nullptr, "http://H:80/dir/a.htm");
    EXPECT_EQ(base.m_url, "http://H/dir/a.htm");
    // The search below is for the bare text ":80", which ":8080" would also contain, so no case
    // here may use such a port.
    for (const char* text : {"b.htm", "#x", "/y", "http://O:80", "http://O:80/q", ""}) {
        CUrl url(&base, text);
        EXPECT_EQ(url.m_url.find(":80"), std::string::npos) << text << " -> " << url.m_url;
    }
}

TEST(CUrl, ResolveWithoutAnyBaseStillGivesAUrl) {
    CUrl url(nullptr, "b.htm");
    // With no base and no hook, scheme and host are empty but their separators are still written:
    // "" then "://", "" and "/b.htm".
    EXPECT_EQ(url.m_url, ":///b.htm");
    CUrl abs(nullptr, "http://h/x");
    EXPECT_EQ(abs.m_url, "http://h/x");
}

TEST(CUrl, BaseCyclesEnd) {
    CUrl a(nullptr), b(nullptr);
    // The texts are assigned directly because the constructor would have resolved them. Neither
    // has a scheme, so the search goes from a to b and back to a and must stop there with an empty
    // answer.
    a.m_url = "x.htm";
    b.m_url = "#y";
    a.SetBase(&b);
    b.SetBase(&a);
    EXPECT_EQ(a.GetScheme(), "");
    // "#y" has no path of its own, so b takes the one from its base a.
    EXPECT_EQ(b.GetPath(), "x.htm");
    a.Resolve("z.htm");
    EXPECT_EQ(a.m_url, ":///z.htm");

    CUrl self(nullptr);
    // The shortest cycle is a URL that is its own base. The calls below mainly have to return, so
    // little is asked of their results.
    self.SetBase(&self);
    self.Resolve("#frag");
    EXPECT_EQ(self.GetScheme(), "");
    self.Resolve("q.htm");
    EXPECT_FALSE(self.m_url.empty());
}

TEST(CUrl, StaleOrMissingBaseFallsBackToTheMainDocument) {
    CUrl mainDoc(nullptr, "http://M/docs/main.htm");
    // The hook refers to a local object, so it must be cleared before this test ends; later tests
    // in the process also expect to run without a main document.
    CUrl::SetMainDocumentUrlHook([&mainDoc] { return &mainDoc; });

    CUrl orphan(nullptr, "b.htm");
    EXPECT_EQ(orphan.m_url, "http://M/docs/b.htm");
    EXPECT_EQ(orphan.GetBase(), &mainDoc);
    EXPECT_EQ(CUrl::ResolvedText(nullptr, "b.htm"), "http://M/docs/b.htm");

    auto base = std::make_unique<CUrl>(nullptr, "http://H/dir/a.htm");
    CUrl url(base.get(), "c.htm");
    EXPECT_EQ(url.m_url, "http://H/dir/c.htm");
    base.reset();  // the document that owned the base went away
    EXPECT_EQ(CUrl::ResolvedText(url.GetBase(), "f.htm"), "http://M/docs/f.htm");
    url.Resolve("d.htm");
    EXPECT_EQ(url.m_url, "http://M/docs/d.htm");

    CUrl::SetMainDocumentUrlHook(nullptr);
    CUrl none(nullptr, "e.htm");
    EXPECT_EQ(none.m_url, ":///e.htm");
}

TEST(CUrl, SchemeIsLowerCaseAndComesFromTheBaseWhenMissing) {
    CUrl base(nullptr, "HTTP://H/a.htm");
    // Built without text, so each case can put its raw form into m_url while the base stays the
    // same.
    CUrl url(&base);
    struct {
        const char* text;
        const char* scheme;
    } cases[] = {{"FTP://x/y", "ftp"}, {"b.htm", "http"},      {"host:8080/x", "http"},
                 {"./a:b", "http"},    {"/a:b", "http"},       {"mailto:a@b", "mailto"},
                 {"x:", "http"},       {"file:///C|/", "file"}};
    // A colon alone doesn't make a scheme. In "host:8080/x" it introduces a port, in "./a:b" and
    // "/a:b" it comes after a slash, and "x:" has nothing behind it, so all four take "http" from
    // the base. A real scheme is returned in lower case, as "FTP" shows.
    for (const auto& c : cases) {
        url.m_url = c.text;
        EXPECT_EQ(url.GetScheme(), c.scheme) << c.text;
    }
    CUrl alone(nullptr);
    alone.m_url = "host:8080/x";
    EXPECT_EQ(alone.GetScheme(), "");
}

TEST(CUrl, HostPortSplitsAtTheFirstSlashAndColon) {
    struct {
        const char* url;
        const char* host;
        int port;
    } cases[] = {{"http://h:8080/p", "h", 8080}, {"http://Host/p:9", "Host", 80},
                 {"http://h:abc/p", "h", 0},     {"http://h:12x/p", "h", 12},
                 {"http://h:8080", "h", 8080},   {"http://h", "h", 80},
                 {"file:///C|/a", "", 80},       {"http://h:99999999999/", "h", 2147483647}};
    for (const auto& c : cases) {
        CUrl url(nullptr);
        url.m_url = c.url;
        int port = -7;
        EXPECT_EQ(url.GetHostPort(&port), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
    CUrl rel(nullptr);
    rel.m_url = "b.htm";
    int port = -7;
    EXPECT_EQ(rel.GetHostPort(&port), "");
    // Text without a host leaves the caller's port as it was, so the caller has to set a value
    // beforehand.
    EXPECT_EQ(port, -7);
}

TEST(CUrl, PathFragmentAndUrlWithoutFragment) {
    CUrl base(nullptr, "http://H/dir/a.htm");
    struct {
        const char* url;
        const char* path;
        const char* fragment;
        const char* withoutFragment;
    } cases[] = {
        {"http://h/p/q.htm#f", "/p/q.htm", "f", "http://h/p/q.htm"},
        {"http://h", "", "", "http://h"},
        {"http://h#top", "", "top", "http://h"},
        {"h:8080/x", "/x", "", "h:8080/x"},
        {"mailto: x@y", "x@y", "", "mailto: x@y"},
        {"#f", "/dir/a.htm", "f", ""},
        {"", "/dir/a.htm", "", ""},
        {"a#b#c", "a#b", "c", "a#b"},
        {"sub/b.htm", "sub/b.htm", "", "sub/b.htm"},
    };
    for (const auto& c : cases) {
        CUrl url(&base);
        url.m_url = c.url;
        EXPECT_EQ(url.GetPath(), c.path) << c.url;
        EXPECT_EQ(url.GetFragment(), c.fragment) << c.url;
        EXPECT_EQ(url.GetUrlWithoutFragment(), c.withoutFragment) << c.url;
    }
}

TEST(CUrl, CollapseNeverRunsOffTheText) {
    for (const char* text : {"/..", "/.", "ab/..", "ab/.", "//..", "x/../../..", "http:/../x",
                             "a/b/../../../../c", "::/./../."}) {
        std::string s = text;
        // These cases have more dots than segments to remove, or end right after them. No result
        // is compared; the call just has to return without leaving the string.
        CUrl::CollapseDotSegments(s);
        SUCCEED() << text << " -> " << s;
    }
    std::string s = "http://../../x";
    CUrl::CollapseDotSegments(s);
    // Two dots remove whatever segment precedes them, even part of the scheme. The first pair
    // takes the empty segment, which leaves "http:/../x", and the second takes "http:".
    EXPECT_EQ(s, "x");
}

TEST(CUrl, IsATaggedRecord) {
    auto url = std::make_unique<CUrl>(nullptr, "http://h/");
    // volatile: the compiler must not take the check of the stale pointer, which the registry
    // answers without reading it, for a use after free.
    const CUrl* volatile stale = url.get();
    // The tag is valid while the object lives and must become invalid once it is destroyed,
    // although the address stays the same. This is what allows a stale base to be told from a
    // living one.
    EXPECT_TRUE(platform::TagCheck(stale));
    url.reset();
    EXPECT_FALSE(platform::TagCheck(stale));
}

}  // namespace
