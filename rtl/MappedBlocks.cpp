#include "rtl/MappedBlocks.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace {

char* MapFresh(std::size_t size)
{
    void* const block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(block);
}

void Unmap(char* block, std::size_t size) noexcept
{
    [[maybe_unused]] const int result = ::munmap(block, size);
    assert(result == 0);
}

// The blocks of TouchedBlockSize in place and ready to be taken, and the thread that keeps them:
// it touches new ones ahead while blocks are being taken, and unmaps all it holds once none has
// been taken for a while. Blocks given back join them, so that a list made again right after the
// last was cleared reuses its memory, as the heap would (BM_Generate/1000000 makes the same list
// three times). The caller only ever tries the lock, so that it never waits for the thread, and a
// child forked while the thread held it goes on without it.
class TBlockKeeper {
public:
    // A block in place, or none when none is ready.
    char* Take() noexcept
    {
        std::unique_lock lock(FMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return nullptr;
        StartOnce();
        char* block = nullptr;
        if (!FReady.empty()) {
            block = FReady.back();
            FReady.pop_back();
        }
        FWanted = FTaken = true;
        FWork.notify_one();
        return block;
    }

    // Whether the keeper took the block over.
    bool Keep(char* block) noexcept
    {
        std::unique_lock lock(FMutex, std::try_to_lock);
        if (!lock.owns_lock() || !FStarted)
            return false;
        try {
            FReady.push_back(block);
        } catch (const std::bad_alloc&) {
            return false;
        }
        FWork.notify_one();
        return true;
    }

    void Release() noexcept
    {
        std::vector<char*> kept;
        {
            const std::lock_guard lock(FMutex);
            kept.swap(FReady);
            FWanted = false;
        }
        for (char* const block : kept)
            Unmap(block, TouchedBlockSize);
    }

private:
    // Touched blocks kept ahead: the thread touches one in about a millisecond, while filling one
    // with addresses takes two or more. One more would add 2 MiB to the peak of every list.
    static constexpr std::size_t Spares = 1;
    // How long blocks are kept once none is taken: a program that has stopped making text holds
    // none.
    static constexpr std::chrono::seconds KeepFor{1};

    void StartOnce()
    {
        if (FStarted)
            return;
        try {
            std::thread([this] { Run(); }).detach();
            FStarted = true;
        } catch (const std::system_error&) {
            // No thread: the caller maps its own blocks.
        }
    }

    void Run()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            if (FWanted && FReady.size() < Spares) {
                lock.unlock();
                char* const block = Touched();
                lock.lock();
                if (block == nullptr)
                    FWanted = false; // no room now; the next take asks again
                else
                    PushOrUnmap(block);
                continue;
            }
            if (FReady.empty()) {
                FWork.wait(lock);
                continue;
            }
            FTaken = false;
            if (FWork.wait_for(lock, KeepFor, [this] { return FTaken; }))
                continue;
            lock.unlock();
            Release();
            lock.lock();
        }
    }

    static char* Touched() noexcept
    {
        try {
            char* const block = MapFresh(TouchedBlockSize);
            for (std::size_t page = 0; page < TouchedBlockSize; page += MappedUnit)
                static_cast<volatile char*>(block)[page] = 0;
            return block;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    void PushOrUnmap(char* block) noexcept
    {
        try {
            FReady.push_back(block);
        } catch (const std::bad_alloc&) {
            Unmap(block, TouchedBlockSize);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWork;
    std::vector<char*> FReady;
    bool FWanted = false; // blocks are being taken, so touching more ahead is worth it
    bool FTaken = false;  // a block was taken since the thread last looked
    bool FStarted = false;
};

// Never destroyed, so that the thread never outlives it, and buffers freed by static destructors
// at exit can still give their blocks back.
TBlockKeeper& Keeper()
{
    static auto* const keeper = new TBlockKeeper;
    return *keeper;
}

} // namespace

char* MapBlock(std::size_t size)
{
    assert(size > 0 && size % MappedUnit == 0);
    if (size == TouchedBlockSize) {
        if (char* const block = Keeper().Take())
            return block;
    }
    return MapFresh(size);
}

void UnmapBlock(char* block, std::size_t size) noexcept
{
    if (size == TouchedBlockSize && Keeper().Keep(block))
        return;
    Unmap(block, size);
}

void ReleaseKeptBlocks() noexcept
{
    Keeper().Release();
}
