#include "vcl/ApplicationTexts.h"

#include <gtest/gtest.h>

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
