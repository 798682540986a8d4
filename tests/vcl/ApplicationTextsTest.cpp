/*
 * Unit tests for the application's text helpers: the title taken from the executable's name, the
 * period added to error box texts, and the error box that HandleEvent shows for an exception
 * thrown by a handler.
 */
#include "vcl/ApplicationTexts.h"

#include "rtl/Exceptions.h"
#include "support/ExpectBox.h"
#include "vcl/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

// The folder is dropped and the name is cut at its first dot, so a dotfile or an empty path gives
// an empty title. A name all in capitals becomes capitalised, one starting in lower case is
// lowered throughout, and Quill keeps its case.
TEST(ApplicationTitleFromExeName, DropsTheFolderAndEverythingFromTheFirstDot)
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/quillfog", "quillfog"},
        {"quillfog", "quillfog"},
        {"/opt/Q/QUILLFOG.EXE", "Quillfog"},
        {"/home/a.b/Quill.fog.exe", "Quill"},
        {"/x/qUILLfog", "quillfog"},
        {"/x/.hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitleFromExeName(c.path), c.title) << c.path;
}

TEST(ErrorBoxText, EndsTheMessageWithAPeriodUnlessItEndsInOneOrInACharacterBeforeIt)
{
    const struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"Stream write error", "Stream write error."},
        {"Done.", "Done."},
        {"Why?", "Why?."},
        {"Stop!", "Stop!"},
        {"Quoted \"x\"", "Quoted \"x\""},
        {"trailing space ", "trailing space "},
        {"a-", "a-"},
        {"x/", "x/."},
        {"caf\xE9", "caf\xE9."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

// A failure a handler lets out is the error box, and the window goes on; memory running out is
// told in words, as the text area tells it.
TEST(HandleEvent, ShowsWhatAHandlerLetsOutInTheErrorBox)
{
    const struct {
        std::function<void()> handler;
        const char* text;
    } cases[] = {
        {[] { throw EWriteError(); }, "Stream write error."},
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::length_error("basic_string::_M_create"); }, "basic_string::_M_create."},
    };
    // Each handler is run through HandleEvent with a null sender, and exactly one error box with
    // the expected text must appear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectErrorBox(
            CloseBoxesDuring([&] { Application->HandleEvent([&](TObject*) { c.handler(); }, nullptr); }),
            c.text);
    }
}
