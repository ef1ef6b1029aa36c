// What every window test class stands on: a folder of its own for each test,
// holding the settings file, prompts answered from a script, and a window on
// both. A test class derives from WindowFixture and adds only its own steps.
#ifndef QDX_TEST_WINDOW_FIXTURE_H
#define QDX_TEST_WINDOW_FIXTURE_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "qdx_gui_unit.h"
#include "scripted_prompts.h"

namespace qdx_test {

class WindowFixture : public QObject {
    Q_OBJECT

protected:
    enum class FirstWindow { MadeBeforeEachTest, MadeByTheTest };

    explicit WindowFixture(FirstWindow first = FirstWindow::MadeBeforeEachTest) : first_(first) {}

    QString Path(const QString &name) const { return dir_->filePath(name); }
    QString Ini() const { return Path(QStringLiteral("qdx.ini")); }

    // A window on the test folder's settings file that asks `prompts`.
    std::unique_ptr<TForm1> MakeWindow(ScriptedPrompts *prompts, const QStringList &arguments = {}) const {
        return std::make_unique<TForm1>(arguments, Ini(), prompts);
    }

    // A test class's own steps around each test: set-up once the folder, the
    // prompts and the first window stand; tear-down once the window and the
    // prompts are gone, before the folder goes.
    virtual void SetUpTest() {}
    virtual void TearDownTest() {}

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<TForm1> form_;

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        prompts_ = std::make_unique<ScriptedPrompts>();
        if (first_ == FirstWindow::MadeBeforeEachTest) form_ = MakeWindow(prompts_.get());
        SetUpTest();
    }

    void cleanup() {
        form_.reset();
        prompts_.reset();
        TearDownTest();
        dir_.reset();
    }

private:
    const FirstWindow first_;
};

}  // namespace qdx_test

#endif
