#pragma once

#include "rtl/Stream.h"

#include <string>
#include <string_view>

#include <sys/types.h>

// A file replaced all at once, for a page that is read while it is being renewed: the bytes go
// to a temporary file beside it, which Commit renames over it once they are all on the disk. A
// reader sees the old file or the new one, never a mix; until Commit, and after any failure, the
// old file is as it was, and the temporary file is removed.
class TReplaceFileStream : public TStream {
public:
    // Raises EFCreateError, naming the full path and the reason, when the name is taken by
    // something that is not a regular file (a folder, a named pipe, a device) or the temporary
    // file cannot be made. A link to a regular file is followed: the file it leads to is
    // replaced, and the link kept.
    explicit TReplaceFileStream(const std::string& fileName);
    // Removes the temporary file when Commit has not renamed it.
    ~TReplaceFileStream() override;

    TReplaceFileStream(const TReplaceFileStream&) = delete;
    TReplaceFileStream& operator=(const TReplaceFileStream&) = delete;

    // Writes every byte to the temporary file or raises EWriteError.
    void WriteBuffer(std::string_view bytes) override;

    // Puts the new file in the old one's place: with the old file's permissions and owner where
    // there was one (the usual ones for a new file otherwise), flushed to the disk, then renamed
    // over it. Raises EWriteError when the bytes may not have reached the disk, EFCreateError
    // when the rename is refused; the old file is then as it was.
    void Commit();

    // The temporary file, while there is one.
    const std::string& TemporaryName() const { return FTemporaryName; }

private:
    std::string FFileName;
    std::string FTarget;
    std::string FTemporaryName;
    int FHandle = -1;
    std::size_t FWritten = 0;
    mode_t FMode = 0;
    bool FKeepsOwner = false;
    uid_t FOwner = 0;
    gid_t FGroup = 0;
};
