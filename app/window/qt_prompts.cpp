#include "qt_prompts.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "windows_colour.h"

namespace qdx {

namespace {

// A file pattern as Windows matches it: "*.*" takes every name, a dot or
// not, and letters match either case.
QString WindowsLikePattern(const QString &pattern) {
    if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
    QString result;
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (c == u'[')
            result.append(QStringLiteral("[[]"));  // a plain character on Windows
        else if (lower == upper)
            result.append(c);
        else
            result.append(QLatin1Char('[') + lower + upper + QLatin1Char(']'));
    }
    return result;
}

}  // namespace

void PrepareFileDialog(QFileDialog &dialog, const FileDialogState &state) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Qt matches with the patterns in a filter's last parentheses; hiding
    // them leaves the name and the program's own patterns in sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtNameFilters(state.filter);
    dialog.setNameFilters(filters);
    if (state.filterIndex >= 1 && state.filterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(state.filterIndex - 1));
    if (!state.fileName.isEmpty()) {
        const QFileInfo info(state.fileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
}

// The dialog reports the chosen filter as it shows it, without the patterns
// that match.
int ChosenFilterIndex(const QFileDialog &dialog) {
    const QString chosen = dialog.selectedNameFilter();
    const QStringList filters = dialog.nameFilters();
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters.at(i) == chosen || filters.at(i).startsWith(chosen + QStringLiteral(" (")))
            return static_cast<int>(i) + 1;
    return 0;
}

namespace {

// The folder prompt: a folder name that may be typed or browsed for. A folder
// that doesn't exist yet is accepted once the user confirms it.
class FolderPrompt : public QDialog {
public:
    FolderPrompt(QWidget *owner, const QString &startFolder, Prompts *prompts)
        : QDialog(owner), prompts_(prompts) {
        setWindowTitle(QStringLiteral("Select folder"));
        folder_ = new QLineEdit(startFolder, this);
        folder_->setMinimumWidth(360);
        auto *browse = new QPushButton(QStringLiteral("Browse ..."), this);
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), folder_->text(),
                                                                     QFileDialog::DontUseNativeDialog);
            if (!chosen.isEmpty()) folder_->setText(chosen);
        });
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &FolderPrompt::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &FolderPrompt::reject);

        auto *row = new QHBoxLayout;
        row->addWidget(folder_, 1);
        row->addWidget(browse);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Folder:"), this));
        layout->addLayout(row);
        layout->addWidget(buttons);
    }

    QString folder() const { return folder_->text().trimmed(); }

    void accept() override {
        const QString chosen = folder();
        if (chosen.isEmpty()) return;
        const QFileInfo info(chosen);
        if (info.exists() && !info.isDir()) {
            prompts_->ShowMessage(this, windowTitle(), QStringLiteral("Not a folder: ") + chosen);
            return;
        }
        if (!info.exists() && !prompts_->AskYesNo(this, windowTitle(),
                                                  QStringLiteral("The folder ") + chosen +
                                                      QStringLiteral(" does not exist. Create it?")))
            return;
        QDialog::accept();
    }

private:
    QLineEdit *folder_;
    Prompts *prompts_;
};

// The font prompt: Qt's font dialog with a colour choice beside it.
class FontPrompt : public QDialog {
public:
    FontPrompt(QWidget *owner, const FontRecord &record) : QDialog(owner), record_(record) {
        setWindowTitle(QStringLiteral("Font"));
        fonts_ = new QFontDialog(FontFromRecord(record), this);
        fonts_->setWindowFlags(Qt::Widget);
        fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        shown_ = fonts_->currentFont();

        colourButton_ = new QPushButton(QStringLiteral("Colour ..."), this);
        colour_ = ColorFromWindowsColour(record.colour, palette());
        ShowColour();
        connect(colourButton_, &QPushButton::clicked, this, [this] {
            const QColor chosen = QColorDialog::getColor(colour_, this);
            if (!chosen.isValid()) return;
            colour_ = chosen;
            colourChosen_ = true;
            ShowColour();
        });
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &FontPrompt::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &FontPrompt::reject);

        auto *row = new QHBoxLayout;
        row->addWidget(colourButton_);
        row->addStretch(1);
        row->addWidget(buttons);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        layout->addLayout(row);
    }

    // Whatever the user left as the dialog first showed it comes back as it
    // was asked for: a family this system lacks is shown by a stand-in, which
    // may lack the style asked for too.
    FontRecord Chosen() const {
        const QFont font = fonts_->currentFont();
        FontRecord chosen = record_;
        chosen.family = ChangedOrAsked(font, &QFont::family, record_.family);
        chosen.points = ChangedOrAsked(font, &QFont::pointSize, record_.points);
        chosen.bold = ChangedOrAsked(font, &QFont::bold, record_.bold);
        chosen.italic = ChangedOrAsked(font, &QFont::italic, record_.italic);
        chosen.underline = ChangedOrAsked(font, &QFont::underline, record_.underline);
        chosen.strikeOut = ChangedOrAsked(font, &QFont::strikeOut, record_.strikeOut);
        if (colourChosen_) chosen.colour = WindowsColourFromColor(colour_);
        return chosen;
    }

private:
    template <typename T>
    T ChangedOrAsked(const QFont &font, T (QFont::*property)() const, T asked) const {
        const T now = (font.*property)();
        return now != (shown_.*property)() ? now : asked;
    }

    void ShowColour() {
        QPixmap swatch(16, 16);
        swatch.fill(colour_);
        colourButton_->setIcon(QIcon(swatch));
    }

    FontRecord record_;
    QFontDialog *fonts_;
    QFont shown_;  // the font as the dialog first showed it
    QPushButton *colourButton_;
    QColor colour_;
    bool colourChosen_ = false;
};

}  // namespace

QStringList QtNameFilters(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        result.append(parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QStringLiteral(") (") + MatchingPatterns(patterns).join(QLatin1Char(' ')) +
                      QLatin1Char(')'));
    }
    return result;
}

QStringList MatchingPatterns(const QStringList &patterns) {
    QStringList result;
    for (const QString &pattern : patterns) {
        const QString matching = WindowsLikePattern(pattern);
        // The save dialog gives a typed name the first pattern's extension
        // when the filter changes, so that one stays readable.
        const bool readable = !pattern.contains(u'[') && matching != QLatin1String("*");
        if (result.isEmpty() && readable && matching != pattern) result.append(pattern);
        if (!result.contains(matching)) result.append(matching);
    }
    return result;
}

bool IsWebAddress(const QString &text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

namespace {

// Qt's file dialog reads any typed name holding a double quote as a list of
// quoted names ("a" "b"), so `it's "q".htm` would come back as `q`. Here a
// typed name is one name. Where several files may be chosen the list form
// stays: the dialog writes several files picked in its view that way, and
// takes picked files from the view, whole.
class ExactNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QStringList ChosenFiles() const {
        return exactName_.isEmpty() ? selectedFiles() : QStringList{exactName_};
    }

    void accept() override {
        exactName_.clear();
        auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text() : QString();
        if (!typed.contains(u'"') || fileMode() == QFileDialog::ExistingFiles) return QFileDialog::accept();
        const QString whole = directory().absoluteFilePath(typed);
        if (QFileInfo(whole).isDir()) {
            setDirectory(whole);  // as the dialog does with a folder's name
            edit->clear();
            return;
        }
        exactName_ = whole;
        QDialog::accept();
    }

private:
    QString exactName_;
};

}  // namespace

bool QtPrompts::OpenFiles(QWidget *owner, const FileDialogState &state, QStringList *files,
                          int *filterIndex) {
    ExactNameFileDialog dialog(owner, state.title.isEmpty() ? QStringLiteral("Open") : state.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(state.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    PrepareFileDialog(dialog, state);
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenFiles().isEmpty()) return false;
    *files = dialog.ChosenFiles();
    *filterIndex = ChosenFilterIndex(dialog);
    return true;
}

bool QtPrompts::SaveFile(QWidget *owner, const FileDialogState &state, QString *file, int *filterIndex) {
    ExactNameFileDialog dialog(owner, state.title.isEmpty() ? QStringLiteral("Save As") : state.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    PrepareFileDialog(dialog, state);
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenFiles().isEmpty()) return false;
    *file = dialog.ChosenFiles().first();
    *filterIndex = ChosenFilterIndex(dialog);
    return true;
}

bool QtPrompts::ChooseFolder(QWidget *owner, const QString &startFolder, QString *folder) {
    FolderPrompt prompt(owner, startFolder, this);
    if (prompt.exec() != QDialog::Accepted) return false;
    *folder = prompt.folder();
    return true;
}

void QtPrompts::ShowMessage(QWidget *owner, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtPrompts::AskYesNo(QWidget *owner, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::InputBox(QWidget *owner, const QString &caption, const QString &prompt,
                            const QString &defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : defaultText;
}

bool QtPrompts::ChooseFont(QWidget *owner, FontRecord *font) {
    FontPrompt prompt(owner, *font);
    if (prompt.exec() != QDialog::Accepted) return false;
    *font = prompt.Chosen();
    return true;
}

void QtPrompts::OpenWithShell(const QString &fileOrAddress) {
    QDesktopServices::openUrl(IsWebAddress(fileOrAddress) ? QUrl(fileOrAddress)
                                                          : QUrl::fromLocalFile(fileOrAddress));
}

}  // namespace qdx
