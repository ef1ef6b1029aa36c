// qdx's command line before the window exists: the two answers, the file
// names that stay file names, and the identity every window gets.
#include "program_arguments.h"
#include "qdx_unit.h"

#include <QGuiApplication>
#include <QIcon>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command line as main receives it: writable strings, argv[argc] null.
class CommandLine {
public:
    // Each pointer aims into a string held by strings_, which is filled once here and never
    // resized, so the pointers stay valid and writable, as main's argv is.
    explicit CommandLine(std::vector<std::string> arguments) : strings_(std::move(arguments)) {
        for (std::string &argument : strings_) pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
        // argc counts the strings, not the trailing null: three strings give argc 3 and four
        // pointers, with argv()[3] null.
        argc = static_cast<int>(strings_.size());
    }
    char **argv() { return pointers_.data(); }
    // Reads back what the call under test left in argv's first argc slots after it may have
    // lowered argc and shifted pointers down, so {qdx, --, -page.qdx} becomes {qdx, -page.qdx}.
    std::vector<std::string> Remaining() const {
        EXPECT_EQ(pointers_[argc], nullptr) << "argv[argc] must stay null";
        return std::vector<std::string>(pointers_.begin(), pointers_.begin() + argc);
    }
    int argc;

private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

struct FileNameCase {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::string> remaining;
};

// None of these lines may be answered: short options, unknown long ones, and --help after a file
// name or after -- all stay file names, and only the first -- is removed.
const FileNameCase FileNameCases[] = {
    {"no argument", {"qdx"}, {"qdx"}},
    {"a plain name", {"qdx", "page.qdx"}, {"qdx", "page.qdx"}},
    {"-h is a file name", {"qdx", "-h"}, {"qdx", "-h"}},
    {"-? is a file name", {"qdx", "-?"}, {"qdx", "-?"}},
    {"-v is a file name", {"qdx", "-v"}, {"qdx", "-v"}},
    {"a longer option-like name", {"qdx", "--helper"}, {"qdx", "--helper"}},
    {"--help after a file name", {"qdx", "page.qdx", "--help"}, {"qdx", "page.qdx", "--help"}},
    {"-- before a dash name is dropped", {"qdx", "--", "-page.qdx"}, {"qdx", "-page.qdx"}},
    {"-- before --help keeps it a name", {"qdx", "--", "--help"}, {"qdx", "--help"}},
    {"-- alone leaves no file", {"qdx", "--"}, {"qdx"}},
    {"only the first -- is dropped", {"qdx", "--", "--", "x"}, {"qdx", "--", "x"}},
};

TEST(ProgramArguments, FileNamesReachTheWindow) {
    for (const FileNameCase &test : FileNameCases) {
        SCOPED_TRACE(test.name);
        CommandLine line(test.arguments);
        testing::internal::CaptureStdout();
        const std::optional<int> answered = qdx::AnswerProgramArguments(line.argc, line.argv());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(answered.has_value());
        EXPECT_EQ(line.Remaining(), test.remaining);
    }
}

TEST(ProgramArguments, HelpAndVersionAnswerOnStandardOutput) {
    const struct {
        const char *argument;
        std::string expected;
    } cases[] = {
        {"--help", "Usage: qdx [FILE]\n"},
        {"--version", std::string("qdx ") + VersionText() + "\n"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.argument);
        // A file name after the option does not stop the answer, which must be exit code 0.
        CommandLine line({"qdx", test.argument, "page.qdx"});
        testing::internal::CaptureStdout();
        const std::optional<int> answered = qdx::AnswerProgramArguments(line.argc, line.argv());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answered, std::optional<int>(0));
        // Only the start of the output is fixed, so anything printed after the expected line does
        // not fail the test.
        EXPECT_EQ(output.compare(0, test.expected.size(), test.expected), 0) << output;
    }
}

TEST(ProgramArguments, EveryWindowGetsTheIconAndTheDesktopEntry) {
    // argc and argv must outlive the application, which keeps a reference to argc.
    int argc = 1;
    char name[] = "qdx";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    qdx::ShowProgramIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("qdx"));
    // Drawn, not just named: the picture is compiled in and Qt can read it.
    EXPECT_FALSE(QGuiApplication::windowIcon().pixmap(48, 48).isNull());
}

}  // namespace
