// The INI store: parsing and writing the settings file with the rules of the Windows
// private-profile functions, so that settings written by one part of the program read back the
// same everywhere.
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/file_replace.h"

namespace platform {
namespace {

// A settings file this large is not one we wrote; reading only its head keeps a stray huge file
// from taking all memory.
constexpr std::size_t kMaxFileSize = 64u << 20;

// A stray CR (a line end of CR CR LF, or one inside a line) counts as a blank, so that no CR
// ends up at the edge of a name or value where it would vanish on the next read.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Names are looked up trimmed, as the file's own names are trimmed when read.
bool NameIsWritable(const std::string& name, bool isSection) {
    if (name.empty()) return false;
    for (char c : name) {
        if (c == '\n' || c == '\r' || c == '\0') return false;
        if (isSection ? c == ']' : c == '=') return false;
    }
    // A key that starts like a header or a comment would not read back as a key.
    if (!isSection && (name[0] == '[' || name[0] == ';')) return false;
    return true;
}

std::string CleanValue(const std::string& value) {
    std::string v = value.substr(0, value.find('\0'));
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return Trim(v);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buf[8192];
    std::size_t n;
    while (text.size() < kMaxFileSize && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, std::min(n, kMaxFileSize - text.size()));
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) *out = std::move(text);
    return ok;
}

}  // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path)) {
    Reload();
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
    // The first of several sections with the same name is the one Windows reads.
    for (const Section& s : m_sections)
        if (!s.preamble && EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

IniFile::Section* IniFile::FindSection(const std::string& name) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

std::optional<std::string> IniFile::Find(const std::string& section, const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Section* s = FindSection(Trim(section));
    if (!s) return std::nullopt;
    const std::string k = Trim(key);
    for (const Entry& e : s->entries)
        if (!e.raw && EqualNoCase(e.key, k)) return Unquote(e.value);
    return std::nullopt;
}

std::string IniFile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) const {
    std::optional<std::string> v = Find(section, key);
    std::string out = v ? std::move(*v) : def;
    if (out.size() > kProfileValueMax) out.resize(kProfileValueMax);
    return out;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int def) const {
    const std::string v = GetString(section, key);
    if (v.empty()) return def;
    std::size_t i = 0;
    while (i < v.size() && IsBlank(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    // Accumulated as a long long that stops growing past the int range, so that a long row of
    // digits clamps instead of overflowing.
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-n < INT_MIN ? INT_MIN : -n);
    return static_cast<int>(n > INT_MAX ? INT_MAX : n);
}

std::vector<std::string> IniFile::GetKeys(const std::string& section) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> keys;
    const Section* s = FindSection(Trim(section));
    if (!s) return keys;
    for (const Entry& e : s->entries) {
        if (e.raw) continue;
        bool seen = false;
        for (const std::string& k : keys) seen = seen || EqualNoCase(k, e.key);
        if (!seen) keys.push_back(e.key);
    }
    return keys;
}

std::vector<std::string> IniFile::GetSections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    for (const Section& s : m_sections) {
        if (s.preamble) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || EqualNoCase(n, s.name);
        if (!seen) names.push_back(s.name);
    }
    return names;
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    const std::string sec = Trim(section), k = Trim(key);
    if (!NameIsWritable(sec, true) || !NameIsWritable(k, false)) return false;
    const std::string v = CleanValue(value);
    std::lock_guard<std::mutex> lock(m_mutex);
    Section* s = FindSection(sec);
    if (!s) {
        // A new section is set apart from the one before it by a blank line, as people write
        // them; the files' own layout is otherwise kept as it is.
        Section& last = m_sections.back();
        if (!last.preamble && !last.entries.empty() &&
            !(last.entries.back().raw && Trim(last.entries.back().value).empty()))
            last.entries.push_back(Entry{"", "", true});
        m_sections.push_back(Section{sec, {}, false});
        s = &m_sections.back();
    }
    for (Entry& e : s->entries) {
        if (e.raw || !EqualNoCase(e.key, k)) continue;
        if (e.value == v) return true;
        e.value = v;
        return Save();
    }
    // A new key goes after the last key, before the blank lines and comments that close the
    // section and usually belong to what follows.
    std::size_t at = s->entries.size();
    while (at > 0 && s->entries[at - 1].raw) --at;
    s->entries.insert(s->entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{k, v, false});
    return Save();
}

bool IniFile::WriteInt(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Section* s = FindSection(Trim(section));
    if (!s) return true;
    const std::string k = Trim(key);
    // Every copy of the key goes, so that no shadowed duplicate surfaces after the delete.
    std::size_t before = s->entries.size();
    std::erase_if(s->entries, [&](const Entry& e) { return !e.raw && EqualNoCase(e.key, k); });
    return s->entries.size() == before ? true : Save();
}

bool IniFile::DeleteSection(const std::string& section) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string name = Trim(section);
    std::size_t before = m_sections.size();
    std::erase_if(m_sections,
                  [&](const Section& s) { return !s.preamble && EqualNoCase(s.name, name); });
    return m_sections.size() == before ? true : Save();
}

void IniFile::Reload() {
    std::string text;
    if (!ReadWholeFile(m_path, &text)) text.clear();
    ParseText(text);
}

void IniFile::ParseText(const std::string& text) {
    std::vector<Section> sections;
    sections.push_back(Section{"", {}, true});
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (!t.empty() && t[0] == '[') {
            // Windows takes a header without its closing bracket up to the end of the line.
            std::size_t close = t.find(']');
            std::string name =
                Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            sections.push_back(Section{std::move(name), {}, false});
            continue;
        }
        std::size_t eq = t.find('=');
        if (t.empty() || t[0] == ';' || eq == std::string::npos || eq == 0) {
            sections.back().entries.push_back(Entry{"", line, true});
            continue;
        }
        sections.back().entries.push_back(
            Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), false});
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sections = std::move(sections);
}

std::string IniFile::ToText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return TextLocked();
}

std::string IniFile::TextLocked() const {
    // Lines end in LF only: the file is read and written by this program on Linux, where LF is
    // what every editor and tool expects; files written on Windows with CR LF still read, since
    // the reader drops the CR.
    std::string out;
    for (const Section& s : m_sections) {
        if (!s.preamble) out += '[' + s.name + "]\n";
        for (const Entry& e : s.entries) {
            out += e.raw ? e.value : e.key + '=' + e.value;
            out += '\n';
        }
    }
    return out;
}

bool IniFile::Save() {
    const std::string text = TextLocked();
    // A crash or a full disk leaves either the old file or the new one, never half of one.
    return ReplaceFileContents(m_path, text.data(), text.size(), 0600);
}

}  // namespace platform
