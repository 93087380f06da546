#pragma once

#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <string>

// The process's resident memory as the kernel reports it, for the benchmarks' memory figures.
namespace ResidentMemory {

// A value of "VmRSS" or "VmHWM" in /proc/self/status, in bytes.
inline std::int64_t statusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// Writing 5 to clear_refs starts the peak resident size over from the current one. Freed heap
// memory is handed back first, so a buffer that reuses it still shows in the peak.
inline void resetPeakResidentSize()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ResidentMemory
