/*
 * Builds the small modal dialogs the tabs use for confirmations, warnings and errors, the shell's
 * plain message box, and the XML-safety check for entered text. Each dialog class adds its
 * buttons, wires each one to done() with a fixed ORV_ID result, and hands icon, text and buttons
 * to BuildLayout, which also widens the dialog to its caption through OrvCaptionWidth. The Orv*
 * helpers build a dialog on the stack and run it through RunPublished, which exposes it to the
 * caller only while exec() runs. IsXmlSafeField reports through OrvMessageBox, which widens its
 * QMessageBox with OrvFitCaption.
 */
#include "COrvMessageDlgs.h"

#include "OrvGuiText.h"
#include "wk_text.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// The result is the caption's bold text width plus 160 pixels; a caption that measures 200 pixels
// gives 360.
int OrvCaptionWidth(const QString &caption)
{
    // The title bar's font is the window manager's; the application's bold
    // title font is a fair measure. Room for the icon and the window buttons.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + 160;
}

void OrvFitCaption(QMessageBox &box)
{
    // When the box's layout is a grid, a fixed-width, zero-height spacer spanning every column is
    // added in a new bottom row, so the box cannot be narrower than its caption; with any other
    // layout the box is left as it is.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(OrvCaptionWidth(box.windowTitle()), 0, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
}

namespace {

// It is the message label's minimum width, and Build also uses it as the width for measuring the
// text's natural height.
constexpr int kMessageWidth = 380; // the text wraps at this width

// Icon on the left, the message on the right, the buttons below; returns
// the message label.
QLabel *BuildLayout(QDialog *dialog, QStyle::StandardPixmap icon, const QString &text, QDialogButtonBox *buttons)
{
    auto *iconLabel = new QLabel(dialog);
    iconLabel->setObjectName(QStringLiteral("icon"));
    // The icon is scaled to the style's message-box icon size, so it matches the platform's
    // message boxes.
    int size = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    iconLabel->setPixmap(dialog->style()->standardIcon(icon, nullptr, dialog).pixmap(size, size));
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // The label is created before the layout; the layout at 166 then parents it to the dialog.
    auto *message = new QLabel(text, dialog);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    // Plain text, so characters such as < or & in a message show as typed instead of being read as
    // markup.
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setMinimumWidth(kMessageWidth);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(message, 1);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    // With a fixed size constraint the dialog takes exactly its layout's size hint, so the user
    // cannot resize it and the caption spacer below sets a floor on its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough for the whole caption in the title bar.
    layout->addSpacerItem(new QSpacerItem(OrvCaptionWidth(dialog->windowTitle()), 0, QSizePolicy::Fixed));
    return message;
}

// Runs a dialog with its pointer published in *openDialog while it is open.
int RunPublished(QDialog &dialog, QDialog **openDialog)
{
    // openDialog may be null; the pointer is set only for the span of exec() and cleared
    // afterwards, so it never outlives this stack dialog, and ending it from elsewhere makes
    // exec() return.
    if (openDialog)
        *openDialog = &dialog;
    int result = dialog.exec();
    if (openDialog)
        *openDialog = nullptr;
    return result;
}

} // namespace

// ---- CDlgConfirmation -----------------------------------------------------------------

CDlgConfirmation::CDlgConfirmation(QWidget *parent, int messageId) : QDialog(parent)
{
    // The message id is resolved to its text first; this form never adds extra lines.
    Build(OrvMessage(messageId), 0);
}

CDlgConfirmation::CDlgConfirmation(QWidget *parent, const QString &text, int extraLines) : QDialog(parent)
{
    Build(text, extraLines);
}

void CDlgConfirmation::Build(const QString &text, int extraLines)
{
    setObjectName(QStringLiteral("CDlgConfirmation"));
    setWindowTitle(OrvCaption(WK_MSG_CONFIRM));
    auto *buttons = new QDialogButtonBox(this);
    // Both buttons call done() with fixed values instead of accept() or reject(), so exec()
    // returns the ORV_IDYES or ORV_IDNO numbers themselves.
    QPushButton *yes = buttons->addButton(QStringLiteral("&Yes"), QDialogButtonBox::YesRole);
    QPushButton *no = buttons->addButton(QStringLiteral("&No"), QDialogButtonBox::NoRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    no->setObjectName(QStringLiteral("noButton"));
    no->setDefault(true);
    connect(yes, &QPushButton::clicked, this, [this] { done(ORV_IDYES); });
    connect(no, &QPushButton::clicked, this, [this] { done(ORV_IDNO); });
    QLabel *message = BuildLayout(this, QStyle::SP_MessageBoxQuestion, text, buttons);
    // The label must be taller than its natural height; for example, an icon 32 pixels tall, text
    // 48 pixels tall at the 380-pixel width, 2 extra lines and a line spacing of 16 give a minimum
    // height of 48 + 2 × 16 = 80.
    if (extraLines > 0) {
        // The row is as tall as the icon or the text, whichever is taller;
        // the extra lines come on top of that.
        int iconHeight = findChild<QLabel *>(QStringLiteral("icon"))->sizeHint().height();
        // The icon is found by the object name that BuildLayout gave it.
        int natural = std::max(iconHeight, message->heightForWidth(kMessageWidth));
        message->setMinimumHeight(natural + extraLines * message->fontMetrics().lineSpacing());
    }
}

// ---- CDlgWarningOrError -----------------------------------------------------------------

CDlgWarningOrError::CDlgWarningOrError(QWidget *parent, int messageId, bool error) : QDialog(parent)
{
    Build(OrvMessage(messageId), error);
}

CDlgWarningOrError::CDlgWarningOrError(QWidget *parent, const QString &text, bool error) : QDialog(parent)
{
    Build(text, error);
}

void CDlgWarningOrError::Build(const QString &text, bool error)
{
    setObjectName(QStringLiteral("CDlgWarningOrError"));
    // The error flag picks both the caption here and the icon below; nothing else differs.
    setWindowTitle(OrvCaption(error ? WK_MSG_ERROR : WK_MSG_WARNING));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(ORV_IDOK); });
    BuildLayout(this, error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning, text, buttons);
}

// ---- COrvNoListDlg ------------------------------------------------------------------------

COrvNoListDlg::COrvNoListDlg(int messageId, int buttonTextId, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("COrvNoListDlg"));
    setWindowTitle(OrvCaption(WK_MSG_CONFIRM));
    // The verb is formatted once and used both as the OK button's label and as the message's
    // button argument, so the two always match.
    std::string verb = wk_gui_format(buttonTextId);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(Utf8ToCString(verb), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    ok->setDefault(true);
    // Cancel gives ORV_IDCANCEL, and so do Escape and closing the window through reject().
    connect(ok, &QPushButton::clicked, this, [this] { done(ORV_IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ORV_IDCANCEL); });
    BuildLayout(this, QStyle::SP_MessageBoxQuestion,
                OrvMessage(messageId, {wk_arg_string("button", verb.c_str())}), buttons);
}

// ---- helpers ----------------------------------------------------------------------------------

int OrvConfirm(QWidget *parent, int messageId, QDialog **openDialog)
{
    // The dialog lives on this stack frame and is destroyed once exec() returns, which is why the
    // published pointer is cleared before that.
    CDlgConfirmation dialog(parent, messageId);
    return RunPublished(dialog, openDialog);
}

int OrvConfirm(QWidget *parent, const QString &text, QDialog **openDialog)
{
    CDlgConfirmation dialog(parent, text);
    return RunPublished(dialog, openDialog);
}

int OrvConfirm(QWidget *parent, const QString &text, int extraLines, QDialog **openDialog)
{
    CDlgConfirmation dialog(parent, text, extraLines);
    return RunPublished(dialog, openDialog);
}

int OrvShowError(QWidget *parent, int messageId, QDialog **openDialog)
{
    CDlgWarningOrError dialog(parent, messageId, true);
    return RunPublished(dialog, openDialog);
}

int OrvShowError(QWidget *parent, const QString &text, QDialog **openDialog)
{
    CDlgWarningOrError dialog(parent, text, true);
    return RunPublished(dialog, openDialog);
}

int OrvShowWarning(QWidget *parent, int messageId, QDialog **openDialog)
{
    CDlgWarningOrError dialog(parent, messageId, false);
    return RunPublished(dialog, openDialog);
}

void OrvMessageBox(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    // Its only button is Ok, and the result of exec() is not used.
    QMessageBox box(icon, QStringLiteral("Veltria Tarnwick"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("orvMessageBox"));
    // Plain text, as in BuildLayout, so the message is never read as markup.
    box.setTextFormat(Qt::PlainText);
    OrvFitCaption(box);
    box.exec();
}

bool IsXmlSafeField(const QString &text, int fieldNameId, QWidget *parent)
{
    // The check works on the UTF-8 form of the text.
    std::string utf8 = CStringToUtf8(text);
    // Safe text returns true at once, and no dialog is shown.
    if (wk_is_xml_safe_text(utf8.c_str()))
        return true;
    // The field's name comes from its message id, so the warning names it in the display language.
    std::string fieldName = wk_gui_format(fieldNameId);
    OrvMessageBox(parent, OrvMessage(WK_MSG_INVALID_CHARACTERS, {wk_arg_string("fieldName", fieldName.c_str())}),
                  QMessageBox::Warning);
    return false;
}
