#pragma once

#include "rtl/Stream.h"

#include <string>
#include <string_view>

#include <sys/types.h>

// A page replaced all at once, for a page that is read while it is being renewed: the bytes go to
// a new file in the page's folder, which Commit puts in the page's place once they are all on the
// disk. A reader sees the old page or the new one, never a mix; until Commit, and after any
// failure, the old page is as it was. Where the file system allows (O_TMPFILE), the new file has
// no name until Commit, so that not even a killed process leaves it behind; elsewhere it is a
// hidden file beside the page, removed on failure.
class TReplaceFileStream : public TStream {
public:
    // Whether Commit waits until the new file is on the disk before it takes the old one's place.
    enum class TFlush {
        // For a page renewed where no one watches (cron): after a crash the page is whole.
        ToTheDisk,
        // For a person waiting on the save: the system writes the page back in its own time, as
        // it wrote the page the window saved in place, and the wait for a flush of the whole page
        // is spared (BM_SaveToFile).
        LeftToTheSystem,
    };

    // Raises EFCreateError, naming the full path and the reason, when the name is taken by
    // something that holds no page (a folder, a named pipe, a socket, a block device), when the
    // old page cannot be written (read-only) or another holder has locked it (flock), and
    // EFolderRefusal when its folder refuses the new file. Opening never waits, not even for a
    // pipe's reader. A link is kept and the file it leads to replaced, or made when it is not
    // there. A character device (/dev/null, /dev/full) cannot be replaced and is written as it
    // stands.
    explicit TReplaceFileStream(const std::string& fileName, TFlush flush = TFlush::ToTheDisk);
    // Drops the new file when Commit has not put it in place.
    ~TReplaceFileStream() override;

    TReplaceFileStream(const TReplaceFileStream&) = delete;
    TReplaceFileStream& operator=(const TReplaceFileStream&) = delete;

    // Writes every byte to the new file or raises EWriteError.
    void WriteBuffer(std::string_view bytes) override;

    // Puts the new file in the old one's place: with the old file's permissions and owner where
    // there was one (the usual ones for a new file otherwise), flushed to the disk as asked, then
    // named beside it and renamed over it. Raises EWriteError when the bytes may not have reached the
    // disk, EFCreateError when the naming is refused; the old file is then as it was.
    void Commit();

    // The new file's name beside the page, while it has one: from the start where the file
    // system makes no unnamed files, else only within Commit.
    const std::string& TemporaryName() const { return FTemporaryName; }

private:
    bool OpenOldFile();
    void MakeNewFile();
    void NameNewFile();

    std::string FFileName;
    std::string FTarget;
    std::string FTemporaryName;
    TFlush FFlush;
    int FHandle = -1;
    // The old page, held locked until the new one has taken its place.
    int FOldHandle = -1;
    // A device, written as it stands.
    bool FInPlace = false;
    std::size_t FWritten = 0;
    mode_t FMode = 0;
    bool FKeepsOwner = false;
    uid_t FOwner = 0;
    gid_t FGroup = 0;
};
