/*
 * Sets SIGXFSZ to be ignored on construction and restores the saved action on destruction.
 */
#include "rtl/FileSizeSignal.h"

TFileSizeSignalIgnored::TFileSizeSignalIgnored()
{
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignoring, &FPrevious);
}

TFileSizeSignalIgnored::~TFileSizeSignalIgnored()
{
    ::sigaction(SIGXFSZ, &FPrevious, nullptr);
}
