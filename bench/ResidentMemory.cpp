#include "ResidentMemory.h"

#include "rtl/MappedBlocks.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
std::size_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    std::size_t kilobytes = 0;
    std::string unit;
    while (status >> name) {
        if (name == field && status >> kilobytes >> unit)
            return kilobytes * 1024;
        status.ignore(1 << 16, '\n');
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

} // namespace

namespace ResidentMemory {

std::size_t Current()
{
    return StatusBytes("VmRSS:");
}
std::size_t Peak()
{
    return StatusBytes("VmHWM:");
}

void ResetPeak()
{
    // Blocks kept for reuse by earlier work would be counted before it, and reused unseen.
    ReleaseKeptBlocks();
    // Writing 5 to clear_refs sets the peak back to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ResidentMemory
