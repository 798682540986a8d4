#include "rtl/LargeBuffer.h"
#include "rtl/MappedBlocks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

// Whether the page at address is mapped into the process.
bool IsMapped(const char* address)
{
    unsigned char resident = 0;
    void* const page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(MappedUnit - 1));
    return ::mincore(page, MappedUnit, &resident) == 0 || errno != ENOMEM;
}

std::string Pattern(std::size_t seed, std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (seed * 7 + i / 4096) % 26);
    return bytes;
}

} // namespace

// The buffer moves from the heap to blocks of the system's and between those, keeping every byte.
TEST(TLargeBuffer, KeepsItsBytesWhileGrowingFromTheHeapIntoMappedBlocks)
{
    TLargeBuffer buffer;
    std::string expected;
    for (const std::size_t step : {1000u, 100'000u, 2'000'000u, 1'000'000u, 5'000'000u}) {
        const std::string bytes = Pattern(step, step);
        buffer.Append(bytes);
        expected += bytes;
        ASSERT_GE(buffer.Capacity(), buffer.Size());
        ASSERT_EQ(std::string_view(buffer.Data(), buffer.Size()), expected) << "after " << step;
    }
    TLargeBuffer moved = std::move(buffer);
    EXPECT_EQ(std::string_view(moved.Data(), moved.Size()), expected);
    moved = TLargeBuffer();
}

// Blocks of the size touched ahead, given back and taken again in any order, many at once: each
// is its own, and stays so while others come and go.
TEST(TLargeBuffer, BlocksTouchedAheadOrReusedAreNeverShared)
{
    std::vector<TLargeBuffer> buffers;
    std::vector<std::string> contents;
    const auto fill = [&](std::size_t seed) {
        TLargeBuffer& buffer = buffers.emplace_back();
        buffer.Reserve(TouchedBlockSize);
        ASSERT_EQ(buffer.Capacity(), TouchedBlockSize);
        contents.push_back(Pattern(seed, TouchedBlockSize));
        buffer.Append(contents.back());
    };
    for (std::size_t seed = 0; seed < 12; ++seed)
        fill(seed);
    for (std::size_t i = 0; i < buffers.size(); i += 2) { // every other one given back
        buffers[i] = TLargeBuffer();
        contents[i].clear();
    }
    for (std::size_t seed = 100; seed < 110; ++seed)
        fill(seed);
    for (std::size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(std::string_view(buffers[i].Data(), buffers[i].Size()), contents[i]) << "buffer " << i;
}

// Kept blocks go back to the system when asked, and are gone from the process.
TEST(TLargeBuffer, KeptBlocksAreUnmappedWhenReleased)
{
    std::vector<const char*> given;
    for (int i = 0; i < 4; ++i) {
        TLargeBuffer buffer;
        buffer.Reserve(TouchedBlockSize);
        buffer.Append("x");
        given.push_back(buffer.Data());
    }
    ReleaseKeptBlocks();
    for (const char* block : given)
        EXPECT_FALSE(IsMapped(block));
}
