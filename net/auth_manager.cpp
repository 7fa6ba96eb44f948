// The authentication store. Everything here runs on the user-interface thread (the loader's start
// and its socket notifications); a prompt may run a nested event loop, in which other requests
// come back here.
#include "net/auth_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/url.h"
#include "platform/resource_store.h"

namespace {

// Answers a server's demand for credentials and adds them to later requests. ShouldRetryWithAuth
// reads the reply's header and stores what it finds as a setup: a path template with its schemes
// and arguments, kept under the server of that host and port. ComposeAuthHeader looks up the setup
// for a URL and turns the user and password of its realm into an Authorization line, asking for
// them when the realm is new or the last ones were refused. Setups of one server that name the
// same realm share its credentials. The setup's retry mark and m_asking carry the state between
// these steps while dialogs are open.
constexpr unsigned kNoSchemeId = 20003;
constexpr unsigned kRefusedId = 61232;
constexpr unsigned kPromptId = 61233;

struct SchemeName {
    const char* read;
    const char* written;
};
// Indexed by scheme code, so the rows have to stay in the order of the codes. The first text is
// matched against a header without regard to case, the second is the spelling sent back.
constexpr SchemeName kSchemeNames[kAuthSchemeCount] = {
    {"", "UNKNOWN"},
    {"NONE", "None"},
    {"BASIC", "Basic"},
    {"PUBKEY", "Pubkey"},
    {"KERBEROSV4", "KerberosV4"},
    {"KERBEROSV5", "KerberosV5"},
};

bool EqualNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // toupper takes only unsigned char values (or EOF), hence the casts for bytes above 0x7F.
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// %1 and %2 of a resource string.
std::string Substitute(std::string text, const std::string& first, const std::string& second) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%' || (text[i + 1] != '1' && text[i + 1] != '2')) continue;
        const std::string& with = text[i + 1] == '1' ? first : second;
        text.replace(i, 2, with);
        // Stops on the last character put in, so that ++i lands behind it and a "%1" inside a
        // realm name is not replaced in its turn. For an empty text the subtraction wraps and ++i
        // brings i back to the same place.
        i += with.size() - 1;
    }
    return text;
}

std::string TrimBlanksAndTabs(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlankOrTab(s[b])) ++b;
    while (e > b && IsBlankOrTab(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Host, port and path of a request's URL.
struct RequestPlace {
    std::string host;
    // Stands unless GetHostPort stores another port.
    int port = 80;
    std::string path;
};
RequestPlace PlaceOf(const std::string& url) {
    CUrl u(nullptr, url);
    RequestPlace p;
    p.host = u.GetHostPort(&p.port);
    p.path = u.GetPath();
    return p;
}

}  // namespace

int AuthSchemeFromName(const std::string& name) {
    // Starts at 1 because row 0 has an empty name, which an empty input would match.
    for (int code = 1; code < kAuthSchemeCount; ++code)
        if (EqualNoCase(name, kSchemeNames[code].read)) return code;
    return kAuthUnknown;
}

const char* AuthSchemeName(int code) {
    return code >= 0 && code < kAuthSchemeCount ? kSchemeNames[code].written : "A-BUG";
}

// The first argument of that exact name wins, letter case included. A scheme out of range, a
// scheme without a list and a missing argument all give an empty string, so callers can't tell
// them from an empty value.
std::string CAuthSetup::GetArg(int scheme, const std::string& name) const {
    if (scheme < 0 || scheme >= kAuthSchemeCount || !arguments[scheme]) return std::string();
    for (const CAuthArg& a : *arguments[scheme])
        if (a.name == name) return a.value;
    return std::string();
}

CAuthRealm::~CAuthRealm() {
    // What the user typed does not stay behind in freed memory.
    std::fill(password.begin(), password.end(), '\0');
    std::fill(user.begin(), user.end(), '\0');
}

CAuthRealm* CAuthServer::FindRealm(const std::string& name) const {
    for (const auto& r : m_realms)
        if (r->name == name) return r.get();
    return nullptr;
}

// Does not look for a realm of the same name; ComposeAuthCookie calls FindRealm first. Each realm
// is allocated on its own, so its address holds when the list grows, which m_asking and the
// pointer kept across the dialog rely on.
CAuthRealm* CAuthServer::AddRealm(const std::string& name) {
    m_realms.push_back(std::make_unique<CAuthRealm>());
    m_realms.back()->name = name;
    return m_realms.back().get();
}

CAuthManager::~CAuthManager() {
    m_current = nullptr;
    m_servers.clear();
}

// Host and port must both match exactly; an empty host finds nothing.
CAuthServer* CAuthManager::FindServer(const std::string& host, int port) const {
    if (host.empty()) return nullptr;
    for (const auto& s : m_servers)
        if (s->Port() == port && s->Host() == host) return s.get();
    return nullptr;
}

// The setup added first wins when several templates match, not the most specific one. An empty
// host or path matches no setup, not even one with the template "*".
CAuthSetup* CAuthManager::FindSetup(const std::string& host, int port,
                                    const std::string& path) const {
    if (host.empty() || path.empty()) return nullptr;
    CAuthServer* server = FindServer(host, port);
    if (!server) return nullptr;
    for (const auto& setup : server->Setups())
        if (MatchTemplate(setup->protectionTemplate, path)) return setup.get();
    return nullptr;
}

// Adds without a check for duplicates: FindServer returns the first match, so a second entry for
// the same host and port would never be found.
CAuthServer* CAuthManager::AddServer(const std::string& host, int port) {
    m_servers.push_back(std::make_unique<CAuthServer>(host, port));
    return m_servers.back().get();
}

CAuthSetup* CAuthManager::AddSetup(CAuthServer* server, const std::string& protectionTemplate,
                                   std::vector<int> validSchemes, CAuthArgTable arguments) {
    if (!server) return nullptr;
    auto setup = std::make_unique<CAuthSetup>();
    // The way back from a setup to its server, needed to reach the realms and to delete the setup.
    // The server owns the setup, so the pointer must not be used once the server is gone.
    setup->server = server;
    setup->protectionTemplate = protectionTemplate;
    setup->validSchemes = std::move(validSchemes);
    setup->arguments = std::move(arguments);
    server->Setups().push_back(std::move(setup));
    return server->Setups().back().get();
}

// Swaps the whole table: a scheme the new one lacks has no arguments afterwards. The setup's
// validSchemes and template stay as they were.
void CAuthManager::ReplaceSetupArgs(CAuthSetup* setup, CAuthArgTable arguments) {
    if (setup) setup->arguments = std::move(arguments);
}

void CAuthManager::DeleteServer(CAuthServer* server) {
    // Has to come before the erase, since it reads the server through m_current, and that setup
    // goes with its server.
    if (m_current && m_current->server == server) m_current = nullptr;
    std::erase_if(m_servers, [server](const auto& s) { return s.get() == server; });
}

void CAuthManager::DeleteSetup(CAuthSetup* setup) {
    if (!setup || !setup->server) return;
    std::erase_if(setup->server->Setups(), [setup](const auto& s) { return s.get() == setup; });
}

bool CAuthManager::MatchTemplate(const std::string& protectionTemplate, const std::string& path) {
    const std::string& t = protectionTemplate;
    std::size_t i = 0;
    // A '*' of the template is always the wildcard, also where the path has a '*' of its own.
    while (i < t.size() && t[i] != '*' && i < path.size() && t[i] == path[i]) ++i;
    if (i == t.size()) return i == path.size();
    if (t[i] != '*') return false;
    const std::size_t tail = t.size() - i - 1;
    const std::size_t rest = path.size() - std::min(i, path.size());
    // The length test keeps the tail from overlapping the part already matched: "/a*a" does not
    // fit "/a", where nothing is left for the last 'a'.
    return rest >= tail && path.compare(path.size() - tail, tail, t, i + 1, tail) == 0;
}

// Basic is taken wherever it stands in the server's list. A setup that offers only other schemes
// gives kAuthUnknown, which makes ComposeAuthHeader show its message instead of composing a
// cookie.
int CAuthManager::SelectScheme(const CAuthSetup* setup) {
    if (!setup) return kAuthNone;
    const auto& v = setup->validSchemes;
    return std::find(v.begin(), v.end(), int{kAuthBasic}) != v.end() ? kAuthBasic : kAuthUnknown;
}

// Returns the complete header line with its CR LF, or an empty string when nothing is to be sent.
// It may open a dialog and so come back only after other requests have run through here.
std::string CAuthManager::ComposeAuthHeader(const std::string& url) {
    const RequestPlace place = PlaceOf(url);
    m_lastPort = place.port;
    if (!place.host.empty()) m_lastHost = place.host;
    if (!place.path.empty()) m_lastPath = place.path;

    CAuthSetup* setup = FindSetup(place.host, place.port, place.path);
    m_current = setup;
    if (!setup) return std::string();

    const int scheme = SelectScheme(setup);
    std::string cookie;
    if (scheme == kAuthBasic || scheme == kAuthPubkey) {
        // The setup's retry is left for the open dialog's own request.
        if (WaitsForDialog(scheme, setup)) return std::string();
        cookie = ComposeAuthCookie(scheme, setup);
    } else if (!setup->warned) {
        // Once per setup: every image under it would show the same box again.
        setup->warned = true;
        if (m_prompts.message)
            m_prompts.message(
                Substitute(platform::LoadResString(kNoSchemeId), AuthSchemeName(scheme), ""));
    }
    // Cleared only after the cookie is composed, because ComposeAuthCookie reads the mark to
    // decide whether to ask again. Left at 1, it would open the dialog for every later request.
    setup->retry = 0;
    if (cookie.empty()) return std::string();
    return std::string("Authorization: ") + AuthSchemeName(scheme) + " " + cookie + "\r\n";
}

std::string CAuthManager::ComposeAuthCookie(int scheme, CAuthSetup* setup) {
    if ((scheme != kAuthBasic && scheme != kAuthPubkey) || !setup || !setup->arguments[scheme] ||
        !setup->server)
        return std::string();
    const std::string realmName = setup->GetArg(scheme, "realm");
    // Without a realm name there is nothing to file the credentials under, and the prompt could
    // not say what they are for.
    if (realmName.empty()) return std::string();

    if (WaitsForDialog(scheme, setup)) return std::string();
    CAuthServer* server = setup->server;
    CAuthRealm* realm = server->FindRealm(realmName);
    const bool isNew = realm == nullptr;
    if (isNew) realm = server->AddRealm(realmName);

    // A realm already known is used without asking, also by other setups of the same server. Only
    // the retry mark, set after a refusal, asks for it again.
    if (isNew || setup->retry == 1) {
        const std::string prompt =
            Substitute(platform::LoadResString(kPromptId), realmName,
                       server->Host().empty() ? std::string("??") : server->Host());
        std::string user;
        std::string password;
        // Set for the length of the dialog, so that requests coming in through its event loop are
        // held back by WaitsForDialog.
        m_asking = realm;
        const bool ok =
            m_prompts.askCredentials && m_prompts.askCredentials(prompt, user, password);
        m_asking = nullptr;
        if (!ok) {
            std::fill(password.begin(), password.end(), '\0');
            return std::string();
        }
        // The realm is changed only after the dialog was confirmed; a cancelled second prompt
        // leaves the earlier user and password in place.
        realm->user = std::move(user);
        realm->password = std::move(password);
    }
    return Base64Encode(realm->user + ":" + realm->password);
}

// True when this request would need the open dialog's realm or a dialog of its own: its realm is
// not there yet, is the one being asked for, or is marked for asking again. A request whose realm
// is complete goes on, so one m_asking pointer is enough.
bool CAuthManager::WaitsForDialog(int scheme, const CAuthSetup* setup) const {
    // While a realm's dialog is open its fields are not yet what the user means: nothing is sent
    // for it, and no second dialog opens.
    if (!m_asking || !setup->server) return false;
    const CAuthRealm* realm = setup->server->FindRealm(setup->GetArg(scheme, "realm"));
    return realm == nullptr || realm == m_asking || setup->retry == 1;
}

// Returns true when the request is worth repeating, with m_current on the setup to use.
// sentCredentials separates a first demand, which only records the setup, from a refusal of what
// was sent, which asks the user whether to try again.
bool CAuthManager::ShouldRetryWithAuth(const std::string& header, const std::string& requestUrl,
                                       bool sentCredentials) {
    std::vector<int> schemes;
    CAuthArgTable table;
    std::string protectionTemplate;

    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        std::string line = header.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? header.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Drops the status line and the empty line at the end, which carry no field.
        if (line.find(':') == std::string::npos) continue;

        std::size_t pos = 0;
        const std::optional<std::string> t1 = NextAuthToken(line, pos);
        const std::optional<std::string> t2 = NextAuthToken(line, pos);
        if (!t1 || !t2) continue;
        const std::string rest = line.substr(std::min(pos, line.size()));
        if (EqualNoCase(*t1, "WWW-Authenticate:")) {
            const int code = AuthSchemeFromName(*t2);
            // Schemes not in the table are passed over, so a known one on another line still
            // counts. If none is known, the list stays empty and the request is not repeated.
            if (code == kAuthUnknown) continue;
            schemes.push_back(code);
            // When a scheme appears on several lines, the arguments of the last one stay.
            table[code] = std::make_unique<CAuthArgList>(ParseAuthArgList(rest));
        } else if (EqualNoCase(*t1, "WWW-Protection-Template:")) {
            protectionTemplate = *t2;
        }
    }

    if (schemes.empty()) {
        m_current = nullptr;
        return false;
    }
    const RequestPlace place = PlaceOf(requestUrl);
    // Nothing could ever be sent to a request without a host.
    if (place.host.empty()) {
        m_current = nullptr;
        return false;
    }
    CAuthSetup* setup = FindSetup(place.host, place.port, place.path);
    if (!sentCredentials || !setup) {
        if (setup) {
            // The area is known already (its dialog was open, or it was cancelled): it is not
            // set up a second time.
            ReplaceSetupArgs(setup, std::move(table));
            m_current = setup;
            return true;
        }
        CAuthServer* server = FindServer(place.host, place.port);
        if (!server) server = AddServer(place.host, place.port);
        // The reply named no area, so the directory of the refused path is taken: requests beside
        // or below it then carry the credentials at once.
        if (protectionTemplate.empty()) protectionTemplate = DefaultProtectionTemplate(place.path);
        m_current = AddSetup(server, protectionTemplate, std::move(schemes), std::move(table));
        return true;
    }

    // The credentials this request carried were refused.
    ReplaceSetupArgs(setup, std::move(table));
    m_current = setup;
    // Without a callback the answer counts as no.
    const bool again =
        m_prompts.askYesNo && m_prompts.askYesNo(platform::LoadResString(kRefusedId));
    if (!again) {
        m_current = nullptr;
        return false;
    }
    // Makes the next ComposeAuthHeader for this setup open the dialog instead of sending the
    // refused credentials again.
    setup->retry = 1;
    return true;
}

// Reads one token from pos and moves pos behind it and the one character that ended it. Nothing is
// returned at the end of the text or at a zero byte, whereas a pair of quotes with nothing between
// them gives an empty token.
std::optional<std::string> NextAuthToken(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && text[pos] != '\0' && static_cast<unsigned char>(text[pos]) <= 0x20)
        ++pos;
    if (pos >= text.size() || text[pos] == '\0') return std::nullopt;
    std::string token;
    if (text[pos] == '"') {
        ++pos;
        while (pos < text.size() && text[pos] != '"') {
            // An escaped character is copied along with its backslash, so \" does not end the
            // token and both characters stay in it.
            if (text[pos] == '\\' && pos + 1 < text.size()) token += text[pos++];
            token += text[pos++];
        }
    } else {
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 0x20)
            token += text[pos++];
    }
    if (pos < text.size()) ++pos;  // the quote or blank that ended the token
    return token;
}

// Splits a comma-separated list into names and values; an item without '=' gets its position as
// its name. realm="My Area", abc, x=1 gives realm with My Area, 2 with abc, and x with 1: the
// count includes the named items.
CAuthArgList ParseAuthArgList(const std::string& text) {
    CAuthArgList list;
    std::size_t pos = 0;
    int item = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        while (pos < n && IsBlankOrTab(text[pos])) ++pos;
        if (pos >= n) break;
        ++item;
        const std::size_t nameEnd = text.find_first_of("=,", pos);
        const std::size_t stop = nameEnd == std::string::npos ? n : nameEnd;
        const std::string name = TrimBlanksAndTabs(text.substr(pos, stop - pos));
        pos = stop;
        if (pos < n && text[pos] == '=') {
            ++pos;
            while (pos < n && IsBlankOrTab(text[pos])) ++pos;
            std::string value;
            if (pos < n && text[pos] == '"') {
                // The value runs to the next quote, so commas inside it do not split it; without a
                // closing quote it takes the rest of the text.
                const std::size_t close = text.find('"', pos + 1);
                const std::size_t valueEnd = close == std::string::npos ? n : close;
                value = text.substr(pos + 1, valueEnd - pos - 1);
                pos = close == std::string::npos ? n : close + 1;
                while (pos < n && IsBlankOrTab(text[pos])) ++pos;
                if (pos < n && text[pos] == ',') ++pos;
            } else {
                const std::size_t comma = text.find(',', pos);
                const std::size_t valueEnd = comma == std::string::npos ? n : comma;
                value = TrimBlanksAndTabs(text.substr(pos, valueEnd - pos));
                pos = comma == std::string::npos ? n : comma + 1;
            }
            list.push_back({name, value});
        } else {
            list.push_back({std::to_string(item), name});
            if (pos < n) ++pos;  // the ','
        }
    }
    return list;
}

std::string DefaultProtectionTemplate(const std::string& path) {
    if (path.empty()) return "*";
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "*";
}

// Packs three bytes into 24 bits and writes them as four characters of 6 bits each: "a:b" is
// 0x613A62, the indexes 24, 19, 41 and 34, and so "YTpi". Empty input gives an empty string.
std::string Base64Encode(const unsigned char* bytes, std::size_t length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        const unsigned v = (unsigned{bytes[i]} << 16) |
                           (left > 1 ? unsigned{bytes[i + 1]} << 8 : 0u) |
                           (left > 2 ? unsigned{bytes[i + 2]} : 0u);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // Missing bytes count as zero in v, and '=' takes the place of characters that would hold
        // only such bits: one byte left over ends in "==", two end in "=".
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}
