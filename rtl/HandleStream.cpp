/*
 * Pushes a view out through repeated write calls, dropping each accepted prefix until nothing
 * remains.
 */
#include "rtl/HandleStream.h"

#include "rtl/Exceptions.h"
#include "rtl/PosixCall.h"

#include <cerrno>

#include <unistd.h>

void THandleStream::WriteBuffer(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = QUILLFOG_POSIX_CALL(write(FHandle, bytes.data(), bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw EWriteError(errno);
        // Zero bytes accepted means no progress, so raising here stops an endless loop; there is
        // no errno to report.
        if (written == 0)
            throw EWriteError();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}
