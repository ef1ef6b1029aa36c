/*
 * Builds a modeless find dialog whose state lives in its widgets. The owner reads the text and the
 * options back through FindText() and Options(), and learns of Find Next through the Find()
 * signal. SetOptions() sets the check boxes and the direction buttons, and it hides the direction
 * group when frHideUpDown is set. That flag is also kept in hideUpDown_, so Options() can report
 * it. Execute() shows the dialog or only raises it. EnableFindNext, run on each text change, keeps
 * Find Next disabled while the find text is empty.
 */
#include "find_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The dialog is not modal, so the owner's editor stays usable while it is open. The owner is the
// Qt parent, so the dialog is destroyed along with the owner.
TFindDialog::TFindDialog(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);

    auto *label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    FindTextEdit = new QLineEdit(this);
    // The line edit itself refuses typed or pasted text beyond MaxFindTextLength; SetFindText also
    // cuts text set from code.
    FindTextEdit->setMaxLength(MaxFindTextLength);
    // The buddy makes Alt+N, from "Fi&nd what:", move the focus into the find text.
    label->setBuddy(FindTextEdit);

    WholeWordBox = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    MatchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);

    DirectionBox = new QGroupBox(QStringLiteral("Direction"), this);
    // The two radio buttons share DirectionBox as their parent, so Qt keeps them mutually
    // exclusive.
    UpButton = new QRadioButton(QStringLiteral("&Up"), DirectionBox);
    DownButton = new QRadioButton(QStringLiteral("&Down"), DirectionBox);
    auto *directions = new QHBoxLayout(DirectionBox);
    directions->addWidget(UpButton);
    directions->addWidget(DownButton);

    FindNextButton = new QPushButton(QStringLiteral("&Find Next"), this);
    // As the default button, Find Next is pressed by Enter in the find text.
    FindNextButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto *findRow = new QHBoxLayout;
    findRow->addWidget(label);
    findRow->addWidget(FindTextEdit, 1);
    auto *boxes = new QVBoxLayout;
    boxes->addWidget(WholeWordBox);
    boxes->addWidget(MatchCaseBox);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->addLayout(boxes);
    choiceRow->addWidget(DirectionBox);
    auto *left = new QVBoxLayout;
    left->addLayout(findRow);
    left->addLayout(choiceRow);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(FindNextButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(FindTextEdit, &QLineEdit::textChanged, this, &TFindDialog::EnableFindNext);
    // Find Next only emits Find() and leaves the dialog open. The owner searches from the end of
    // its current selection, so each press continues after the last match.
    connect(FindNextButton, &QPushButton::clicked, this, &TFindDialog::Find);
    // reject() hides the dialog without deleting it. The owner's pointer stays valid, and the next
    // Execute() shows the same dialog again.
    connect(CancelButton, &QPushButton::clicked, this, &TFindDialog::reject);

    // The dialog starts searching down with both boxes unticked, and Find Next starts disabled for
    // the empty text.
    SetOptions(frDown);
    EnableFindNext();
}

QString TFindDialog::FindText() const {
    return FindTextEdit->text();
}

void TFindDialog::SetFindText(const QString &text) {
    // For example, a 300-character seed keeps its first 255 characters.
    FindTextEdit->setText(text.left(MaxFindTextLength));
}

TFindDialog::TFindOptions TFindDialog::Options() const {
    TFindOptions options;
    options.setFlag(frDown, DownButton->isChecked());
    // frHideUpDown comes from the stored flag rather than a widget, so a round trip through
    // Options() and SetOptions() keeps the group hidden.
    options.setFlag(frHideUpDown, hideUpDown_);
    options.setFlag(frWholeWord, WholeWordBox->isChecked());
    options.setFlag(frMatchCase, MatchCaseBox->isChecked());
    return options;
}

void TFindDialog::SetOptions(TFindOptions options) {
    DownButton->setChecked(options.testFlag(frDown));
    // Both buttons are set, so exactly one is checked whatever came before; without frDown the
    // direction reads as Up.
    UpButton->setChecked(!options.testFlag(frDown));
    hideUpDown_ = options.testFlag(frHideUpDown);
    DirectionBox->setHidden(hideUpDown_);
    WholeWordBox->setChecked(options.testFlag(frWholeWord));
    MatchCaseBox->setChecked(options.testFlag(frMatchCase));
}

void TFindDialog::Execute() {
    // Only a dialog that was hidden gets its text selected and focused, so typing replaces the
    // seed. An open dialog keeps the user's caret where it was.
    if (!isVisible()) {
        show();
        FindTextEdit->selectAll();
        FindTextEdit->setFocus();
    }
    raise();
    activateWindow();
}

// Nothing to look for while the find text is empty.
void TFindDialog::EnableFindNext() {
    FindNextButton->setEnabled(!FindTextEdit->text().isEmpty());
}
