// The key file: made once, kept to its owner, and refused in one clear line when it is not fit.

#include "serve/MazeKey.h"

#include "rtl/Exceptions.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(MazeKey, AMissingKeyIsMadeOwnerOnlyAndThenKept)
{
    const TempFolder folder;
    // Reading the same key later through folder.Path() shows that relative names resolve inside
    // the temporary folder.
    const TMazeKey made = LoadOrMakeKey("maze.key");
    struct stat status {};
    ASSERT_EQ(::stat("maze.key", &status), 0);
    // Only the permission bits are compared, and they must be exactly owner read and write; the
    // file holds exactly 32 bytes.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_size, 32);
    EXPECT_NE(made.Bytes, TMazeKey().Bytes);

    EXPECT_EQ(LoadOrMakeKey("maze.key").Bytes, made.Bytes);
    EXPECT_EQ(LoadOrMakeKey(folder.Path() + "/maze.key").Bytes, made.Bytes);
    // A second name gets its own freshly made bytes, not a copy of the first key.
    EXPECT_NE(LoadOrMakeKey("other.key").Bytes, made.Bytes) << "each key made afresh";

    // What a systemd unit's StateDirectory would have: a key written by another, owner-only.
    WriteFileBytes("given.key", std::string(32, 'k'));
    // A key readable only by its owner is accepted: only group or others bits are refused, not a
    // missing owner write bit.
    fs::permissions("given.key", fs::perms::owner_read);
    TMazeKey given;
    given.Bytes.fill('k');
    EXPECT_EQ(LoadOrMakeKey("given.key").Bytes, given.Bytes);
}

TEST(MazeKey, AKeyFileUnfitIsRefusedNamingTheFile)
{
    const TempFolder folder;
    // Each file is unfit in one way: one byte short, one byte long, empty, readable by group,
    // readable by others, a folder, or a link to nothing.
    WriteFileBytes("short.key", std::string(31, 'k'));
    WriteFileBytes("long.key", std::string(33, 'k'));
    WriteFileBytes("empty.key", "");
    WriteFileBytes("group.key", std::string(32, 'k'));
    WriteFileBytes("others.key", std::string(32, 'k'));
    fs::create_directory("folder.key");
    // These three get 0600, so their length is their only fault.
    for (const char* name : {"short.key", "long.key", "empty.key"})
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions("group.key", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions("others.key", fs::perms::owner_read | fs::perms::others_read);
    fs::create_symlink("nowhere", "dangling.key");

    const struct {
        std::string fileName, message;
    } cases[] = {
        {"short.key", "key file \"short.key\": holds 31 bytes, not 32"},
        {"long.key", "key file \"long.key\": holds 33 bytes, not 32"},
        {"empty.key", "key file \"empty.key\": holds 0 bytes, not 32"},
        {"group.key", "key file \"group.key\": open to group or others; mend it with: chmod 600 group.key"},
        {"others.key",
         "key file \"others.key\": open to group or others; mend it with: chmod 600 others.key"},
        {"folder.key", "key file \"folder.key\": not a regular file"},
        {"missing/maze.key", "key file \"missing/maze.key\": cannot create: No such file or directory"},
        {"dangling.key", "key file \"dangling.key\": cannot open: No such file or directory"},
    };
    // Each message names the file as given and, when creating or opening fails, adds the system's
    // error text.
    for (const auto& c : cases)
        EXPECT_RAISES(LoadOrMakeKey(c.fileName), Exception, c.message);
    // The refusals change nothing: no "missing" folder is created, and the short key is not
    // padded.
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_EQ(fs::file_size("short.key"), 31u) << "nothing is changed";
}

TEST(MazeKey, TheChmodAdviceWorksPastedIntoAShell)
{
    const TempFolder folder;
    // A plain name passes bare, and a leading '-' gets "--" before it. Names with a space, quote,
    // dollar, backslash, star or semicolon are put in single quotes, each inner quote written as
    // '\''.
    const struct {
        std::string fileName, command;
    } cases[] = {
        {"plain-name_1.key", "chmod 600 plain-name_1.key"},
        {"a b'c.key", "chmod 600 'a b'\\''c.key'"},
        {"-x.key", "chmod 600 -- -x.key"},
        {"-a b.key", "chmod 600 -- '-a b.key'"},
        {"$HOME\\*;.key", "chmod 600 '$HOME\\*;.key'"},
        {"''", "chmod 600 ''\\'''\\'''"},
    };
    const std::string advice = "open to group or others; mend it with: ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        WriteFileBytes(c.fileName, std::string(32, 'k'));
        // Mode 0644 gives group and others read access, which the load refuses with the chmod
        // advice.
        fs::permissions(c.fileName, fs::perms(0644));
        std::string message;
        try {
            LoadOrMakeKey(c.fileName);
        } catch (const Exception& error) {
            message = error.Message();
        }
        const std::size_t at = message.find(advice);
        ASSERT_NE(at, std::string::npos) << message;
        EXPECT_EQ(message.substr(at + advice.size()), c.command);
        // The advice is run by a real shell: it must succeed and leave exactly 0600, after which
        // the same key loads.
        ASSERT_EQ(std::system(c.command.c_str()), 0);
        EXPECT_EQ(fs::status(c.fileName).permissions(), fs::perms(0600));
        EXPECT_EQ(LoadOrMakeKey(c.fileName).Bytes[0], 'k');
    }
}
