// Access authentication on the wire: the loader, the hooks the frame installs and the store,
// against scripted HTTP peers on 127.0.0.1, with a scripted user at the dialog and the boxes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app/frame_hub.h"
#include "base/settings.h"
#include "net/auth_manager.h"
#include "net/doc_loader.h"
#include "tests/shell/loader_test_support.h"
#include "tests/support/scripted_auth_user.h"

using namespace loadertest;
using testsupport::ScriptedUser;

namespace {

// Holds the complete header line with its CRLF, so a search for it fails on a longer value as well
// as on a missing one. The Basic scheme joins name and password with a colon before encoding them.
const std::string kGoodLine = "Authorization: Basic " + Base64Encode("anna:geheim") + "\r\n";

// The head must already end in its own CRLF, because the length line is put straight behind it.
// With the body "inside" that line reads "Content-Length: 6", and the blank line after it closes
// the head.
Reply Answer(const std::string& head, const std::string& body) {
    return Split(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, {});
}

// Searches for the bare header name, so wrong credentials count too, where kGoodLine finds only
// the right ones.
bool HasAuthorization(const std::string& request) {
    return request.find("Authorization:") != std::string::npos;
}

class AuthExchangeOnTheWire : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQorMessages();
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qor_auth_XXXXXX";
        m_dir = mkdtemp(tmpl);
        SetProfilePathForTests(m_dir + "/qornet.INI");
        Services().frame = &m_frame;
        Services().noProxyList = nullptr;
        CFrameHub::InstallLoaderHooks(
            nullptr, [](const std::string&) {}, [] {});
        m_store.SetPrompts(m_user.Prompts());
        Services().auth = &m_store;
    }
    // Pumping comes first, so that messages still queued find the frame and the store in place.
    // Services() outlives the fixture, hence both pointers are reset before the members behind
    // them are destroyed.
    void TearDown() override {
        PumpFor(20);
        Services().auth = nullptr;
        Services().frame = nullptr;
        CFrameHub::ClearLoaderHooks();
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    static std::string Url(const HttpPeer& peer, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(peer.Port()) + path;
    }
    // One load of an image-like request; the body that arrived.
    std::string Load(CQorDocLoader& loader, const std::string& url) {
        // An earlier delivery left here would end the wait below at once, and its body would pass
        // for that of the new load.
        m_frame.m_deliveries.clear();
        loader.BeginLoad(url, 100);
        // On a timeout the marker text goes back to the caller, so the comparison there fails and
        // names the URL, and back() is not called on an empty list.
        if (!PumpUntil([&] { return !m_frame.m_deliveries.empty(); }))
            return "<nothing delivered for " + url + ">";
        return m_frame.m_deliveries.back().data;
    }

    // Protects /p/ with realm "Bereich" and accepts only kGoodLine; /p/away sends an accepted
    // request on to target.
    static HttpPeer::Script Protected(const std::string* target = nullptr) {
        // The lambda copies the pointer, not the string, so target must live as long as the peer.
        // Authorization is checked before the path: /p/away without the line gets the 401 and not
        // the redirection.
        return [target](const std::string& req, int) {
            if (req.find(kGoodLine) == std::string::npos)
                return Answer(
                    "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Bereich\"\r\n",
                    "refused");
            if (target && req.find(" /p/away ") != std::string::npos)
                return Answer("HTTP/1.0 302 Found\r\nLocation: " + *target + "\r\n", "moved");
            return Answer("HTTP/1.0 200 OK\r\n", "inside");
        };
    }

    std::string m_dir;
    FakeFrame m_frame;
    ScriptedUser m_user;
    // Declared after m_user, whose prompts it is given, and therefore destroyed before it.
    CAuthManager m_store;
};

TEST_F(AuthExchangeOnTheWire, TheRefusedRequestIsRepeatedWithWhatTheUserTyped) {
    HttpPeer peer(Protected());
    CQorDocLoader loader;
    m_user.credentials = {{true, "anna", "geheim"}};
    EXPECT_EQ(Load(loader, Url(peer, "/p/a.html")), "inside");
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_FALSE(HasAuthorization(peer.Requests()[0]));
    EXPECT_NE(peer.Requests()[1].find(kGoodLine), std::string::npos) << peer.Requests()[1];
    // The prompt names realm and host but no port. In the literal, the escape \xFC ends before the
    // r because r is not a hex digit.
    EXPECT_EQ(m_user.prompts,
              std::vector<std::string>{"Username f\xFCr 'Bereich' unter '127.0.0.1' eingeben"});

    // A second page there asks nothing and goes with the line at once.
    EXPECT_EQ(Load(loader, Url(peer, "/p/b.html")), "inside");
    ASSERT_EQ(peer.Requests().size(), 3u);
    EXPECT_NE(peer.Requests()[2].find(kGoodLine), std::string::npos);
    // Still the one prompt of the first page: the line for /p/b.html came from what the store had
    // kept.
    EXPECT_EQ(m_user.prompts.size(), 1u);
}

TEST_F(AuthExchangeOnTheWire, ARequestThatStillGoesWithoutALineIsRepeatedOnceAtMost) {
    struct Case {
        const char* name;
        std::string challenge;
        ScriptedUser::Answer answer;
        std::size_t prompts;
    };
    // The cancelled answer carries a name and a password all the same, so using them despite the
    // false would show up as an Authorization line.
    const Case cases[] = {
        // The template the server names misses the path: the repeat finds no area.
        {"template elsewhere",
         "WWW-Authenticate: Basic realm=X\r\nWWW-Protection-Template: /elsewhere/*\r\n",
         {true, "x", "y"},
         0},
        {"dialog cancelled", "WWW-Authenticate: Basic realm=Y\r\n", {false, "x", "y"}, 1},
    };
    for (const Case& c : cases) {
        HttpPeer peer([&c](const std::string&, int) {
            return Answer("HTTP/1.0 401 Unauthorized\r\n" + c.challenge, "the refusal");
        });
        CQorDocLoader loader;
        m_user.prompts.clear();
        m_user.credentials = {c.answer};
        EXPECT_EQ(Load(loader, Url(peer, "/q/page.html")), "the refusal") << c.name;
        // Gives a third request the time to appear before the connections are counted.
        PumpFor(50);
        // One connection for the load and one for its repeat. The repeat goes out bare in both
        // cases, and the second refusal is then delivered instead of being answered again.
        EXPECT_EQ(peer.Connections(), 2) << c.name;
        EXPECT_EQ(m_frame.m_deliveries.size(), 1u) << c.name;
        EXPECT_EQ(m_user.prompts.size(), c.prompts) << c.name;
        for (const std::string& r : peer.Requests()) EXPECT_FALSE(HasAuthorization(r)) << c.name;
    }
}

TEST_F(AuthExchangeOnTheWire, AWrongPasswordAsksToTryAgainAndNoShowsTheRefusal) {
    HttpPeer peer(Protected());
    CQorDocLoader loader;
    m_user.credentials = {{true, "anna", "falsch"}, {true, "anna", "geheim"}};
    m_user.yesNo = {true};
    EXPECT_EQ(Load(loader, Url(peer, "/p/a.html")), "inside");
    EXPECT_EQ(m_user.questions,
              std::vector<std::string>{"Authorisierung misslungen, \nErneut versuchen?"});
    // The bare request, the one with "falsch" and the one with "geheim" make three connections;
    // only the last two needed a prompt.
    EXPECT_EQ(peer.Connections(), 3);
    EXPECT_EQ(m_user.prompts.size(), 2u);

    // The server changes its mind; No shows its page.
    HttpPeer other(Protected());
    m_user.credentials = {{true, "anna", "falsch"}};
    m_user.yesNo = {false};
    EXPECT_EQ(Load(loader, Url(other, "/p/a.html")), "refused");
    PumpFor(50);
    EXPECT_EQ(other.Connections(), 2);
    // The list still holds the question from the first half, so two means that this load asked
    // once.
    EXPECT_EQ(m_user.questions.size(), 2u);
}

TEST_F(AuthExchangeOnTheWire, ARedirectionToAnotherServerCarriesNoAuthorization) {
    HttpPeer second([](const std::string&, int) { return Answer("HTTP/1.0 200 OK\r\n", "there"); });
    // The landing page lies under /p/ like the protected pages, so only the port tells the two
    // servers apart. A match by host and path alone would send the line along.
    const std::string target = Url(second, "/p/landing.html");
    HttpPeer first(Protected(&target));
    CQorDocLoader loader;
    m_user.credentials = {{true, "anna", "geheim"}};
    EXPECT_EQ(Load(loader, Url(first, "/p/away")), "there");
    ASSERT_EQ(first.Requests().size(), 2u);
    EXPECT_NE(first.Requests()[1].find(kGoodLine), std::string::npos);
    // The second peer demands nothing, so its only request shows just what the loader took across
    // the redirection.
    ASSERT_EQ(second.Requests().size(), 1u);
    EXPECT_FALSE(HasAuthorization(second.Requests()[0])) << second.Requests()[0];
    // Same host, other port: another server for the store.
    EXPECT_EQ(m_store.FindServer("127.0.0.1", second.Port()), nullptr);
}

TEST_F(AuthExchangeOnTheWire, WhatHappensToTheLoadWhileTheDialogIsOpenStands) {
    HttpPeer peer([](const std::string& req, int index) {
        if (req.find(" /free.html ") != std::string::npos)
            return Answer("HTTP/1.0 200 OK\r\n", "free");
        // Everything but /free.html is protected, so one peer can provoke the dialog and also
        // serve a page that needs no credentials.
        return Protected()(req, index);
    });
    CQorDocLoader loader;

    // Stopped meanwhile: nothing goes out after the dialog.
    m_user.credentials = {{true, "anna", "geheim"}};
    m_user.whileAsking = [&] { loader.StopLoad(); };
    loader.BeginLoad(Url(peer, "/p/a.html"), 100);
    // Waits for the prompt and not for a delivery, since the load is stopped from inside the
    // dialog and hands nothing over.
    ASSERT_TRUE(PumpUntil([&] { return m_user.prompts.size() == 1; }));
    PumpFor(200);
    EXPECT_EQ(peer.Connections(), 1) << "the stopped load went out after the dialog";
    EXPECT_FALSE(loader.IsBusy());

    // Another load started on the loader meanwhile: that one runs, without the credentials.
    m_frame.m_deliveries.clear();
    m_user.credentials = {{true, "anna", "geheim"}};
    m_user.whileAsking = [&] { loader.BeginLoad(Url(peer, "/free.html"), 101); };
    {
        // A new peer has a new port, which the store treats as another server, so the dialog opens
        // again whatever it knows of the first one. Its own connection count also shows whether
        // the replaced load was repeated.
        HttpPeer other(Protected());
        loader.BeginLoad(Url(other, "/p/a.html"), 100);
        ASSERT_TRUE(PumpUntil([&] { return !m_frame.m_deliveries.empty(); }))
            << "the load started during the dialog was lost; status lines "
            << ::testing::PrintToString(m_frame.m_texts);
        // The ids differ, 100 for the load that asked and 101 for the one begun during the dialog,
        // so the delivery shows which of them survived.
        EXPECT_EQ(m_frame.m_deliveries[0].id, 101);
        EXPECT_EQ(m_frame.m_deliveries[0].data, "free");
        EXPECT_EQ(other.Connections(), 1);
    }
    const std::vector<std::string> requests = peer.Requests();
    // The first request is that of the stopped load, the second the one for /free.html.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(HasAuthorization(requests[1])) << requests[1];
}

}  // namespace
