// File identity, flushing, replacing and the group of a device file.

#include "platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <grp.h>
#include <unistd.h>
#endif

namespace corvanta::platform {
namespace {

namespace fs = std::filesystem;

// The C run-time's descriptors, as QFileDevice::handle() gives them on either system.
#ifdef _WIN32
int OpenForWriting(const std::string& path) { return ::_open(path.c_str(), _O_RDWR | _O_BINARY); }
void CloseDescriptor(int fd) { ::_close(fd); }
bool MakePipe(int ends[2]) { return ::_pipe(ends, 256, _O_BINARY) == 0; }
// A symbolic link needs a privilege on Windows that a test run rarely has.
constexpr bool kSymbolicLinks = false;
#else
int OpenForWriting(const std::string& path) { return ::open(path.c_str(), O_RDWR); }
void CloseDescriptor(int fd) { ::close(fd); }
bool MakePipe(int ends[2]) { return ::pipe(ends) == 0; }
constexpr bool kSymbolicLinks = true;
#endif

// A fresh folder with one file, "file", holding "data".
class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir_ = fs::temp_directory_path() / ("platform-test-" + std::to_string(stamp));
        ASSERT_TRUE(fs::create_directory(dir_));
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
    fs::copy_file(Path("file"), Path("copy"));
    fs::create_directory(Path("sub"));
    struct Case {
        std::string path;
        bool same;
    };
    std::vector<Case> cases = {
        {Path("file"), true},        {Path("hard link"), true},
        {Path("sub/../file"), true}, {Path("copy"), false},  // same bytes, another file
        {Path("sub"), false},
    };
    if (kSymbolicLinks) {
        fs::create_symlink(Path("file"), Path("symbolic link"));
        cases.push_back({Path("symbolic link"), true});
    }
    const std::optional<FileIdentity> file = IdentityOf(Path("file"));
    ASSERT_TRUE(file.has_value());
    for (const Case& c : cases) {
        const std::optional<FileIdentity> other = IdentityOf(c.path);
        ASSERT_TRUE(other.has_value()) << c.path;
        EXPECT_EQ(*other == *file, c.same) << c.path;
    }
}

TEST_F(FolderFixture, APathToNothingHasNoIdentity) {
    EXPECT_FALSE(IdentityOf(Path("missing")).has_value());
    EXPECT_FALSE(IdentityOf(Path("missing/file")).has_value());
    if (kSymbolicLinks) {
        fs::create_symlink(Path("gone"), Path("dangling"));
        EXPECT_FALSE(IdentityOf(Path("dangling")).has_value());
    }
}

TEST_F(FolderFixture, FlushingSaysWhenTheDiskDidNotTakeIt) {
    const int file = OpenForWriting(Path("file"));
    ASSERT_GE(file, 0);
    EXPECT_TRUE(FlushToDisk(file));
    CloseDescriptor(file);
    EXPECT_FALSE(FlushToDisk(file)) << "a closed descriptor";
    EXPECT_FALSE(FlushToDisk(-1));
    int pipeEnds[2];
    ASSERT_TRUE(MakePipe(pipeEnds));
    EXPECT_FALSE(FlushToDisk(pipeEnds[1])) << "a pipe cannot be written to a disk";
    CloseDescriptor(pipeEnds[0]);
    CloseDescriptor(pipeEnds[1]);
}

TEST_F(FolderFixture, RenamingOverPutsTheNewFileInTheOldOnesPlace) {
    Write("new", "fresh");
    const Outcome replaced = RenameOver(Path("new"), Path("file"));
    ASSERT_TRUE(replaced.ok()) << replaced.message;
    EXPECT_EQ(Read("file"), "fresh");
    EXPECT_FALSE(fs::exists(Path("new")));

    const Outcome missing = RenameOver(Path("new"), Path("file"));
    EXPECT_EQ(missing.kind, Outcome::Kind::kFailed);
#ifdef _WIN32
    EXPECT_FALSE(missing.message.empty());
#else
    EXPECT_EQ(missing.message, "No such file or directory");
#endif
    EXPECT_EQ(Read("file"), "fresh") << "a failed replace leaves the target alone";
}

#ifdef _WIN32
TEST_F(FolderFixture, TheOwnerGroupIsNeverNamedOnWindows) {
    // Windows has no group a user could be added to for a file: the advice never names one.
    EXPECT_EQ(OwnerGroupOf(Path("file")), "");
    EXPECT_EQ(OwnerGroupOf(Path("missing")), "");
}
#else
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
#endif

}  // namespace
}  // namespace corvanta::platform
