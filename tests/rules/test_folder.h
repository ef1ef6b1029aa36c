// A fresh folder per test, and small file helpers for the rules' tests.
#ifndef QDX_TEST_FOLDER_H
#define QDX_TEST_FOLDER_H

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qdx_test {

namespace fs = std::filesystem;

class TestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qdx_rules_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Path(const std::string &name) const { return (fs::path(root_) / name).string(); }

    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string Read(const std::string &name) const {
        std::ifstream in(Path(name), std::ios::binary);
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string &name) const { return fs::exists(fs::symlink_status(Path(name))); }

    bool IsLink(const std::string &name) const { return fs::is_symlink(fs::symlink_status(Path(name))); }

    // Permission bits of the file itself (a link is not followed).
    unsigned ModeOf(const std::string &name) const {
        struct stat info;
        return ::lstat(Path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // Every entry of the folder, sorted, links and folders included.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
};

}  // namespace qdx_test

#endif
