// The authentication store without a network: the token parsers, Base64, the templates, and the
// exchange of challenges and credentials with a scripted user in place of the dialog and the
// message boxes.
#include "net/auth_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_auth_user.h"

using testsupport::ScriptedUser;

namespace {

TEST(AuthCodecs, Base64MatchesTheRfcVectorsAndTheLoneColon) {
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {":", "Og=="},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
        {"\xFC", "/A=="},  // a Windows-1252 letter is a byte like any other
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << "'" << c.in << "'";
}

std::vector<std::string> AllTokens(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (auto t = NextAuthToken(text, pos)) out.push_back(*t);
    return out;
}

TEST(AuthCodecs, NextAuthTokenSplitsAtBlanksAndKeepsQuotedTextWhole) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"WWW-Authenticate: Basic realm=R", {"WWW-Authenticate:", "Basic", "realm=R"}},
        {" \t\r a  b ", {"a", "b"}},
        {"\"two words\" next", {"two words", "next"}},
        // A backslash lets a quote into the token and stays there itself.
        {"\"say \\\"hi\\\"\" x", {"say \\\"hi\\\"", "x"}},
        {"\"never closed", {"never closed"}},
        {"\"\" after", {"", "after"}},
        {std::string("\x01\x02"
                     "a\x7F"
                     "b"),
         {"a\x7F"
          "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AllTokens(c.text), c.tokens) << "'" << c.text << "'";

    // The cursor stops behind the character that ended the token: the rest starts there.
    const std::string line = "Key: Basic  realm=\"R\"";
    std::size_t pos = 0;
    NextAuthToken(line, pos);
    NextAuthToken(line, pos);
    EXPECT_EQ(line.substr(pos), " realm=\"R\"");
}

TEST(AuthCodecs, ParseAuthArgListNamesItemsByPositionWhenTheyHaveNoName) {
    struct Case {
        std::string text;
        CAuthArgList args;
    };
    const Case cases[] = {
        {"realm=\"R\", 7", {{"realm", "R"}, {"2", "7"}}},
        {"realm=\"R\" 7", {{"realm", "R"}, {"2", "7"}}},
        {"realm=R", {{"realm", "R"}}},
        {" realm \t= \"A, B\" , domain=x y \t", {{"realm", "A, B"}, {"domain", "x y"}}},
        {"a,b", {{"1", "a"}, {"2", "b"}}},
        {"first, k=v, last", {{"1", "first"}, {"k", "v"}, {"3", "last"}}},
        {"realm=\"not closed", {{"realm", "not closed"}}},
        {"x=", {{"x", ""}}},
        {"x=,y=2", {{"x", ""}, {"y", "2"}}},
        // No escapes in argument values: a backslash is a character like others.
        {"r=\"a\\\"b", {{"r", "a\\"}, {"2", "b"}}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) {
        const CAuthArgList got = ParseAuthArgList(c.text);
        EXPECT_EQ(got, c.args) << "'" << c.text << "'";
    }
}

TEST(AuthCodecs, TemplatesDefaultToTheDirectoryAndMatchWithOneStar) {
    struct Default {
        const char* path;
        const char* tmpl;
    };
    for (const Default& d : {Default{"/private/a/index.html", "/private/a/*"},
                             Default{"/x/", "/x/*"}, Default{"/", "/*"}, Default{"", "*"},
                             Default{"noslash", "*"}, Default{"/cgi?q=a/b", "/cgi?q=a/*"}})
        EXPECT_EQ(DefaultProtectionTemplate(d.path), d.tmpl) << d.path;

    struct Match {
        const char* tmpl;
        const char* path;
        bool match;
    };
    const Match cases[] = {
        {"*", "/anything/at/all", true},
        {"*", "", true},
        {"/a/*", "/a/", true},
        {"/a/*", "/a/b/c.html", true},
        {"/a/*", "/a", false},
        {"/a/*", "/b/a/x", false},
        {"/a/*", "/A/x", false},
        {"/a/*.gif", "/a/b/c.gif", true},
        {"/a/*.gif", "/a/.gif", true},
        {"/a/*.gif", "/a/c.gif.html", false},
        {"/a/*.gif", "/a/gif", false},
        {"/a/*.gif", "/b/c.gif", false},
        {"/x.html", "/x.html", true},
        {"/x.html", "/x.html2", false},
        {"/x.html", "/x.htm", false},
        {"", "", true},
        {"", "/", false},
        {"/a/*", "/a/*literal", true},
    };
    for (const Match& c : cases)
        EXPECT_EQ(CAuthManager::MatchTemplate(c.tmpl, c.path), c.match)
            << "'" << c.tmpl << "' on '" << c.path << "'";
}

TEST(AuthCodecs, SchemeNamesAreReadWithoutCaseAndWrittenInTheirOwnSpelling) {
    struct Read {
        const char* name;
        int code;
    };
    for (const Read& r : {Read{"Basic", 2}, Read{"BASIC", 2}, Read{"basic", 2}, Read{"None", 1},
                          Read{"pubkey", 3}, Read{"KerberosV4", 4}, Read{"kerberosv5", 5},
                          Read{"Digest", 0}, Read{"", 0}, Read{"Basic,", 0}})
        EXPECT_EQ(AuthSchemeFromName(r.name), r.code) << r.name;
    const char* written[] = {"UNKNOWN", "None", "Basic", "Pubkey", "KerberosV4", "KerberosV5"};
    for (int code = 0; code < kAuthSchemeCount; ++code)
        EXPECT_STREQ(AuthSchemeName(code), written[code]);
    EXPECT_STREQ(AuthSchemeName(6), "A-BUG");
    EXPECT_STREQ(AuthSchemeName(-1), "A-BUG");
}

const std::string kBasicR = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=R\r\n";
const std::string kPrompt = "Username f\xFCr 'R' unter 'h' eingeben";
const std::string kRefused = "Authorisierung misslungen, \nErneut versuchen?";

class AuthExchange : public ::testing::Test {
protected:
    void SetUp() override { m_store.SetPrompts(m_user.Prompts()); }
    // A first request went without a line and was refused.
    void Refused(const std::string& url, const std::string& header = kBasicR) {
        ASSERT_TRUE(m_store.ShouldRetryWithAuth(header, url, false)) << url;
    }
    static std::string Line(const std::string& userColonPassword) {
        return "Authorization: Basic " + Base64Encode(userColonPassword) + "\r\n";
    }

    ScriptedUser m_user;
    CAuthManager m_store;
};

TEST_F(AuthExchange, AChallengeSetsUpTheAreaAndTheRepeatAsksOnceThenSendsWithoutAsking) {
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/y.html"), "") << "nothing known yet";
    Refused("http://h/x/y.html");
    ASSERT_EQ(m_store.Servers().size(), 1u);
    CAuthServer* server = m_store.FindServer("h", 80);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->Setups().size(), 1u);
    const CAuthSetup& setup = *server->Setups()[0];
    EXPECT_EQ(setup.protectionTemplate, "/x/*");
    EXPECT_EQ(setup.validSchemes, std::vector<int>{kAuthBasic});
    EXPECT_EQ(setup.GetArg(kAuthBasic, "realm"), "R");

    m_user.credentials = {{true, "Aladdin", "open sesame"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/y.html"),
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    EXPECT_EQ(m_user.prompts, std::vector<std::string>{kPrompt});

    struct Later {
        const char* url;
        bool sends;
    };
    for (const Later& l : {Later{"http://h/x/other.gif", true}, Later{"http://h/x/sub/z", true},
                           Later{"http://h/y.html", false}, Later{"http://h:8080/x/y.html", false},
                           Later{"http://H/x/y.html", false}, Later{"http://g/x/y.html", false}})
        EXPECT_EQ(m_store.ComposeAuthHeader(l.url),
                  l.sends ? Line("Aladdin:open sesame") : std::string())
            << l.url;
    EXPECT_EQ(m_user.prompts.size(), 1u) << "later requests do not ask";
    EXPECT_TRUE(m_user.messages.empty());
}

TEST_F(AuthExchange, RefusedCredentialsAskWhetherToTryAgain) {
    Refused("http://h/x/y.html");
    m_user.credentials = {{true, "u", "wrong"}, {true, "u", "right"}};
    ASSERT_EQ(m_store.ComposeAuthHeader("http://h/x/y.html"), Line("u:wrong"));

    // Yes: the repeated request asks again and sends what is typed now.
    m_user.yesNo = {true};
    EXPECT_TRUE(m_store.ShouldRetryWithAuth(kBasicR, "http://h/x/y.html", true));
    EXPECT_EQ(m_user.questions, std::vector<std::string>{kRefused});
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/y.html"), Line("u:right"));
    EXPECT_EQ(m_user.prompts.size(), 2u);
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/next"), Line("u:right"));
    EXPECT_EQ(m_user.prompts.size(), 2u) << "asked again only once";

    // No: no repeat; the area stays set up with what the user gave last.
    m_user.yesNo = {false};
    EXPECT_FALSE(m_store.ShouldRetryWithAuth(kBasicR, "http://h/x/y.html", true));
    EXPECT_EQ(m_store.CurrentSetup(), nullptr);
    EXPECT_EQ(m_user.questions.size(), 2u);
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/y.html"), Line("u:right"));
    EXPECT_EQ(m_store.FindServer("h", 80)->Setups().size(), 1u);
}

TEST_F(AuthExchange, EmptyFieldsSendTheLoneColonAndCancelSendsNothingForThatRequest) {
    Refused("http://h/x/y.html");
    m_user.credentials = {{true, "", ""}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/y.html"), "Authorization: Basic Og==\r\n");

    // Another area of the same server in the same realm R: what R holds is sent without asking.
    Refused("http://h/second/y.html");
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/second/z.html"), "Authorization: Basic Og==\r\n");
    EXPECT_EQ(m_user.prompts.size(), 1u);

    Refused("http://k/q/", "HTTP/1.0 401 X\r\nWWW-Authenticate: Basic realm=Q\r\n");
    m_user.credentials = {{false, "typed", "but cancelled"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://k/q/"), "");
    ASSERT_NE(m_store.FindServer("k", 80)->FindRealm("Q"), nullptr);
    EXPECT_EQ(m_store.FindServer("k", 80)->FindRealm("Q")->password, "");
    // Later requests send the realm's (empty) credentials without asking, until a refusal.
    EXPECT_EQ(m_store.ComposeAuthHeader("http://k/q/"), "Authorization: Basic Og==\r\n");
    EXPECT_EQ(m_user.prompts.size(), 2u);
}

TEST_F(AuthExchange, ChallengeLinesAreReadWithoutCaseAndTheirArgumentsKeptPerScheme) {
    const std::string header =
        "HTTP/1.0 401 Unauthorized\r\n"
        "Server: test: with a colon\r\n"
        "www-authenticate: Pubkey realm=\"P\", key=abc\r\n"
        "WWW-AUTHENTICATE:  basic   realm=\"Two words\"\r\n"
        "WWW-Authenticate: Digest realm=D\r\n"
        "no colon here\r\n"
        "WWW-Protection-Template: /x/*.html";  // the last line has no line end
    Refused("http://h/x/y.html", header);
    const CAuthSetup& setup = *m_store.FindServer("h", 80)->Setups()[0];
    EXPECT_EQ(setup.validSchemes, (std::vector<int>{kAuthPubkey, kAuthBasic}));
    EXPECT_EQ(setup.protectionTemplate, "/x/*.html");
    EXPECT_EQ(setup.GetArg(kAuthPubkey, "realm"), "P");
    EXPECT_EQ(setup.GetArg(kAuthPubkey, "key"), "abc");
    EXPECT_EQ(setup.GetArg(kAuthBasic, "realm"), "Two words");
    EXPECT_EQ(setup.GetArg(kAuthBasic, "key"), "");
    EXPECT_EQ(setup.GetArg(kAuthBasic, "REALM"), "") << "argument names keep their case";
    EXPECT_EQ(setup.arguments[kAuthUnknown], nullptr);

    m_user.credentials = {{true, "u", "p"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/a.gif"), "") << "outside the template";
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/a.html"), Line("u:p"));
    EXPECT_EQ(m_user.prompts,
              std::vector<std::string>{"Username f\xFCr 'Two words' unter 'h' eingeben"});

    // Realm names are told apart by case: "r" is another realm than "R".
    Refused("http://h/lower/", "HTTP/1.0 401 X\r\nWWW-Authenticate: Basic realm=r\r\n");
    Refused("http://h/upper/", kBasicR);
    m_user.credentials = {{true, "a", "1"}, {true, "b", "2"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/lower/"), Line("a:1"));
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/upper/"), Line("b:2"));
    EXPECT_EQ(m_store.FindServer("h", 80)->Realms().size(), 3u);
}

TEST_F(AuthExchange, WithoutAKnownSchemeThereIsNoRepeatAndWithoutBasicOneMessagePerArea) {
    for (const char* header :
         {"HTTP/1.0 401 X\r\n", "HTTP/1.0 401 X\r\nWWW-Authenticate: Digest a=b\r\n",
          "HTTP/1.0 401 X\r\nWWW-Authenticate:Basic realm=R\r\n"})
        EXPECT_FALSE(m_store.ShouldRetryWithAuth(header, "http://h/x/", false)) << header;
    EXPECT_TRUE(m_store.Servers().empty());

    Refused("http://h/k/a.html", "HTTP/1.0 401 X\r\nWWW-Authenticate: KerberosV4 realm=K\r\n");
    for (const char* url : {"http://h/k/a.html", "http://h/k/1.gif", "http://h/k/2.gif"})
        EXPECT_EQ(m_store.ComposeAuthHeader(url), "") << url;
    EXPECT_EQ(
        m_user.messages,
        std::vector<std::string>{
            "Kann keine Authentikation Information f\xFCr folgendes Sheme erzeugen: UNKNOWN"});
    EXPECT_TRUE(m_user.prompts.empty());
}

TEST_F(AuthExchange, ARefusalIsJudgedAgainstTheRequestItAnswersNotTheLastOneStarted) {
    Refused("http://a/p/", "HTTP/1.0 401 X\r\nWWW-Authenticate: Basic realm=A\r\n");
    m_user.credentials = {{true, "ua", "pa"}};
    ASSERT_EQ(m_store.ComposeAuthHeader("http://a/p/"), Line("ua:pa"));

    // Another host's page started last; then the answer to a's request (which carried a line)
    // arrives: the question is about a, and b gets nothing of a's.
    EXPECT_EQ(m_store.ComposeAuthHeader("http://b/p/"), "");
    EXPECT_EQ(m_store.LastHost(), "b");
    m_user.yesNo = {true};
    m_user.credentials = {{true, "ua", "new"}};
    EXPECT_TRUE(m_store.ShouldRetryWithAuth("HTTP/1.0 401 X\r\nWWW-Authenticate: Basic realm=A\r\n",
                                            "http://a/p/", true));
    EXPECT_EQ(m_store.FindServer("b", 80), nullptr);
    EXPECT_EQ(m_store.ComposeAuthHeader("http://a/p/"), Line("ua:new"));

    // A refusal of b's line-less request sets up b, not the host of the request started last.
    EXPECT_EQ(m_store.ComposeAuthHeader("http://a/p/"), Line("ua:new"));
    Refused("http://b/p/", "HTTP/1.0 401 X\r\nWWW-Authenticate: Basic realm=A\r\n");
    ASSERT_NE(m_store.FindServer("b", 80), nullptr);
    EXPECT_EQ(m_store.FindServer("a", 80)->Setups().size(), 1u);
    m_user.credentials = {{true, "ub", "pb"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://b/p/"), Line("ub:pb"))
        << "the same realm name on another server is another realm";
    EXPECT_EQ(m_store.ComposeAuthHeader("http://a/p/"), Line("ua:new"));
}

TEST_F(AuthExchange, WhileTheDialogIsOpenOtherRequestsSendNoLineAndOpenNoDialog) {
    Refused("http://h/x/page.html");
    Refused("http://h/other/", "HTTP/1.0 401 X\r\nWWW-Authenticate: Basic realm=O\r\n");
    std::vector<std::string> meanwhile;
    bool refusedMeanwhile = false;
    m_user.whileAsking = [&] {
        meanwhile.push_back(m_store.ComposeAuthHeader("http://h/x/image.gif"));
        meanwhile.push_back(m_store.ComposeAuthHeader("http://h/other/"));
        // The image's line-less request is refused meanwhile: the known area is not set up twice.
        refusedMeanwhile = m_store.ShouldRetryWithAuth(kBasicR, "http://h/x/image.gif", false);
    };
    m_user.credentials = {{true, "u", "p"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/page.html"), Line("u:p"));
    EXPECT_EQ(meanwhile, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(refusedMeanwhile);
    EXPECT_EQ(m_user.prompts, std::vector<std::string>{kPrompt});
    EXPECT_EQ(m_store.FindServer("h", 80)->Setups().size(), 2u);
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/x/image.gif"), Line("u:p"));

    // The other area was left as it was: it asks now.
    m_user.credentials = {{true, "o", "q"}};
    EXPECT_EQ(m_store.ComposeAuthHeader("http://h/other/"), Line("o:q"));
    EXPECT_EQ(m_user.prompts.size(), 2u);
}

TEST_F(AuthExchange, WithoutPromptsNothingIsAskedAndNothingSent) {
    CAuthManager bare;
    ASSERT_TRUE(bare.ShouldRetryWithAuth(kBasicR, "http://h/x/", false));
    EXPECT_EQ(bare.ComposeAuthHeader("http://h/x/"), "");
    EXPECT_FALSE(bare.ShouldRetryWithAuth(kBasicR, "http://h/x/", true));
    EXPECT_FALSE(bare.ShouldRetryWithAuth(kBasicR, "file:///x/", false))
        << "a request without a host";
}

}  // namespace
