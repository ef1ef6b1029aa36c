// The modeless find dialog: a find text, "Match whole word only",
// "Match case", an up/down direction choice that the options may hide, and
// the buttons Find Next and Cancel. It searches nothing itself: Find Next
// raises Find(), and the owner reads the text and the options.
#ifndef QDX_FIND_DIALOG_H
#define QDX_FIND_DIALOG_H

#include <QDialog>
#include <QFlags>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindDialog : public QDialog {
    Q_OBJECT

public:
    enum TFindOption {
        frDown = 0x1,        // search downward
        frHideUpDown = 0x2,  // the direction choice is not shown
        frWholeWord = 0x4,   // "Match whole word only" is ticked
        frMatchCase = 0x8,   // "Match case" is ticked
    };
    Q_DECLARE_FLAGS(TFindOptions, TFindOption)

    // The longest find text the dialog holds.
    static constexpr int MaxFindTextLength = 255;

    explicit TFindDialog(QWidget *owner);

    QString FindText() const;
    // A longer text keeps its first MaxFindTextLength characters.
    void SetFindText(const QString &text);

    // The options as the dialog shows them now.
    TFindOptions Options() const;
    void SetOptions(TFindOptions options);

    // Shows the dialog without blocking; when it is already open, only brings
    // it to the front.
    void Execute();

    // The parts a user works with.
    QLineEdit *FindTextEdit = nullptr;
    QCheckBox *WholeWordBox = nullptr;
    QCheckBox *MatchCaseBox = nullptr;
    QGroupBox *DirectionBox = nullptr;
    QRadioButton *UpButton = nullptr;
    QRadioButton *DownButton = nullptr;
    QPushButton *FindNextButton = nullptr;
    QPushButton *CancelButton = nullptr;

signals:
    // Find Next was pressed.
    void Find();

private:
    void EnableFindNext();

    bool hideUpDown_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFindDialog::TFindOptions)

#endif
