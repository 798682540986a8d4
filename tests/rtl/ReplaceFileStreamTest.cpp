#include "rtl/Exceptions.h"
#include "rtl/HandleStream.h"
#include "rtl/ReplaceFileStream.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder's entries besides the ones named: what a failed or finished replacement left.
std::vector<std::string> OtherEntries(const std::string& folder, std::initializer_list<std::string> named)
{
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(named.begin(), named.end(), name) == named.end())
            others.push_back(name);
    }
    return others;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The process's umask for the life of the object.
class TUmask {
public:
    explicit TUmask(mode_t mask) : FPrevious(::umask(mask)) {}
    ~TUmask() { ::umask(FPrevious); }

private:
    mode_t FPrevious;
};

void Replace(const std::string& fileName, const std::string& bytes)
{
    TReplaceFileStream stream(fileName);
    stream.WriteBuffer(bytes);
    stream.Commit();
}

} // namespace

TEST(TReplaceFileStream, ANewFileGetsTheUsualPermissionsAndNothingIsLeftBeside)
{
    TempFolder folder;
    for (const auto& [mask, mode] :
         {std::pair{mode_t{022}, mode_t{0644}}, std::pair{mode_t{077}, mode_t{0600}}}) {
        const TUmask umask(mask);
        fs::remove("page");
        Replace("page", "new page");
        EXPECT_EQ(ReadFileBytes("page"), "new page");
        EXPECT_EQ(ModeOf("page"), mode) << "umask " << mask;
        EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});
    }
}

TEST(TReplaceFileStream, AnOldFileIsReplacedWholeAndKeepsItsPermissions)
{
    TempFolder folder;
    WriteFileBytes("page", "a much longer old page");
    fs::permissions("page", fs::perms(0604));
    // A reader that opened the old page goes on reading it whole.
    const int reader = ::open("page", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    Replace("page", "new");
    EXPECT_EQ(ReadFileBytes("page"), "new");
    EXPECT_EQ(ModeOf("page"), 0604u);
    char old[64] = {};
    EXPECT_EQ(::read(reader, old, sizeof old), 22);
    EXPECT_STREQ(old, "a much longer old page");
    ::close(reader);
    EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});
}

TEST(TReplaceFileStream, UncommittedTheOldFileStaysAndTheTemporaryFileGoes)
{
    TempFolder folder;
    WriteFileBytes("page", "old page");
    {
        TReplaceFileStream stream("page");
        stream.WriteBuffer("half a new pa");
        EXPECT_EQ(OtherEntries(folder.Path(), {"page"}).size(), 1u) << "the temporary file is beside it";
    }
    EXPECT_EQ(ReadFileBytes("page"), "old page");
    EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});
}

TEST(TReplaceFileStream, ALinkIsKeptAndTheFileItLeadsToReplaced)
{
    TempFolder folder;
    fs::create_directory("pages");
    WriteFileBytes("pages/real", "old page");
    fs::create_symlink("pages/real", "link");

    Replace("link", "new page");
    EXPECT_TRUE(fs::is_symlink("link"));
    EXPECT_EQ(ReadFileBytes("pages/real"), "new page");
    EXPECT_EQ(OtherEntries(folder.Path() + "/pages", {"real"}), std::vector<std::string>{});
}

TEST(TReplaceFileStream, WhatCannotBeReplacedIsRefusedAndLeftAsItWas)
{
    TempFolder folder;
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    WriteFileBytes("file", "a file where a folder should be");
    fs::create_symlink("/dev/full", "device");
    // An empty name stands as it is: there is no file to resolve it to.
    const std::string at = folder.Path() + "/";
    const struct {
        std::string fileName;
        std::string reason;
    } cases[] = {
        {"folder", "Is a directory"},
        {"pipe", "Is a named pipe"},
        {"device", "Is a character device"},
        {"file/page", "Not a directory"},
        {"missing/page", "No such file or directory"},
        {"folder/", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_RAISES(TReplaceFileStream{c.fileName}, EFCreateError,
                      "Cannot create file \"" + (c.fileName.empty() ? "" : at + c.fileName) + "\". " +
                          c.reason);
    }
    EXPECT_EQ(ReadFileBytes("file"), "a file where a folder should be");
    EXPECT_TRUE(fs::is_empty("folder"));
    EXPECT_EQ(OtherEntries(folder.Path(), {"folder", "pipe", "file", "device"}), std::vector<std::string>{});
}

TEST(THandleStream, WritesToTheHandleAndReportsAFullDisk)
{
    TempFolder folder;
    const int handle = ::open("out", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(handle, 0);
    THandleStream(handle).WriteBuffer("bytes");
    ::close(handle);
    EXPECT_EQ(ReadFileBytes("out"), "bytes");

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_RAISES(THandleStream(full).WriteBuffer("bytes"), EWriteError, "Stream write error");
    ::close(full);
}
