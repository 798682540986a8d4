#include "rtl/Exceptions.h"
#include "rtl/FileStream.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TEST(TFileStream, ReplacesTheOldContent)
{
    TempFolder folder;
    WriteFileBytes("page", "a much longer old content");
    TFileStream stream("page");
    stream.WriteBuffer("new");
    stream.Close();
    EXPECT_EQ(ReadFileBytes("page"), "new");
}

TEST(TFileStream, LeavesAFileAnotherHolderHasLockedUntouched)
{
    TempFolder folder;
    WriteFileBytes("page", "held elsewhere");
    const int other = ::open("page", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    EXPECT_RAISES(TFileStream("page"), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/page\". Resource temporarily unavailable");
    EXPECT_EQ(ReadFileBytes("page"), "held elsewhere");
    ::close(other);
}
