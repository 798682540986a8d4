// The file stream, and the handle stream it writes through, built against stand-ins for their
// system calls, to reach the paths the system takes only rarely: a close that fails, a write
// interrupted by a signal or cut short, a failure after the file was opened.

#include "support/PosixMock.h"

#include "rtl/FileStream.cpp"
#include "rtl/HandleStream.cpp"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using posix_mock::StandIns;

namespace {

class FileStreamSeam : public testing::Test {
protected:
    void TearDown() override { StandIns = {}; }

    // Counts the closes, each of which really closes.
    void CountCloses()
    {
        StandIns.close = [this](int handle) {
            ++closes;
            return ::close(handle);
        };
    }

    TempFolder folder;
    int closes = 0;
};

} // namespace

TEST_F(FileStreamSeam, AFailingCloseRaisesAndIsNeverRetried)
{
    for (const int errorNumber : {EIO, EINTR, ENOSPC}) {
        SCOPED_TRACE(std::strerror(errorNumber));
        closes = 0;
        StandIns.close = [&](int handle) {
            ++closes;
            ::close(handle); // the handle is gone, whatever close reports
            errno = errorNumber;
            return -1;
        };
        {
            TFileStream stream("page");
            stream.WriteBuffer("bytes");
            EXPECT_RAISES(stream.Close(), EWriteError, "Stream write error");
        }
        EXPECT_EQ(closes, 1) << "neither retried nor closed again when the stream goes";
    }
}

TEST_F(FileStreamSeam, EveryByteLandsThroughInterruptedAndShortWrites)
{
    std::string page;
    for (int i = 0; page.size() < 300'000; ++i)
        page += "line " + std::to_string(i) + "<br>\r\n";
    int calls = 0;
    StandIns.write = [&](int handle, const void* bytes, size_t count) -> ssize_t {
        ++calls;
        if (calls % 3 == 1) { // a signal arrived before anything was written
            errno = EINTR;
            return -1;
        }
        return ::write(handle, bytes, std::min<size_t>(count, 997 + calls)); // cut short
    };

    TFileStream stream("page");
    stream.WriteBuffer(page);
    stream.Close();
    EXPECT_EQ(ReadFileBytes("page"), page);
    EXPECT_GT(calls, 300);
}

TEST_F(FileStreamSeam, AWriteThatFailsOrMakesNoHeadwayRaisesAndKeepsWhatLanded)
{
    const struct {
        const char* what;
        ssize_t result; // of the second write; the first writes 4 bytes
        int errorNumber;
    } cases[] = {
        {"an error", -1, EIO},
        {"a full disk", -1, ENOSPC},
        {"nothing written", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        StandIns.write = [&](int handle, const void* bytes, size_t) -> ssize_t {
            if (++calls == 1)
                return ::write(handle, bytes, 4);
            errno = c.errorNumber;
            return c.result;
        };
        TFileStream stream("page");
        EXPECT_RAISES(stream.WriteBuffer("abcdefgh"), EWriteError, "Stream write error");
        EXPECT_EQ(calls, 2);
        stream.Close();
        EXPECT_EQ(ReadFileBytes("page"), "abcd");
    }
}

TEST_F(FileStreamSeam, AFailureAfterOpeningNamesTheReasonClosesTheFileAndKeepsItsContent)
{
    const auto fails = [](int errorNumber) {
        return [errorNumber](auto&&...) {
            errno = errorNumber;
            return -1;
        };
    };
    const struct {
        const char* call;
        int errorNumber;
        std::function<void()> breakIt;
    } cases[] = {
        {"fstat", EOVERFLOW, [&] { StandIns.fstat = fails(EOVERFLOW); }},
        {"flock", ENOLCK, [&] { StandIns.flock = fails(ENOLCK); }},
        {"ftruncate", EFBIG, [&] { StandIns.ftruncate = fails(EFBIG); }},
        {"fcntl", EBADF, [&] { StandIns.fcntl = fails(EBADF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        StandIns = {};
        WriteFileBytes("page", "the old page");
        c.breakIt();
        closes = 0;
        CountCloses();

        EXPECT_RAISES(TFileStream("page"), EFCreateError,
                      "Cannot create file \"" + folder.Path() + "/page\". " + SysErrorMessage(c.errorNumber));
        EXPECT_EQ(closes, 1) << "the file is not left open";
        EXPECT_EQ(ReadFileBytes("page"), "the old page");
    }
}
