// The line store when memory runs out in the middle of a key that goes on typing in the step
// before: each allocation of the key fails in turn. This program replaces the global allocator
// (support/FailingAllocator.h); no other test meets it.

#include "rtl/LineStore.h"
#include "support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

struct TKey {
    std::size_t From;
    std::size_t To;
    std::string Text;
};

struct TRow {
    const char* Name;
    std::string Text;
    TKey First; // goes into a typing step of its own
    TKey Next;  // goes on in it
    std::string Expected;
};

// Lines of a thousand letters each, ended by CR LF: a text over several blocks, which the first
// key copies a part of.
std::string LongLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(1000, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

// Texts the same, or where they first differ: they are some tens of kilobytes.
testing::AssertionResult SameText(const std::string& text, const std::string& expected)
{
    if (text == expected)
        return testing::AssertionSuccess();
    const auto differ = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(differ.first - text.begin());
    return testing::AssertionFailure()
           << text.size() << " bytes against " << expected.size() << " expected, first differing at " << at
           << ": \"" << text.substr(at, 20) << "\" against \"" << expected.substr(at, 20) << "\"";
}

} // namespace

// Whichever allocation fails, the key is all or nothing, and the history still undoes exactly
// what the text went through: either the key raised and changed nothing, or it went in whole.
TEST(TLineStoreOutOfMemory, AKeyThatGoesOnTypingIsAllOrNothingAtEveryAllocation)
{
    const std::string text = LongLines(40);
    const std::size_t middle = 20 * 1002 + 500;
    const std::vector<TRow> rows = {
        {"a character after a character", "ab\r\ncd", {1, 1, "x"}, {2, 2, "y"}, "axyb\r\ncd"},
        {"Backspace after Backspace", "abcd", {2, 3, ""}, {1, 2, ""}, "ad"},
        {"Delete after Delete", "abcd", {1, 2, ""}, {1, 2, ""}, "ad"},
        {"a character in the middle of blocks the history shares",
         text,
         {middle, middle, "x"},
         {middle + 1, middle + 1, "y"},
         text.substr(0, middle) + "xy" + text.substr(middle)},
        {"a line break typed on",
         text,
         {middle, middle, "x"},
         {middle + 1, middle + 1, "\r\n"},
         text.substr(0, middle) + "x\r\n" + text.substr(middle)},
    };

    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        for (std::size_t failing = 1;; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
            TLineStore store;
            store.Insert(0, row.Text);
            store.EndTyping();
            store.Type(row.First.From, row.First.To, row.First.Text);
            const std::string before = store.Text();

            bool raised = false;
            FailingAllocator::FailAt(failing);
            try {
                store.Type(row.Next.From, row.Next.To, row.Next.Text);
            } catch (const std::bad_alloc&) {
                raised = true;
            }
            const bool failed = FailingAllocator::Disarm();
            const std::string after = store.Text();
            EXPECT_TRUE(SameText(after, raised ? before : row.Expected)) << (raised ? "raised" : "went in");

            // Undone step by step, the text comes back to what it was before the keys, with the
            // step that put it in left; redone, to what it is now.
            store.EndTyping();
            while (store.CanUndo() && store.Text() != row.Text)
                store.Undo();
            EXPECT_TRUE(SameText(store.Text(), row.Text)) << "the keys undone";
            EXPECT_TRUE(store.CanUndo()) << "the text's own step is left";
            while (store.CanRedo())
                store.Redo();
            EXPECT_TRUE(SameText(store.Text(), after)) << "all redone";
            if (!failed || testing::Test::HasFailure())
                break; // every allocation of the key has failed once, or one showed the fault
        }
    }
}
