// Fixture files written once per test run by a committed script of tests/image into a
// temporary directory of their own (removed at the end), with the manifest of names it made.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ScriptFixtures {
public:
    // script: a file name in tests/image, run as "python3 SCRIPT OUTDIR".
    explicit ScriptFixtures(const std::string& script) {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "qor_fixtures_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            m_error = "no temporary directory";
            return;
        }
        m_path = tmpl;
        const std::string cmd = "python3 '" QOR_SOURCE_DIR "/tests/image/" + script + "' '" +
                                m_path.string() + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) m_error += buf;
        const int rc = p ? pclose(p) : -1;
        m_ok = rc == 0;
        if (!m_ok) m_error = script + " failed (" + std::to_string(rc) + "): " + m_error;
    }
    ~ScriptFixtures() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ScriptFixtures(const ScriptFixtures&) = delete;
    ScriptFixtures& operator=(const ScriptFixtures&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        std::ifstream in(m_path / "manifest.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) names.push_back(line);
        return names;
    }
    bool Has(const std::string& file) const { return std::filesystem::exists(m_path / file); }
    std::string Read(const std::string& file) const {
        std::ifstream in(m_path / file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path m_path;
    bool m_ok = false;
    std::string m_error;
};
