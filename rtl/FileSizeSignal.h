#pragma once

#include <csignal>

// Past a file size limit (ulimit -f, a hosting account's quota, a cron job's limits) the kernel
// sends SIGXFSZ, which would end the program without a word, losing whatever it held. Ignored for
// the life of this object, it lets the write fail with EFBIG instead, reported as any failed
// write. The signal's handling before is put back afterwards.
class TFileSizeSignalIgnored {
public:
    TFileSizeSignalIgnored();
    ~TFileSizeSignalIgnored();

    TFileSizeSignalIgnored(const TFileSizeSignalIgnored&) = delete;
    TFileSizeSignalIgnored& operator=(const TFileSizeSignalIgnored&) = delete;

private:
    struct sigaction FPrevious {};
};
