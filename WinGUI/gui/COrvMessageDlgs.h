// The small modal dialogs that every tab uses for confirmations, warnings
// and errors, their helpers, the plain message box of the application
// shell, and the check that keeps entered names safe for the XML requests.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

class QLabel;
class QPushButton;

// Results, kept as the numbers the tabs compare against.
enum OrvDialogResult : int { ORV_IDOK = 1, ORV_IDCANCEL = 2, ORV_IDYES = 6, ORV_IDNO = 7 };

// Yes/No confirmation. exec() gives ORV_IDYES or ORV_IDNO; Escape and closing
// the window give ORV_IDNO. No is the default button.
class CDlgConfirmation : public QDialog {
    Q_OBJECT
public:
    CDlgConfirmation(QWidget *parent, int messageId);
    // extraLines > 0 makes the text area that many text lines taller.
    CDlgConfirmation(QWidget *parent, const QString &text, int extraLines = 0);

    void reject() override { done(ORV_IDNO); }

private:
    void Build(const QString &text, int extraLines);
};

// A warning or an error with an OK button; the two differ only in caption
// and icon.
class CDlgWarningOrError : public QDialog {
    Q_OBJECT
public:
    CDlgWarningOrError(QWidget *parent, int messageId, bool error);
    CDlgWarningOrError(QWidget *parent, const QString &text, bool error);

private:
    void Build(const QString &text, bool error);
};

// A confirmation whose OK button carries a verb: the button shows the
// button-text message, and the message's %button% names it. exec() gives
// ORV_IDOK or ORV_IDCANCEL.
class COrvNoListDlg : public QDialog {
    Q_OBJECT
public:
    COrvNoListDlg(int messageId, int buttonTextId, QWidget *parent = nullptr);

    void reject() override { done(ORV_IDCANCEL); }
};

// Helpers of the tabs: each runs its dialog modally and returns the result.
// While the dialog is open, *openDialog (when given) points to it, so that the
// caller can end it from elsewhere (a disconnect); it is null again after.
int OrvConfirm(QWidget *parent, int messageId, QDialog **openDialog = nullptr);
int OrvConfirm(QWidget *parent, const QString &text, QDialog **openDialog = nullptr);
int OrvConfirm(QWidget *parent, const QString &text, int extraLines, QDialog **openDialog = nullptr);
int OrvShowError(QWidget *parent, int messageId, QDialog **openDialog = nullptr);
int OrvShowError(QWidget *parent, const QString &text, QDialog **openDialog = nullptr);
int OrvShowWarning(QWidget *parent, int messageId, QDialog **openDialog = nullptr);

// The width a dialog needs to show its caption whole in the title bar, and
// a message box widened to it.
int OrvCaptionWidth(const QString &caption);
void OrvFitCaption(QMessageBox &box);

// The application shell's plain message box with an OK button (the caption
// is the product name). Returns when it has been closed.
void OrvMessageBox(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::Information);

// True when text holds none of the eight XML-unsafe characters. Otherwise a
// message box (OK) says which field is wrong, naming it by the message
// fieldNameId in the display language, and the result is false.
bool IsXmlSafeField(const QString &text, int fieldNameId, QWidget *parent = nullptr);
