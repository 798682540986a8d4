#include "rtl/ArenaWriter.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace LineStoreParts {

namespace {

constexpr std::size_t SmallestArena = 64 * 1024;
constexpr std::size_t LargestArena = 2 * 1024 * 1024;

} // namespace

char* TArenaWriter::Room(const TBlock* last, std::size_t textSize, std::size_t room)
{
    room = std::max<std::size_t>(room, 2);
    FFresh.reset();
    // Runs never reach past their buffer's end, so the bytes may go there.
    if (last != nullptr && last->Run.EndsItsBuffer() && last->Run.Buffer->Room() >= room) {
        FWriting = last->Run.Buffer.get();
        return FWriting->End();
    }
    FFresh = std::make_shared<TBuffer>(std::max(room, std::clamp(textSize, SmallestArena, LargestArena)));
    FWriting = FFresh.get();
    return FWriting->End();
}

TArenaWriter::TWritten TArenaWriter::Take() noexcept
{
    assert(FWriting != nullptr && "Room came first");
    return {std::exchange(FWriting, nullptr), std::move(FFresh)};
}

} // namespace LineStoreParts
