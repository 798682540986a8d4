// The blocks kept for reuse when memory is short, when the thread that keeps them cannot start,
// and in a forked child. Each case runs in a child of its own, so that a limit it sets touches no
// other test and an end by std::terminate, or a hang cut short by an alarm, is seen as a failure.
// This program replaces the global allocator (support/FailingAllocator.h).

#include "rtl/LargeBuffer.h"
#include "rtl/MappedBlocks.h"
#include "support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLFOG_TEST_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLFOG_TEST_ASAN
#endif
#endif

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// How a child that runs body ended: its exit code, or 128 and the signal that ended it (134 for
// std::terminate, 142 for the alarm that ends a hang after seconds).
int EndOfChild(unsigned seconds, const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == -1) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The process's address space, from the "VmSize:" line of /proc/self/status.
std::size_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:"))
            return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

// Blocks of the size kept for reuse, each written to, all given back when they go.
std::vector<TLargeBuffer> TouchedBlocks(std::size_t count)
{
    std::vector<TLargeBuffer> blocks(count);
    for (TLargeBuffer& block : blocks) {
        block.Reserve(TouchedBlockSize);
        block.Append("x");
    }
    return blocks;
}

// What a child tells by its exit code.
constexpr int Made = 0;
constexpr int RaisedBadAlloc = 1;
constexpr int NoneFailed = 2;
constexpr int Failed = 3;

} // namespace

// Each allocation in turn of a process's first buffer fails, the one that starts the thread among
// them: the buffer is made all the same, or std::bad_alloc raised, and the program goes on.
TEST(MappedBlocks, AFailingAllocationWhileTheThreadStartsIsBorneOrRaisesBadAlloc)
{
    for (std::size_t failing = 1;; ++failing) {
        const int ended = EndOfChild(20, [failing] {
            int result = Made;
            FailingAllocator::FailAt(failing);
            try {
                TouchedBlocks(1);
            } catch (const std::bad_alloc&) {
                result = RaisedBadAlloc;
            }
            if (!FailingAllocator::Disarm())
                return result == Made ? NoneFailed : Failed;
            TouchedBlocks(3); // and later ones are made as ever
            return result;
        });
        ASSERT_TRUE(ended == Made || ended == RaisedBadAlloc || ended == NoneFailed)
            << "allocation " << failing << " failing ended the child with " << ended;
        if (ended == NoneFailed) {
            EXPECT_GT(failing, 1u) << "no allocation failed";
            break;
        }
    }
}

// 200 MiB in blocks given back, then 200 MiB in buffers of one size, in an address space that
// holds one but not both: the kept blocks go back for them, whether mapped or from the heap.
TEST(MappedBlocks, KeptBlocksMakeRoomForBuffersTheSystemHasNoRoomFor)
{
    struct TRow {
        const char* Name;
        std::size_t Size;
        std::size_t Count;
    };
    for (const TRow& row : {TRow{"one mapped buffer", 200 * MiB, 1}, TRow{"heap buffers", MiB, 200}}) {
#ifdef QUILLFOG_TEST_ASAN
        if (row.Size < TouchedBlockSize) {
            std::printf("%s: skipped, AddressSanitizer's heap ends the program when it has no room\n",
                        row.Name);
            continue;
        }
#endif
        const int ended = EndOfChild(60, [row] {
            TouchedBlocks(1); // the thread and its stack in place before the limit
            ReleaseKeptBlocks();
            std::vector<TLargeBuffer> buffers(row.Count);
            const rlimit limit{AddressSpace() + 260 * MiB, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return Failed;
            TouchedBlocks(100);
            try {
                for (TLargeBuffer& buffer : buffers) {
                    buffer.Reserve(row.Size);
                    buffer.Append("x");
                }
            } catch (const std::bad_alloc&) {
                return RaisedBadAlloc;
            }
            return Made;
        });
        EXPECT_EQ(ended, Made) << row.Name << " (1: std::bad_alloc)";
    }
}

// Whether the keeper's thread has started and is idle, seen by what it does: 40 blocks given back
// to it and unmapped a second later, within ten seconds. A fork while another thread is inside the
// allocator of AddressSanitizer (GCC 12's does not hold it across fork) leaves that allocator
// locked in the child, and the child's own keeper thread, which allocates as it starts, would wait
// on it forever; a thread that has just been started allocates as it starts too. glibc's
// allocator is held across fork, so the normal build needs no such care.
bool KeeperThreadSeenIdle()
{
    std::size_t held = 0;
    {
        const std::vector<TLargeBuffer> blocks = TouchedBlocks(40);
        held = AddressSpace();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AddressSpace() > held - 60 * MiB) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A child forked from a process that keeps blocks gives back the blocks it frees, as its parent
// would, a second after the last; it does not keep them for a thread it does not have.
TEST(MappedBlocks, AForkedChildGivesItsBlocksBack)
{
    ASSERT_TRUE(KeeperThreadSeenIdle()) << "the parent's kept blocks were never given back";
    TouchedBlocks(4);
    const int ended = EndOfChild(20, [] {
        TouchedBlocks(1); // its own thread and stack, which stay
        ReleaseKeptBlocks();
        const std::size_t before = AddressSpace();
        TouchedBlocks(50);
        // At most a block touched ahead may stay, and what the heap and the sanitizers keep for
        // the thread (11 MiB with AddressSanitizer).
        while (AddressSpace() > before + 24 * MiB)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Made;
    });
    EXPECT_EQ(ended, Made) << "142: the child's address space never fell back";
}

// Children forked again and again while another thread takes and gives back blocks, so that the
// lock is often held at the fork: each child gives back, takes and gives back again, and ends.
TEST(MappedBlocks, AForkedChildNeverWaitsForItsParentsThreads)
{
    // The keeper's thread and the churn's both under way before the first fork, and the churn
    // taking and giving back blocks without the heap, so that no fork finds another thread inside
    // the allocator (see KeeperThreadSeenIdle): what this test forks at is the keeper's lock.
    ASSERT_TRUE(KeeperThreadSeenIdle()) << "the kept blocks were never given back";
    std::atomic<int> rounds = 0;
    const std::jthread churn([&rounds](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::array<TLargeBuffer, 2> blocks;
            for (TLargeBuffer& block : blocks)
                block.Reserve(TouchedBlockSize);
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (rounds.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int fork = 0; fork < 400; ++fork) {
        const int ended = EndOfChild(20, [] {
            ReleaseKeptBlocks();
            TouchedBlocks(2);
            ReleaseKeptBlocks();
            return Made;
        });
        ASSERT_EQ(ended, Made) << "child " << fork << " (142: it hung)";
    }
}
