// Runs every registered window test class; the exit code counts the failures.
// With one argument naming a class, runs that class only; further arguments
// go to Qt Test.
#include <QApplication>
#include <QTest>
#include <cstring>

#include "gui_test_registry.h"

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qdx"));

    const char *only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char *> testArguments{argv[0]};
    for (int i = only ? 2 : 1; i < argc; ++i) testArguments.push_back(argv[i]);

    int failures = 0;
    for (const auto &factory : qdx_test::RegisteredTests()) {
        std::unique_ptr<QObject> test = factory();
        if (only && std::strcmp(test->metaObject()->className(), only) != 0) continue;
        failures += QTest::qExec(test.get(), static_cast<int>(testArguments.size()), testArguments.data());
    }
    return failures;
}
