// window_bench: the window with a long line and with a large container,
// driven offscreen through its own handlers. Not a test: bench/window_bench.sh
// runs each step in a process of its own and prints the figures.
//
//   window_bench make FOLDER    writes FOLDER/line.js (one 5 MB line) and
//                               FOLDER/large.qdx (a container of 250 MiB)
//   window_bench keys LINE      key presses in the middle of the line, idle
//                               CPU after Home, and the close
//   window_bench open CONTAINER the open's time and the process's peak memory
//
// Each step prints "name value unit" lines.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "container_bytes.h"
#include "qdx_gui_unit.h"
#include "qdx_unit.h"
#include "scripted_prompts.h"

namespace {

constexpr std::size_t LineBytes = 5'000'000;
constexpr std::size_t ContainerPlainBytes = std::size_t(250) * 1024 * 1024;
constexpr int KeyPresses = 9;
constexpr int IdleMilliseconds = 2000;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void Report(const char *name, double value, const char *unit) {
    std::printf("%s %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A minified script: statements of short names and numbers, no line break.
std::string MinifiedLine(std::size_t size) {
    static const char *const parts[] = {"function ", "var ", "return ", "(a,b)", "{", "}", ";",   "=",
                                        "+",         "===",  "&&",      "null",  ",", ".", "this"};
    std::mt19937 random(5);
    std::string line;
    line.reserve(size + 16);
    while (line.size() < size) {
        line += parts[random() % (sizeof parts / sizeof *parts)];
        line += char('a' + random() % 26);
        line += std::to_string(random() % 1000);
    }
    line.resize(size);
    return line;
}

bool WriteBytes(const QString &path, const char *data, std::size_t size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, qint64(size)) == qint64(size);
}

int Make(const QString &folder) {
    const std::string line = MinifiedLine(LineBytes);
    if (!WriteBytes(folder + QStringLiteral("/line.js"), line.data(), line.size())) return 1;

    // A page over and over: compresses quickly and well, decodes as UTF-8.
    const qdx_support::Bytes page = qdx_support::Page(64 * 1024);
    std::string plain;
    plain.reserve(ContainerPlainBytes);
    while (plain.size() < ContainerPlainBytes)
        plain.append(page.begin(), page.begin() + std::ptrdiff_t(std::min(
                                                      page.size(), ContainerPlainBytes - plain.size())));
    const QString plainPath = folder + QStringLiteral("/large.htm");
    if (!WriteBytes(plainPath, plain.data(), plain.size())) return 1;
    const QByteArray source = QFile::encodeName(plainPath);
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/large.qdx"));
    const int32_t packed = CompressFile(source.constData(), target.constData());
    QFile::remove(plainPath);
    return packed > 0 ? 0 : 1;
}

// A window of its own settings, shown, as a user has it.
struct Window {
    QTemporaryDir settings;
    qdx_test::ScriptedPrompts prompts;
    std::unique_ptr<TForm1> form;

    Window() {
        form =
            std::make_unique<TForm1>(QStringList(), settings.filePath(QStringLiteral("qdx.ini")), &prompts);
        form->show();
        QTest::qWait(50);
    }

    bool Open(const QString &file) {
        form->OpenDocument(file);
        QApplication::processEvents();  // paint what the open shows
        for (const QString &message : prompts.messages) std::printf("message: %s\n", qPrintable(message));
        return prompts.messages.isEmpty() && !form->RichEdit1->document()->isEmpty();
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Keys(const QString &line) {
    Window window;
    if (!window.Open(line)) return 1;
    QPlainTextEdit *editor = window.form->RichEdit1;
    QTextCursor middle = editor->textCursor();
    middle.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(middle);
    QApplication::processEvents();

    std::vector<double> presses;
    for (int i = 0; i < KeyPresses; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(editor, Qt::Key(Qt::Key_A + i % 26));
        QApplication::processEvents();
        presses.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    Report("key_press_median", Median(presses), "ms");

    QTest::keyClick(editor, Qt::Key_Home);
    QApplication::processEvents();
    const double cpuBefore = ProcessCpuSeconds();
    QTest::qWait(IdleMilliseconds);
    Report("idle_cpu", 100.0 * (ProcessCpuSeconds() - cpuBefore) / (IdleMilliseconds / 1000.0), "%");

    // The text is modified: the close asks, and the bench answers No.
    QElapsedTimer timer;
    timer.start();
    window.form->close();
    window.form.reset();
    QApplication::processEvents();
    Report("close", double(timer.nsecsElapsed()) / 1e6, "ms");
    return 0;
}

int Open(const QString &container) {
    Window window;
    Report("rss_before_open", PeakRssMiB(), "MiB");
    QElapsedTimer timer;
    timer.start();
    if (!window.Open(container)) return 1;
    Report("open", double(timer.nsecsElapsed()) / 1e6, "ms");
    Report("open_peak_rss", PeakRssMiB(), "MiB");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: window_bench make FOLDER | keys LINE | open CONTAINER\n");
        return 2;
    }
    const QString &step = arguments[1];
    if (step == QStringLiteral("make")) return Make(arguments[2]);
    if (step == QStringLiteral("keys")) return Keys(arguments[2]);
    if (step == QStringLiteral("open")) return Open(arguments[2]);
    return 2;
}
