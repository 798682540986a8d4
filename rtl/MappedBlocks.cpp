#include "rtl/MappedBlocks.h"

#include <array>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>
#include <sys/mman.h>

namespace {

// A block from the system, or null when it has no room.
char* TryMap(std::size_t size) noexcept
{
    void* const block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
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
// three times). The caller only tries the lock, so that it never waits for the thread, save when
// the system has no room and the kept blocks must go back first.
class TBlockKeeper {
public:
    TBlockKeeper() noexcept
    {
        Forkable = this;
        // Without the handlers a child forked while the thread held the lock, or waited on the
        // signal, would wait for a thread it does not have: such a keeper is never started.
        FForkSafe = ::pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild) == 0;
    }

    // A block in place, or none when none is ready.
    char* Take() noexcept
    {
        if (!FForkSafe)
            return nullptr;
        std::unique_lock lock(FMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return nullptr;
        StartOnce();
        char* const block = FKeptCount > 0 ? FKept[--FKeptCount] : nullptr;
        FWanted = FTaken = true;
        FWork.notify_one();
        return block;
    }

    // Whether the keeper took the block over.
    bool Keep(char* block) noexcept
    {
        std::unique_lock lock(FMutex, std::try_to_lock);
        if (!lock.owns_lock() || !FStarted || FKeptCount == KeptAtMost)
            return false;
        FKept[FKeptCount++] = block;
        FWork.notify_one();
        return true;
    }

    // Unmaps under the lock, so that a child forked meanwhile finds every kept block in FKept.
    void Release() noexcept
    {
        const std::lock_guard lock(FMutex);
        UnmapKept();
        FWanted = false;
    }

private:
    // Touched blocks kept ahead: the thread touches one in about a millisecond, while filling one
    // with addresses takes two or more. One more would add 2 MiB to the peak of every list.
    static constexpr std::size_t Spares = 1;
    // The most blocks kept, touched ahead or given back: a list of ten million addresses, the
    // most the window makes, takes 153, and made again reuses them all (BM_Generate/10000000).
    // More would only be memory that no list reuses. A map that fails gives them all back.
    static constexpr std::size_t KeptAtMost = 192;
    // How long blocks are kept once none is taken: a program that has stopped making text holds
    // none.
    static constexpr std::chrono::seconds KeepFor{1};

    void StartOnce() noexcept
    {
        if (FStarted)
            return;
        try {
            std::thread([this] { Run(); }).detach();
            FStarted = true;
        } catch (...) {
            // No thread, for want of memory or of the system's leave: the caller maps its own
            // blocks, and the next take tries again.
        }
    }

    void Run() noexcept
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            if (FWanted && FKeptCount < Spares) {
                lock.unlock();
                char* const block = Touched();
                lock.lock();
                if (block == nullptr)
                    FWanted = false; // no room now; the next take asks again
                else if (FKeptCount < KeptAtMost)
                    FKept[FKeptCount++] = block;
                else
                    Unmap(block, TouchedBlockSize);
                continue;
            }
            if (FKeptCount == 0) {
                FWork.wait(lock);
                continue;
            }
            FTaken = false;
            if (FWork.wait_for(lock, KeepFor, [this] { return FTaken; }))
                continue;
            UnmapKept();
            FWanted = false;
        }
    }

    static char* Touched() noexcept
    {
        char* const block = TryMap(TouchedBlockSize);
        if (block != nullptr) {
            for (std::size_t page = 0; page < TouchedBlockSize; page += MappedUnit)
                static_cast<volatile char*>(block)[page] = 0;
        }
        return block;
    }

    void UnmapKept() noexcept
    {
        for (; FKeptCount > 0; --FKeptCount)
            Unmap(FKept[FKeptCount - 1], TouchedBlockSize);
    }

    // With the lock held across fork, the thread is outside it in the child's copy: waiting on
    // the signal, or touching a block it never puts in FKept there.
    static void BeforeFork() noexcept { Forkable->FMutex.lock(); }
    static void AfterForkInParent() noexcept { Forkable->FMutex.unlock(); }
    static void AfterForkInChild() noexcept
    {
        TBlockKeeper& keeper = *Forkable;
        // The child's one thread gets a lock and a signal no other thread waits on, its blocks go
        // back, and its first take starts a thread of its own.
        std::construct_at(&keeper.FMutex);
        std::construct_at(&keeper.FWork);
        keeper.UnmapKept();
        keeper.FWanted = keeper.FTaken = keeper.FStarted = false;
    }

    // The one keeper, for the fork handlers, which are given nothing.
    inline static TBlockKeeper* Forkable = nullptr;

    std::mutex FMutex;
    std::condition_variable FWork;
    std::array<char*, KeptAtMost> FKept{}; // never allocates, so the thread never does
    std::size_t FKeptCount = 0;
    bool FWanted = false; // blocks are being taken, so touching more ahead is worth it
    bool FTaken = false;  // a block was taken since the thread last looked
    bool FStarted = false;
    bool FForkSafe = false;
};

// Never destroyed, so that the thread never outlives it, and buffers freed by static destructors
// at exit can still give their blocks back. Made in place, so that making it cannot fail when
// memory runs out.
TBlockKeeper& Keeper() noexcept
{
    alignas(TBlockKeeper) static std::byte place[sizeof(TBlockKeeper)];
    static TBlockKeeper* const keeper = ::new (place) TBlockKeeper;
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
    if (char* const block = AfterKeptBlocksIfNeeded([size] { return TryMap(size); }))
        return block;
    throw std::bad_alloc();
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
