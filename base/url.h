// CUrl: one URL as text with an optional base URL. Setting a text resolves it against the base by
// the program's own rules (which differ from the URL standards in places); the getters split a
// URL into scheme, host and port, path and fragment. Every document owns one for its address.
#pragma once
#include <functional>
#include <string>

#include "platform/live_registry.h"

class CUrl : public platform::QorTagged {
public:
    explicit CUrl(CUrl* base = nullptr);
    CUrl(CUrl* base, const std::string& text);

    // The text resolved against the base, as CUrl(base, text).m_url, without listing a URL
    // object in the live-object registry: for callers that only want the resolved text.
    static std::string ResolvedText(CUrl* base, const std::string& text);

    // Replaces the URL by the resolution of the text against the base. Never fails.
    CUrl& Resolve(const std::string& text);

    // The scheme in lower case (from the base when the URL has none).
    std::string GetScheme() const;
    // The host as written (up to the first '/' behind "://") and the port behind its ':' (80
    // unless given, 0 when not a number); the port is left untouched when the URL has no "://".
    std::string GetHostPort(int* port) const;
    // The path without the fragment; a bare fragment or an empty relative path takes the base's.
    std::string GetPath() const;
    // The text behind the last '#', or empty.
    std::string GetFragment() const;
    // The URL up to the last '#', or the whole URL.
    std::string GetUrlWithoutFragment() const;

    CUrl* GetBase() const { return m_base; }
    void SetBase(CUrl* base) { m_base = base; }

    // Where a URL without a usable base finds one: the URL of the main frame's main document.
    // The frame installs it; without it such a URL has no base.
    static void SetMainDocumentUrlHook(std::function<CUrl*()> hook);

    // True when the text names its own scheme: it does not begin with '.' or '/', and a
    // character other than a decimal digit follows its first ':'.
    static bool HasScheme(const std::string& text);
    // Removes "/./" and "/../" segments in place the program's way.
    static void CollapseDotSegments(std::string& url);

    // The resolved URL text, read directly by the users of the object.
    std::string m_url;

private:
    CUrl(CUrl* base, Unlisted unlisted) : QorTagged(unlisted), m_base(base) {}

    // The base when it passes the tag check, else the main document's URL (stored as the base).
    CUrl* CheckedBase() const;

    // Set while this URL asks its base, so that a cycle of bases ends.
    mutable bool m_recursionGuard = false;
    mutable CUrl* m_base;
};
