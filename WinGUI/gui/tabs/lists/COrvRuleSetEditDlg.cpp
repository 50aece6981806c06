/*
 * Implements the base of the edit dialogs. The constructor builds the name field, its cut notice
 * and the OK and Cancel buttons, and the name helpers compare the field with the name the dialog
 * opened with. SetWaiting disables the whole dialog while a request is out. The failure,
 * unusable-answer and reload paths show their message through ShowMessage, which tracks the open
 * message dialog so that CloseWithoutAsking can reject it. m_closing is set only by
 * CloseWithoutAsking, and it stops any path from closing the dialog again or touching the name
 * field after a message returns.
 */
#include "COrvRuleSetEditDlg.h"

#include "COrvMessageDlgs.h"
#include "COrvWizardTimePage.h"
#include "OrvGuiText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

COrvRuleSetEditDlg::COrvRuleSetEditDlg(COrvTabHost &host, Mode mode, const Texts &texts,
                                       const std::string &openedName, QWidget *parent)
    : QDialog(parent), m_host(host), m_mode(mode), m_texts(texts), m_openedName(openedName)
{
    setWindowTitle(OrvCaption(mode == MODE_ADD ? texts.addCaption : texts.editCaption));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    if (mode == MODE_EDIT)
        m_openedText = Utf8ToCString(openedName);
    m_name->setText(m_openedText);
    // textEdited is not emitted by setText, so the text CutName sets does not come back here.
    connect(m_name, &QLineEdit::textEdited, this, &COrvRuleSetEditDlg::CutName);

    m_nameNotice = new QLabel(this);
    m_nameNotice->setObjectName(QStringLiteral("nameNotice"));
    m_nameNotice->setWordWrap(true);
    m_nameNotice->hide();

    m_buttons = new QDialogButtonBox(this);
    m_ok = m_buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = m_buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &COrvRuleSetEditDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &COrvRuleSetEditDlg::reject);
}

void COrvRuleSetEditDlg::CutName(const QString &typed)
{
    // Counted in UTF-8 bytes, not characters: 64 two-byte letters already fill the 128 bytes.
    if (typed.toUtf8().size() <= kNameBytes) {
        m_nameNotice->hide();
        return;
    }
    const QString kept = COrvWizardNameValidator::Truncated(typed, kNameBytes);
    // The cursor stays where it was unless the cut text no longer reaches that position.
    const int cursor = std::min(m_name->cursorPosition(), int(kept.size()));
    m_name->setText(kept);
    m_name->setCursorPosition(cursor);
    m_nameNotice->setText(OrvMessage(WK_MSG_NAME_CUT, {wk_arg_int("max", kNameBytes)}));
    m_nameNotice->show();
}

bool COrvRuleSetEditDlg::NameEmpty() const { return m_name->text().trimmed().isEmpty(); }

bool COrvRuleSetEditDlg::NameChanged() const
{
    // Like with like: the field against what it showed, then without the
    // spaces around either and letter case aside.
    if (m_name->text() == m_openedText && m_mode == MODE_EDIT)
        return false;
    // In add mode the field is compared with openedName even though it started empty, so typing
    // that name in another case counts as unchanged.
    return m_name->text().trimmed().compare(Utf8ToCString(m_openedName).trimmed(), Qt::CaseInsensitive) != 0;
}

std::string COrvRuleSetEditDlg::EditedName() const
{
    // Returning the opened name as it is keeps any spaces around it, so the AMS gets back exactly
    // the name it holds.
    if (m_mode == MODE_EDIT && m_name->text() == m_openedText)
        return m_openedName;
    return CStringToUtf8(m_name->text().trimmed());
}

bool COrvRuleSetEditDlg::NameFree(int takenId, int ownId, bool isClone)
{
    // The object's own id counts as free only for an edit, since a clone under its source's id is
    // another object.
    if (takenId == -1 || (takenId == ownId && !isClone))
        return true;
    CDlgWarningOrError error(this, m_texts.nameExists, true);
    ShowMessage(error);
    // A log-off may have closed the dialog while the modal message was up; the field is then left
    // alone.
    if (!m_closing)
        m_name->setFocus();
    return false;
}

void COrvRuleSetEditDlg::SetWaiting(bool waiting)
{
    m_waiting = waiting;
    // Disabling the dialog keeps the fields and buttons from acting while the answer is awaited,
    // and reject ignores Escape during that time too.
    setEnabled(!waiting);
}

int COrvRuleSetEditDlg::ShowMessage(QDialog &dialog) { return OrvRunMessage(dialog, &m_messageDlg); }

void COrvRuleSetEditDlg::Failed(const std::string &text)
{
    SetWaiting(false);
    CDlgWarningOrError error(
        this, OrvReasonMessage(m_mode == MODE_ADD ? m_texts.createFailed : m_texts.modifyFailed, text), true);
    ShowMessage(error);
}

void COrvRuleSetEditDlg::Unusable(const std::string &name, int id, const std::string &why)
{
    wk_log_message(WK_LOG_ERROR, "%s \"%s\" accepted by the AMS with id %d not stored: %s", m_texts.what,
                   name.c_str(), id, why.c_str());
    CDlgWarningOrError error(
        this, OrvMessage(m_texts.answerUnusable, {wk_arg_string("name", name.c_str()), wk_arg_int("id", id)}), true);
    ShowMessage(error);
    // Already closed by a log-off: no second done and no reload.
    if (m_closing)
        return;
    done(QDialog::Rejected);
    m_host.Issue(Orv::ReloadRules{});
}

void COrvRuleSetEditDlg::CloseAndReload(const QString &text)
{
    CDlgWarningOrError error(this, text, true);
    ShowMessage(error);
    if (m_closing)
        return;
    done(QDialog::Rejected);
    m_host.Issue(Orv::ReloadRules{});
}

void COrvRuleSetEditDlg::Finish(int storedId)
{
    m_storedId = storedId;
    done(QDialog::Accepted);
}

void COrvRuleSetEditDlg::reject()
{
    if (m_waiting || m_closing)
        return;
    // An enabled OK stands for unsaved changes, so only then is the user asked.
    if (m_ok->isEnabled()) {
        CDlgConfirmation confirm(this, m_texts.confirmDiscard);
        // m_closing is checked again because a log-off may close the dialog while the confirmation
        // is up.
        if (ShowMessage(confirm) != ORV_IDYES || m_closing)
            return;
    } else if (m_messageDlg) {
        m_messageDlg->reject();
    }
    done(QDialog::Rejected);
}

void COrvRuleSetEditDlg::CloseWithoutAsking()
{
    // Set first, so paths still inside ShowMessage see it once their message dialog returns.
    m_closing = true;
    if (m_messageDlg)
        m_messageDlg->reject();
    // With m_waiting cleared, RouteAnswer ignores an answer that still arrives.
    m_waiting = false;
    done(QDialog::Rejected);
}
