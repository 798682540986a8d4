#pragma once

#include "rtl/Stream.h"

#include <string>
#include <string_view>

// A file created or replaced for exclusive use. The constructor takes the exclusive hold before it
// discards the old content, so a file that another holder has locked is left untouched. Its system
// calls go through QUILLFOG_POSIX_CALL (rtl/PosixCall.h).
class TFileStream : public TStream {
public:
    // Raises EFCreateError, naming the full path and the reason, when the file cannot be created or
    // held, or is neither a regular file nor a character device (a named pipe, a socket): opening
    // never waits for a reader, and a page goes only where it is kept.
    explicit TFileStream(const std::string& fileName);
    ~TFileStream() override;

    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Writes every byte or raises EWriteError.
    void WriteBuffer(std::string_view bytes) override;

    // Closes the file; an error the system reports on closing raises EWriteError, since the bytes
    // may not have reached the file. The destructor closes a file that is still open, quietly.
    void Close();

private:
    int FHandle = -1;
};
