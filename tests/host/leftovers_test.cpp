// What a later run removes beside an output file, where the system has no unnamed files:
// the leftovers of runs that are gone, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "replacing_file.hpp"

namespace {

using callbookhost::platform::removeLeftovers;

// A process id that is no process's: above the largest the kernel hands out.
constexpr long kGonePid = 99999999;

// Each test works in a folder named after itself, so a file made by one test can't be seen by
// another. A test makes entries there, sets their times back, runs removeLeftovers on the folder
// and looks at what is left.
class Leftovers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The closing slash is needed: the helpers put a file name straight after folder_.
        folder_ = std::string(ORLIX_TEST_WORK) + "/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::string command = "rm -rf '" + folder_ + "' && mkdir -p '" + folder_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // A regular file `name` last written `age` seconds ago (a negative age: in the future).
    void make(const std::string& name, long age = 3600) {
        const std::string path = folder_ + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fputs("part of a log", file);
        std::fclose(file);
        ageFile(path, age);
    }

    // AT_SYMLINK_NOFOLLOW sets the time of a link itself, not of the file it points to. An age of
    // 3600 gives a time one hour back, -60 one minute ahead.
    static void ageFile(const std::string& path, long age) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // Uses lstat, so a link counts as there even when its target is gone.
    bool there(const std::string& name) const {
        struct stat status;
        return lstat((folder_ + name).c_str(), &status) == 0;
    }

    static std::string leftover(long pid, const char* letters = "aB3xYz") {
        return ".callbook-lookup-" + std::to_string(pid) + "-" + letters;
    }

    std::string folder_;
};

// Both files share a process id and differ in their letters. This is the base case: the tests
// below change one condition each and expect the file to stay.
TEST_F(Leftovers, OfARunThatIsGoneAreRemoved) {
    make(leftover(kGonePid));
    make(leftover(kGonePid, "Q9q9Q9"));
    removeLeftovers(folder_);
    EXPECT_FALSE(there(leftover(kGonePid)));
    EXPECT_FALSE(there(leftover(kGonePid, "Q9q9Q9")));
}

TEST_F(Leftovers, OfARunningProcessStay) {
    // The parent process is alive while the test runs. The file is an hour old, so only the
    // running process can keep it.
    make(leftover(static_cast<long>(getppid())));
    removeLeftovers(folder_);
    EXPECT_TRUE(there(leftover(static_cast<long>(getppid()))));
}

TEST_F(Leftovers, WrittenSinceThisProcessStartedStay) {
    // A minute ahead, because times are cut to whole seconds and a file dated now could seem older
    // than the process.
    make(leftover(kGonePid), -60);
    removeLeftovers(folder_);
    EXPECT_TRUE(there(leftover(kGonePid)));
}

// These files are an hour old, so their age doesn't protect them; the name must.
TEST_F(Leftovers, NamesNotOfThePatternStay) {
    const char* names[] = {".callbook-lookup-99999999-aB3xY",  // a letter short
                           ".callbook-lookup-99999999-aB3xYzz",
                           ".callbook-lookup-99999999-aB3x.z",
                           ".callbook-lookup--aB3xYz",
                           ".callbook-lookup-9x9-aB3xYz",
                           "callbook-lookup-99999999-aB3xYz",
                           ".callbook-lookup-99999999-aB3xYz~",
                           "log.adi"};
    for (const char* name : names) make(name);
    removeLeftovers(folder_);
    for (const char* name : names) EXPECT_TRUE(there(name)) << name;
}

TEST_F(Leftovers, LinksAndFoldersStay) {
    make("log.adi");
    const std::string link = leftover(kGonePid);
    ASSERT_EQ(symlink("log.adi", (folder_ + link).c_str()), 0);
    // A new link or folder carries the present time and would stay for that reason alone; ageing
    // it leaves its type as the only ground.
    ageFile(folder_ + link, 3600);
    const std::string dir = leftover(kGonePid, "D1r000");
    ASSERT_EQ(mkdir((folder_ + dir).c_str(), 0755), 0);
    ageFile(folder_ + dir, 3600);
    removeLeftovers(folder_);
    EXPECT_TRUE(there(link));
    EXPECT_TRUE(there("log.adi"));
    EXPECT_TRUE(there(dir));
}

TEST_F(Leftovers, OfAnotherUserStay) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    make(leftover(kGonePid));
    // Changing the owner leaves the modification time alone, so the file still counts as an hour
    // old.
    ASSERT_EQ(chown((folder_ + leftover(kGonePid)).c_str(), 65534, 65534), 0);
    removeLeftovers(folder_);
    EXPECT_TRUE(there(leftover(kGonePid)));
}

}  // namespace
