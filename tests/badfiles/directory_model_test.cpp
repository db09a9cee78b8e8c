// The player's own directory model over real temporary directories: what is
// listed and in which order, names the toolkit mishandles, a file deleted
// while listed, and directories that cannot be read.

#include "DirectoryModel.h"
#include "FileNames.h"
#include "app_test_support.h"
#include "disk_entries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using razuzidtest::EntryKind;

class DirectoryModelTest : public ::testing::Test
{
protected:
    ~DirectoryModelTest() override { root.deleteRecursively(); }

    void make (const std::string& nameBytes, EntryKind kind)
    {
        ASSERT_TRUE (razuzidtest::makeEntry (razuzidtest::childPath (root, nameBytes), kind)) << nameBytes;
    }

    bool listed (const juce::File& directory)
    {
        model.setDirectory (directory);
        return razuzidtest::runMessagesUntil ([&] { return ! model.isLoading(); });
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;

        for (const auto& e : model.getListing().entries)
            result.push_back (FileNames::toBytes (e.name) + (e.isDirectory ? "/" : ""));

        return result;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("razuzid-model", {}, false);
    bool created = root.createDirectory().wasOk();
    DirectoryModel model { ".wav;.flac;.mp3" };
};

TEST_F (DirectoryModelTest, ListsDirectoriesAndAudioFilesInNaturalOrderUnderTheirOwnNames)
{
    ASSERT_TRUE (root.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (juce::File (root.getFullPathName() + "/~").createDirectory());
    make ("~take1.wav", EntryKind::tone);
    make ("take\xe9.wav", EntryKind::tone);
    make ("take10.wav", EntryKind::text);
    make ("take2.WAV", EntryKind::text);
    make ("pipe.flac", EntryKind::pipe);
    make ("link.mp3", EntryKind::device);
    make ("notes.txt", EntryKind::text);
    make (".hidden.wav", EntryKind::text);
    ASSERT_EQ (::symlink ("sub", razuzidtest::childPath (root, "link-to-sub").c_str()), 0);
    ASSERT_EQ (::symlink ("nothing", razuzidtest::childPath (root, "dangling.wav").c_str()), 0);

    ASSERT_TRUE (listed (root));
    EXPECT_TRUE (model.getListing().error.isEmpty());

    // In the toolkit's natural order of names, as its own list showed them.
    const std::vector<std::string> expected { "~/", "~take1.wav", "link-to-sub/", "link.mp3", "pipe.flac", "sub/",
                                              "take\xe9.wav", "take2.WAV", "take10.wav" };
    EXPECT_EQ (names(), expected);

    // Every entry's file is the directory's own child, by the system's bytes.
    for (const auto& e : model.getListing().entries)
    {
        SCOPED_TRACE (FileNames::toBytes (e.name));
        EXPECT_EQ (FileNames::pathOf (e.file), razuzidtest::childPath (root, FileNames::toBytes (e.name)));
        struct stat s {};
        EXPECT_EQ (::stat (FileNames::pathOf (e.file).c_str(), &s), 0);
        EXPECT_EQ (S_ISDIR (s.st_mode), e.isDirectory);
        EXPECT_EQ (model.indexOf (e.file), &e - model.getListing().entries.data());
    }

    // The directory named "~" lists itself, not the home directory.
    const auto tilde = model.getListing().entries.front().file;
    ASSERT_EQ (tilde.getFileName(), "~");
    make ("~/inside.wav", EntryKind::tone);
    ASSERT_TRUE (listed (tilde));
    EXPECT_EQ (names(), std::vector<std::string> { "inside.wav" });
}

TEST_F (DirectoryModelTest, AFileDeletedWhileListedDisappears)
{
    make ("a.wav", EntryKind::tone);
    make ("b.wav", EntryKind::tone);
    ASSERT_TRUE (listed (root));
    ASSERT_EQ (names(), (std::vector<std::string> { "a.wav", "b.wav" }));

    ASSERT_TRUE (root.getChildFile ("a.wav").deleteFile());
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return names() == std::vector<std::string> { "b.wav" }; }));

    make ("c.wav", EntryKind::tone);
    EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return names().size() == 2; }));
}

TEST_F (DirectoryModelTest, ADirectoryThatCannotBeReadSaysSo)
{
    // Tests run as root, for whom permissions do not deny reading: a directory
    // removed, or replaced by a file, cannot be read by anyone.
    make ("a.wav", EntryKind::tone);
    ASSERT_TRUE (listed (root));
    ASSERT_EQ (names().size(), 1u);

    struct Case { const char* name; std::function<void()> spoil; const char* reason; };
    const Case cases[] = {
        { "removed", [&] { root.deleteRecursively(); }, "No such file or directory" },
        { "replaced by a file", [&] { root.replaceWithText ("a file now"); }, "Not a directory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.spoil();
        model.refresh();
        const auto expected = "Cannot read " + root.getFullPathName() + ": " + c.reason;
        EXPECT_TRUE (razuzidtest::runMessagesUntil ([&] { return model.getListing().error == expected; }))
            << model.getListing().error;
        EXPECT_TRUE (model.getListing().entries.empty());
    }

    // A directory the user may not read, where permissions hold.
    if (::geteuid() != 0)
    {
        root.deleteFile();
        ASSERT_TRUE (root.createDirectory());
        ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0), 0);
        ASSERT_TRUE (listed (root));
        EXPECT_EQ (model.getListing().error, "Cannot read " + root.getFullPathName() + ": Permission denied");
        ::chmod (root.getFullPathName().toRawUTF8(), 0700);
    }
}

} // namespace
