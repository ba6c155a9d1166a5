/*
 * Gives the running googletest test an empty folder of its own under the system temp directory,
 * cleared if left over and removed with its contents on destruction.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// A fresh folder per test, removed afterwards.
class ttempfolder {
public:
    ttempfolder() {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("rux-video-") + t->test_suite_name() + "-" + t->name() + "-" +
                           std::to_string(getpid());
        // A slash in a suite or test name would nest folders, so it becomes an underscore.
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ttempfolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};
