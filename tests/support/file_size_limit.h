// Runs a step while the process may write files of at most the given size, so that a write
// fails half-way; a write past it fails with EFBIG instead of raising SIGXFSZ.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <functional>

namespace testsupport {

inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& step) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{}, saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    step();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace testsupport
