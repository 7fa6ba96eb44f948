// Runs the real program as a user would, with a settings directory of the test's own, and waits
// (bounded) for it to close itself: its exit status and its standard error are the result.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_file.h"

extern char** environ;

namespace testsupport {

struct ProgramRun {
    bool started = false;
    bool closedItself = false;  // false: killed when the wait ran out
    int status = 0;             // as waitpid gives it
    std::string err;            // all of standard error
    bool ExitedCleanly() const {
        return closedItself && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// The program greets its first start with the fade banner, which takes 18 s: a run of a test
// counts as a later start unless the test's settings give Defy themselves.
inline void MarkFirstRunDone(const std::filesystem::path& home) {
    platform::IniFile ini((home / "qornet.INI").string());
    if (ini.GetInt("Settings", "Defy", -1) == -1) ini.WriteInt("Settings", "Defy", 1);
}

// Starts program with args, QORNET_HOME=home and QORNET_AUTOCLOSE_MS=autoCloseMs (the rest of
// the environment without other QORNET_ variables); standard error goes to errFile. Waits up to
// waitSeconds for the program to end, then kills it.
// Starts program with args, QORNET_HOME=home and, when autoCloseMs > 0, QORNET_AUTOCLOSE_MS (the
// rest of the environment without other QORNET_ variables); standard output is dropped, standard
// error goes to errFile. The child's id, or 0 when it could not start.
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& home, const std::filesystem::path& errFile,
                          int autoCloseMs) {
    MarkFirstRunDone(home);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> env = {"QORNET_HOME=" + home.string()};
    if (autoCloseMs > 0) env.push_back("QORNET_AUTOCLOSE_MS=" + std::to_string(autoCloseMs));
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("QORNET_", 0) != 0) env.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    std::vector<std::string> argStore = args;
    std::vector<char*> argv = {path.data()};
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& home,
                             const std::filesystem::path& errFile, int autoCloseMs = 1500,
                             int waitSeconds = 30) {
    ProgramRun run;
    const pid_t pid = SpawnProgram(program, args, home, errFile, autoCloseMs);
    run.started = pid > 0;
    if (!run.started) return run;

    // A busy machine may take long, but not for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &run.status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.closedItself = done == pid;
    if (!run.closedItself) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    std::ifstream in(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

}  // namespace testsupport
