#include "rtl/ArenaWriter.h"

#include <algorithm>

namespace LineStoreParts {

namespace {

constexpr std::size_t SmallestArena = 64 * 1024;
constexpr std::size_t LargestArena = 2 * 1024 * 1024;

} // namespace

char* TArenaWriter::NewArena(std::size_t textSize, std::size_t room)
{
    FFresh = std::make_shared<TBuffer>(std::max(room, std::clamp(textSize, SmallestArena, LargestArena)));
    FWriting = FFresh.get();
    return FWriting->End();
}

} // namespace LineStoreParts
