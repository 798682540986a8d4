#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "page/GeneratedPage.h"
#include "page/PageWriter.h"
#include "rtl/Exceptions.h"

#include "support/ExpectRaises.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps what is written, and the size of each write.
class TRecordingStream : public TStream {
public:
    void WriteBuffer(std::string_view bytes) override
    {
        Bytes += bytes;
        Writes.push_back(bytes.size());
    }

    std::string Bytes;
    std::vector<std::size_t> Writes;
};

// Refuses every write, as a full disk does.
class TFullStream : public TStream {
public:
    void WriteBuffer(std::string_view) override { throw EWriteError(); }
};

// The page of count addresses as MakeAddress draws them after seeding the source.
std::string ExpectedPage(std::uint64_t seed, int count)
{
    RandomSource().Seed(seed);
    std::string page;
    for (int i = 0; i < count; ++i)
        page += std::string(MakeAddress().View()) + "<br>\r\n";
    return page;
}

} // namespace

TEST(WriteGeneratedPage, WritesTheAddressesOfMakeAddressAsMarkedLines)
{
    // Past the buffer several times: lines that do not fit in its end start the next block.
    for (const int count : {1, 7, 100'000}) {
        const std::string expected = ExpectedPage(5, count);
        RandomSource().Seed(5);
        TRecordingStream stream;
        WriteGeneratedPage(stream, count);
        ASSERT_EQ(stream.Bytes, expected) << count << " addresses";
        for (const std::size_t write : stream.Writes)
            EXPECT_LE(write, TPageWriter::BufferSize);
    }
}

TEST(WriteGeneratedPage, NoAddressesWriteNothingAndDrawNothing)
{
    const std::string firstLine = ExpectedPage(9, 1);
    for (const int count : {0, -5, -2147483647 - 1}) {
        RandomSource().Seed(9);
        TRecordingStream stream;
        WriteGeneratedPage(stream, count);
        EXPECT_EQ(stream.Bytes, "") << count;
        EXPECT_TRUE(stream.Writes.empty()) << count;
        EXPECT_EQ(std::string(MakeAddress().View()) + "<br>\r\n", firstLine) << count;
    }
}

TEST(WriteGeneratedPage, AFailedWriteRaisesStreamWriteError)
{
    TFullStream stream;
    EXPECT_RAISES(WriteGeneratedPage(stream, 10), EWriteError, "Stream write error");
}
