// File identity, flushing, replacing and the group of a device file.

#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

namespace corvanta::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder with one file, "file", holding "data".
class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/platform-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Write("file", "data");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(FolderFixture, AFileIsKnownByEveryNameThatLeadsToIt) {
    fs::create_hard_link(Path("file"), Path("hard link"));
    fs::create_symlink(Path("file"), Path("symbolic link"));
    fs::copy_file(Path("file"), Path("copy"));
    fs::create_directory(Path("sub"));
    struct Case {
        std::string path;
        bool same;
    };
    const Case cases[] = {
        {Path("file"), true},        {Path("hard link"), true}, {Path("symbolic link"), true},
        {Path("sub/../file"), true}, {Path("copy"), false},  // same bytes, another file
        {Path("sub"), false},
    };
    const std::optional<FileIdentity> file = IdentityOf(Path("file"));
    ASSERT_TRUE(file.has_value());
    for (const Case& c : cases) {
        const std::optional<FileIdentity> other = IdentityOf(c.path);
        ASSERT_TRUE(other.has_value()) << c.path;
        EXPECT_EQ(*other == *file, c.same) << c.path;
    }
}

TEST_F(FolderFixture, APathToNothingHasNoIdentity) {
    fs::create_symlink(Path("gone"), Path("dangling"));
    EXPECT_FALSE(IdentityOf(Path("missing")).has_value());
    EXPECT_FALSE(IdentityOf(Path("dangling")).has_value());
}

TEST_F(FolderFixture, FlushingSaysWhenTheDiskDidNotTakeIt) {
    const int file = ::open(Path("file").c_str(), O_RDWR);
    ASSERT_GE(file, 0);
    EXPECT_TRUE(FlushToDisk(file));
    ::close(file);
    EXPECT_FALSE(FlushToDisk(file)) << "a closed descriptor";
    EXPECT_FALSE(FlushToDisk(-1));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(FlushToDisk(pipeEnds[1])) << "a pipe cannot be written to a disk";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(FolderFixture, RenamingOverPutsTheNewFileInTheOldOnesPlace) {
    Write("new", "fresh");
    const Outcome replaced = RenameOver(Path("new"), Path("file"));
    ASSERT_TRUE(replaced.ok()) << replaced.message;
    EXPECT_EQ(Read("file"), "fresh");
    EXPECT_FALSE(fs::exists(Path("new")));

    const Outcome missing = RenameOver(Path("new"), Path("file"));
    EXPECT_EQ(missing.kind, Outcome::Kind::kFailed);
    EXPECT_EQ(missing.message, "No such file or directory");
    EXPECT_EQ(Read("file"), "fresh") << "a failed replace leaves the target alone";
}

TEST_F(FolderFixture, TheOwnerGroupIsNamedUnlessItIsTheAdministrators) {
    // Root may hand the file to any group; anyone else to their own.
    const group* other = ::geteuid() == 0 ? ::getgrnam("nogroup") : ::getgrgid(::getgid());
    if (!other || other->gr_gid == 0) GTEST_SKIP() << "no group to give the file to";
    const std::string name = other->gr_name;
    ASSERT_EQ(::chown(Path("file").c_str(), uid_t(-1), other->gr_gid), 0);
    EXPECT_EQ(OwnerGroupOf(Path("file")), name);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Path("file").c_str(), uid_t(-1), 0), 0);
        EXPECT_EQ(OwnerGroupOf(Path("file")), "");
    }
    EXPECT_EQ(OwnerGroupOf(Path("missing")), "");
}

}  // namespace
}  // namespace corvanta::platform
