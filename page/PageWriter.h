#pragma once

#include "page/PageFormat.h"
#include "rtl/Stream.h"

#include <cstddef>
#include <memory>
#include <string_view>

// Writes the lines of a page to a stream, each followed by CR LF, through a buffer of a fixed
// size. Memory then stays the same whatever the page's size, and the buffer, once touched, is
// written again and again instead of faulting in fresh memory for every megabyte of the page
// (BM_SavePipeline, BM_PageCommand).
class TPageWriter {
public:
    explicit TPageWriter(TStream& stream);
    ~TPageWriter();

    TPageWriter(const TPageWriter&) = delete;
    TPageWriter& operator=(const TPageWriter&) = delete;

    // The line, LineMarker and CR LF.
    void AddMarkedLine(std::string_view line)
    {
        Add(line);
        Add(MarkedLineEnd.View());
    }

    // The line and CR LF.
    void AddLine(std::string_view line)
    {
        Add(line);
        Add(PageLineEnd);
    }

    // Room for at least size bytes (at most BufferSize) after what is buffered, for a line made
    // in place; Advance then keeps the bytes the caller wrote there. Making lines straight into
    // the buffer spares a copy of each (BM_PageCommand).
    char* Room(std::size_t size)
    {
        if (size > BufferSize - FUsed)
            Flush();
        return FBuffer.get() + FUsed;
    }
    void Advance(std::size_t used) { FUsed += used; }

    // Writes what the buffer holds. Call it once the last line is added: what is still buffered
    // when the writer goes is lost, since a failure can no longer be raised then.
    void Flush();

    static constexpr std::size_t BufferSize = std::size_t{1} << 20;

private:
    void Add(std::string_view bytes)
    {
        if (bytes.size() > BufferSize - FUsed) {
            AddPastTheBuffer(bytes);
            return;
        }
        bytes.copy(FBuffer.get() + FUsed, bytes.size());
        FUsed += bytes.size();
    }
    void AddPastTheBuffer(std::string_view bytes);

    TStream& FStream;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FUsed = 0;
};
