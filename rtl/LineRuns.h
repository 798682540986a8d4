#pragma once

// The line store's own parts, shared by its blocks (LineIndex.h, LineStore.cpp) and its history
// (LineHistory.cpp): the buffers that hold the text's bytes, and the runs of them that blocks and
// steps of the history are made of. Not for use outside the store.

#include "rtl/LargeBuffer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace LineStoreParts {

// Runs the history keeps shared with the blocks from this size on; shorter ones it copies.
inline constexpr std::size_t MinSharedSize = 8 * 1024;

// Bytes shared by runs: a text taken over as it stands, or an arena with room to grow at its
// end. Bytes once in a buffer never change while anyone else holds it; a text that only its own
// block holds may be edited in place.
class TBuffer {
public:
    explicit TBuffer(std::string&& text) : FText(std::move(text)) {}
    explicit TBuffer(std::size_t capacity) : FIsArena(true) { FArena.Reserve(capacity); }

    const char* Data() const noexcept { return FIsArena ? FArena.Data() : FText.data(); }
    std::size_t Size() const noexcept { return FIsArena ? FArena.Size() : FText.size(); }
    std::size_t Room() const noexcept { return FIsArena ? FArena.Capacity() - FArena.Size() : 0; }
    // Adds count bytes at the end, to be written; there must be room for them.
    char* Extend(std::size_t count)
    {
        assert(count <= Room());
        return FArena.Extend(count);
    }
    // Where Extend puts the next bytes, which may be written first.
    char* End() noexcept { return FArena.Data() + FArena.Size(); }
    std::string* Text() noexcept { return FIsArena ? nullptr : &FText; }

private:
    std::string FText;
    TLargeBuffer FArena;
    bool FIsArena = false;
};

inline constexpr std::size_t Uncounted = static_cast<std::size_t>(-1);

// A run of bytes in a shared buffer, and its line ends where they are known.
struct TRun {
    std::shared_ptr<TBuffer> Buffer;
    std::size_t Offset = 0;
    std::size_t Size = 0;
    std::size_t Ends = Uncounted;

    const char* Data() const noexcept { return Buffer->Data() + Offset; }
    std::string_view View() const noexcept { return {Data(), Size}; }
    bool EndsItsBuffer() const noexcept { return Offset + Size == Buffer->Size(); }
    TRun Part(std::size_t from, std::size_t to) const { return {Buffer, Offset + from, to - from}; }
};

using TRuns = std::vector<TRun>;

inline TRun OwnRun(std::string&& bytes)
{
    const std::size_t size = bytes.size();
    return {std::make_shared<TBuffer>(std::move(bytes)), 0, size};
}

inline std::vector<std::string_view> PiecesOf(const TRuns& runs)
{
    std::vector<std::string_view> pieces;
    pieces.reserve(runs.size());
    for (const TRun& run : runs)
        pieces.push_back(run.View());
    return pieces;
}

inline std::size_t SizeOf(const TRuns& runs)
{
    std::size_t size = 0;
    for (const TRun& run : runs)
        size += run.Size;
    return size;
}

// Room for one more element, grown as push_back grows it, so that the push_back after cannot fail.
template <class T>
void MakeRoomForOne(std::vector<T>& items)
{
    if (items.size() == items.capacity())
        items.reserve(std::max<std::size_t>(4, 2 * items.capacity()));
}

} // namespace LineStoreParts
