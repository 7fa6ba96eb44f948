// The process's resident memory as the kernel counts it, for benches that set a peak against
// the data they hold.
#pragma once
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace benchmem {

// A size line of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes; 0 when absent.
inline std::size_t StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0)
            return std::strtoull(line.c_str() + n, nullptr, 10) * 1024;
    return 0;
}

// The peak (VmHWM) starts again from the present resident size.
inline void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace benchmem
