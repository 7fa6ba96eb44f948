// The authentication store: which servers protect which paths with which schemes and realms, and
// the user name and password given for each realm, for the program's run. The loader asks it for
// the Authorization line of every request and, on a 401, whether to repeat the request. Only Basic
// is composed. Nothing of the store reaches a file or a log; passwords live only in memory.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The scheme codes, in the order of the argument table.
enum AuthScheme : int {
    kAuthUnknown = 0,
    kAuthNone = 1,
    kAuthBasic = 2,
    kAuthPubkey = 3,
    kAuthKerberosV4 = 4,
    kAuthKerberosV5 = 5,
};
constexpr int kAuthSchemeCount = 6;

// The code of a scheme name (case-insensitive; 0 for a name not known).
int AuthSchemeFromName(const std::string& name);
// The written name of a code ("A-BUG" outside 0 to 5).
const char* AuthSchemeName(int code);

// One argument of a scheme, as a challenge names it.
struct CAuthArg {
    std::string name;
    std::string value;
    bool operator==(const CAuthArg&) const = default;
};
using CAuthArgList = std::vector<CAuthArg>;
// One argument list per scheme code; null when the scheme has none.
using CAuthArgTable = std::array<std::unique_ptr<CAuthArgList>, kAuthSchemeCount>;

class CAuthServer;

// One protected area of a server.
struct CAuthSetup {
    CAuthServer* server = nullptr;
    std::string protectionTemplate;
    std::vector<int> validSchemes;  // in the order the server named them
    CAuthArgTable arguments;
    int retry = 0;  // 1: ask for the user name and password again at the next request
    // The message that no line can be made for this setup's schemes has been shown.
    bool warned = false;

    // The value of the first argument with exactly this name in the scheme's list, or "".
    std::string GetArg(int scheme, const std::string& name) const;
};

// A realm of a server with what the user typed for it.
struct CAuthRealm {
    std::string name;
    std::string user;
    std::string password;
    ~CAuthRealm();
};

// A host and port that asked for authentication.
class CAuthServer {
public:
    CAuthServer(std::string host, int port) : m_host(std::move(host)), m_port(port) {}
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // The realm with exactly this name, or null.
    CAuthRealm* FindRealm(const std::string& name) const;
    CAuthRealm* AddRealm(const std::string& name);

    std::vector<std::unique_ptr<CAuthSetup>>& Setups() { return m_setups; }
    const std::vector<std::unique_ptr<CAuthRealm>>& Realms() const { return m_realms; }

private:
    std::string m_host;
    int m_port;
    std::vector<std::unique_ptr<CAuthSetup>> m_setups;
    std::vector<std::unique_ptr<CAuthRealm>> m_realms;
};

// What the store asks the user. Absent entries: the prompt counts as cancelled, a Yes/No as No.
struct CAuthPrompts {
    // The credentials dialog with the prompt above the user field; true on OK, with what was typed.
    std::function<bool(const std::string& prompt, std::string& user, std::string& password)>
        askCredentials;
    // A message box with OK.
    std::function<void(const std::string& text)> message;
    // A message box with Yes and No; true for Yes.
    std::function<bool(const std::string& text)> askYesNo;
};

class CAuthManager {
public:
    CAuthManager() = default;
    ~CAuthManager();
    CAuthManager(const CAuthManager&) = delete;
    CAuthManager& operator=(const CAuthManager&) = delete;

    void SetPrompts(CAuthPrompts prompts) { m_prompts = std::move(prompts); }

    // The "Authorization: ...\r\n" line for a request of the URL, or "" (may ask the user).
    std::string ComposeAuthHeader(const std::string& url);
    // For a 401 answer to a request of requestUrl: true when the request is to be repeated.
    // sentCredentials tells whether that very request carried an Authorization line; the answer
    // is judged against it (not against whatever request started last), so a realm is only ever
    // set up for the host and port that asked.
    bool ShouldRetryWithAuth(const std::string& header, const std::string& requestUrl,
                             bool sentCredentials);

    CAuthServer* FindServer(const std::string& host, int port) const;
    CAuthSetup* FindSetup(const std::string& host, int port, const std::string& path) const;
    CAuthServer* AddServer(const std::string& host, int port);
    CAuthSetup* AddSetup(CAuthServer* server, const std::string& protectionTemplate,
                         std::vector<int> validSchemes, CAuthArgTable arguments);
    static void ReplaceSetupArgs(CAuthSetup* setup, CAuthArgTable arguments);
    void DeleteServer(CAuthServer* server);
    static void DeleteSetup(CAuthSetup* setup);

    static bool MatchTemplate(const std::string& protectionTemplate, const std::string& path);
    // 2 (Basic) when the setup offers it, else 0.
    static int SelectScheme(const CAuthSetup* setup);
    // The Base64 credentials of the setup's realm for the scheme ("" for none); asks the user
    // when the realm is new or the setup is to ask again.
    std::string ComposeAuthCookie(int scheme, CAuthSetup* setup);

    // What the most recently started request left behind.
    CAuthSetup* CurrentSetup() const { return m_current; }
    const std::string& LastHost() const { return m_lastHost; }
    int LastPort() const { return m_lastPort; }
    const std::string& LastPath() const { return m_lastPath; }
    const std::vector<std::unique_ptr<CAuthServer>>& Servers() const { return m_servers; }

private:
    bool WaitsForDialog(int scheme, const CAuthSetup* setup) const;

    CAuthSetup* m_current = nullptr;
    std::string m_lastHost;
    int m_lastPort = 0;
    std::string m_lastPath;
    std::vector<std::unique_ptr<CAuthServer>> m_servers;
    CAuthPrompts m_prompts;
    // The realm whose credentials dialog is open: one dialog at a time, and a request needing
    // that realm meanwhile goes without a line.
    const CAuthRealm* m_asking = nullptr;
};

// The token at pos in text: blanks (codes 1 to 32) are skipped; a token in double quotes runs to
// the next quote not escaped by a backslash (the backslash stays in it), any other to the next
// blank. pos moves behind the character that ended the token. None at the end of the text.
std::optional<std::string> NextAuthToken(const std::string& text, std::size_t& pos);
// The arguments of a challenge: name=value or name="value" items separated by commas; an item
// without a name is named by its position ("1", "2", ...).
CAuthArgList ParseAuthArgList(const std::string& text);
// The template of a protected area when the server names none: the path's directory + "*".
std::string DefaultProtectionTemplate(const std::string& path);
// RFC 1521 Base64.
std::string Base64Encode(const unsigned char* bytes, std::size_t length);
inline std::string Base64Encode(const std::string& text) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
