// One test binary for the window: each test file registers its Qt Test class
// with QDX_GUI_TEST(Class), and main runs them all in one QApplication.
#ifndef QDX_TEST_GUI_TEST_REGISTRY_H
#define QDX_TEST_GUI_TEST_REGISTRY_H

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace qdx_test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory> &RegisteredTests() {
    static std::vector<TestFactory> tests;
    return tests;
}

struct RegisterTest {
    explicit RegisterTest(TestFactory factory) { RegisteredTests().push_back(std::move(factory)); }
};

}  // namespace qdx_test

#define QDX_GUI_TEST(Class) \
    static const qdx_test::RegisterTest registered_##Class([] { return std::unique_ptr<QObject>(new Class); })

#endif
