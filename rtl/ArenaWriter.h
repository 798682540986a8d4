#pragma once

// Where the line store writes the lines the program adds (TLineStore::LineRoom and AddWrittenLine;
// TLineStore is the only user).

#include "rtl/LineIndex.h"
#include "rtl/LineRuns.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>

namespace LineStoreParts {

// Lines the program adds go into arenas that many blocks share, so that ten million lines are some
// hundred allocations, and from 2 MiB on into blocks whose pages were put in place ahead, on
// another core (MappedBlocks.h; BM_LineStoreAddLine, BM_LineStoreGenerate). A line is written at
// the end of the last block's arena while it has room, else at the start of a new arena. The calls
// for a line written into the last block's arena are inline (BM_Generate).
class TArenaWriter {
public:
    // Room for at least room bytes, which the caller writes the line into: after the last block
    // where its run ends its arena and the arena has the room, else in a new arena, the larger the
    // more text there is.
    char* Room(const TBlock* last, std::size_t textSize, std::size_t room)
    {
        // Runs never reach past their buffer's end, so the bytes may go there.
        room = std::max<std::size_t>(room, 2);
        FFresh.reset();
        if (last != nullptr && last->Run.EndsItsBuffer() && last->Run.Buffer->Room() >= room) {
            FWriting = last->Run.Buffer.get();
            return FWriting->End();
        }
        return NewArena(textSize, room);
    }

    // The arena Room gave, once the line is written: a new arena comes with its hold, for a block to
    // take over, which is null where the arena is the last block's. The writer gives up both.
    struct TWritten {
        TBuffer* Arena = nullptr;
        std::shared_ptr<TBuffer> Fresh;
    };
    TWritten Take() noexcept
    {
        assert(FWriting != nullptr && "Room came first");
        return {std::exchange(FWriting, nullptr), std::move(FFresh)};
    }

private:
    char* NewArena(std::size_t textSize, std::size_t room);

    // A plain pointer, so that a line added to the last block's arena costs no count of its
    // references, which take atomic operations once the process has a second thread
    // (BM_LineStoreGenerate).
    TBuffer* FWriting = nullptr;
    std::shared_ptr<TBuffer> FFresh; // a new arena, until a block takes it
};

} // namespace LineStoreParts
