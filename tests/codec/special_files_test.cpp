// FIFOs: every routine refuses one at once, as a source and as a target,
// instead of waiting for a writer or a reader that never comes.
#include "qdx_unit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "container_bytes.h"

namespace fs = std::filesystem;
using namespace qdx_support;

namespace {

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process, shared by the tests of this fixture and not cleared at setup.
        dir_ = fs::temp_directory_path() / ("qdx_special_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // Creates the FIFO with owner-only access. The path is returned even if mkfifo failed; the
    // expectation records that failure.
    std::string Fifo(const std::string &name) const {
        EXPECT_EQ(::mkfifo(Path(name).c_str(), 0600), 0);
        return Path(name);
    }

    fs::path dir_;
};

// Runs a call on its own thread, so that a call that blocks fails the test
// instead of hanging it; such a thread is left behind, stuck.
int32_t WithinSeconds(const std::function<int32_t()> &call) {
    // The promise is held through a shared_ptr so that a detached thread still stuck in the call
    // can set it after this function has returned.
    auto done = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> result = done->get_future();
    std::thread([done, call] { done->set_value(call()); }).detach();
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked";
        // After recording the failure it returns 1 in place of a result.
        return 1;
    }
    return result.get();
}

TEST_F(SpecialFiles, AFifoIsRefusedAtOnce) {
    const std::string fifo = Fifo("pipe");
    const std::string out = Path("out");
    QdxContainerInfo info;
    const struct {
        const char *routine;
        std::function<int32_t()> call;
    } sources[] = {
        {"ProbeContainer", [&] { return ProbeContainer(fifo.c_str()); }},
        {"CompressFile", [&] { return CompressFile(fifo.c_str(), out.c_str()); }},
        {"CompressFileEx", [&] { return CompressFileEx(fifo.c_str(), out.c_str(), nullptr); }},
        {"DecompressFile", [&] { return DecompressFile(fifo.c_str(), out.c_str()); }},
        {"DecompressFileEx", [&] { return DecompressFileEx(fifo.c_str(), out.c_str(), nullptr); }},
        {"InspectContainer", [&] { return InspectContainer(fifo.c_str(), &info); }},
        {"UnpackContainer",
         [&] { return UnpackContainer(fifo.c_str(), out.c_str(), nullptr, nullptr, &info); }},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.routine);
        // A FIFO source gives the source error, and no target file may appear.
        EXPECT_EQ(WithinSeconds(source.call), QDX_ERR_SOURCE);
        EXPECT_FALSE(fs::exists(out));
    }

    // Nobody reads the FIFO: as a target it can't be written.
    ASSERT_TRUE(WriteFile(Path("page.htm"), Page(500)));
    ASSERT_TRUE(WriteFile(Path("page.qdx"), Container(Page(500))));
    EXPECT_EQ(WithinSeconds([&] { return CompressFile(Path("page.htm").c_str(), fifo.c_str()); }),
              QDX_ERR_TARGET);
    EXPECT_EQ(WithinSeconds([&] { return DecompressFile(Path("page.qdx").c_str(), fifo.c_str()); }),
              QDX_ERR_TARGET);
    const Bytes page = Page(10);
    EXPECT_EQ(WithinSeconds([&] { return PackBytes(page.data(), 10, fifo.c_str(), nullptr, nullptr); }),
              QDX_ERR_TARGET);
}

TEST_F(SpecialFiles, AFifoSwappedInForAFileIsRefused) {
    const std::string name = Path("page.qdx");
    ASSERT_TRUE(WriteFile(name, Container(Page(500))));
    // Confirms that the name holds a real container before a FIFO replaces it under the same name.
    EXPECT_EQ(ProbeContainer(name.c_str()), 9);
    fs::remove(name);
    Fifo("page.qdx");
    EXPECT_EQ(WithinSeconds([&] { return DecompressFile(name.c_str(), Path("out").c_str()); }),
              QDX_ERR_SOURCE);
    EXPECT_EQ(WithinSeconds([&] { return ProbeContainer(name.c_str()); }), QDX_ERR_SOURCE);
}

}  // namespace
