// A fresh folder per test, and small file helpers for the rules' tests.
#ifndef QDX_TEST_FOLDER_H
#define QDX_TEST_FOLDER_H

#include "system_calls.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qdx_test {

namespace fs = std::filesystem;

// Gives each test its own newly created folder under the system temp directory and deletes it
// afterwards. Helpers take names relative to that folder and convert them through fs::u8path, so
// names are UTF-8. SetUp must run before any helper, since root_ is empty until then.
class TestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937_64 random{std::random_device{}()};
        fs::path folder;
        // create_directory returns false when the folder already exists, so the loop retries with
        // a new random suffix and never reuses another test's folder.
        do folder = fs::temp_directory_path() / ("qdx_rules_" + std::to_string(random()));
        while (!fs::create_directory(folder));
        root_ = folder.u8string();
    }
    void TearDown() override {
        // Windows removes no read-only file.
        std::error_code ignored;
        // The error_code overloads keep a bad entry from throwing out of TearDown, and links are
        // skipped so that permissions is not applied to whatever they point at.
        for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(root_), ignored))
            if (!entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(fs::u8path(root_));
    }

    std::string Path(const std::string &name) const {
        return (fs::u8path(root_) / fs::u8path(name)).u8string();
    }

    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = Path(name);
        std::ofstream(fs::u8path(path), std::ios::binary) << bytes;
        return path;
    }

    std::string Read(const std::string &name) const {
        std::ifstream in(fs::u8path(Path(name)), std::ios::binary);
        // An absent or unreadable file gives the text "<missing>" instead of throwing, so a test
        // can compare it like any content.
        if (!in) return "<missing>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string &name) const {
        // symlink_status is used so that a dangling link still counts as existing.
        return fs::exists(fs::symlink_status(fs::u8path(Path(name))));
    }

    bool IsLink(const std::string &name) const {
        return fs::is_symlink(fs::symlink_status(fs::u8path(Path(name))));
    }

    // Permission bits of the file itself (a link is not followed).
    unsigned ModeOf(const std::string &name) const {
        qdx_sys::Status info;
        // Keeps the setuid, setgid and sticky bits too; a failed status call gives 0, the same as
        // a file with no bits set.
        return qdx_sys::LinkStatusOf(Path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // Every entry of the folder, sorted, links and folders included.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Lists only the top level, in the iterator's unspecified order, which the sort makes
        // stable for comparisons.
        for (const auto &entry : fs::directory_iterator(fs::u8path(root_)))
            names.push_back(entry.path().filename().u8string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
};

}  // namespace qdx_test

#endif
