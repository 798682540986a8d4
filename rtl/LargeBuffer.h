#pragma once

#include <cstddef>
#include <string_view>

// A growable block of bytes for texts of up to many megabytes, left uninitialised until written.
// Blocks of 2 MiB and more come straight from the system, those of 2 MiB with their pages in
// place already (MappedBlocks.h).
class TLargeBuffer {
public:
    TLargeBuffer() = default;
    ~TLargeBuffer();

    TLargeBuffer(TLargeBuffer&& other) noexcept;
    TLargeBuffer& operator=(TLargeBuffer&& other) noexcept;
    TLargeBuffer(const TLargeBuffer&) = delete;
    TLargeBuffer& operator=(const TLargeBuffer&) = delete;

    char* Data() noexcept { return FData; }
    const char* Data() const noexcept { return FData; }
    std::size_t Size() const noexcept { return FSize; }
    std::size_t Capacity() const noexcept { return FCapacity; }

    // Makes room for at least capacity bytes, keeping the content. Raises std::bad_alloc when the
    // system has no room, the buffer as it was.
    void Reserve(std::size_t capacity);

    // Adds count bytes at the end, uninitialised; returns where they start.
    char* Extend(std::size_t count)
    {
        if (count > FCapacity - FSize)
            Grow(FSize + count);
        char* start = FData + FSize;
        FSize += count;
        return start;
    }

    void Append(std::string_view bytes) { bytes.copy(Extend(bytes.size()), bytes.size()); }

private:
    void Grow(std::size_t needed);

    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};
