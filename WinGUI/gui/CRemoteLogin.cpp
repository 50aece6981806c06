/*
 * Builds the logon dialog and checks the host text it returns. The constructor lays out an
 * editable host list, a user field and a masked password field. An event filter on the host list's
 * popup lets Delete drop a remembered host and report it through hostRemoved. accept() runs
 * OrvCheckHostText on the trimmed host text and keeps the dialog open on a fault, so HostText
 * after Accepted names a host with an optional port from 1 to 65535. OrvSplitHostText turns such a
 * text into a host and a port number.
 */
#include "CRemoteLogin.h"

#include "COrvMessageDlgs.h"
#include "OrvGuiText.h"
#include "wk_gui.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

CRemoteLogin::CRemoteLogin(const OrvHostList &rememberedHosts, const std::string &userName, QWidget *parent)
    : QDialog(parent), m_host(new QComboBox(this)), m_user(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("CRemoteLogin"));
    setWindowTitle(QStringLiteral("Session"));

    m_host->setObjectName(QStringLiteral("hostCombo"));
    m_host->setEditable(true);
    // With NoInsert, a typed host never becomes a list item, so the list holds only the remembered
    // hosts and Delete can remove only those.
    m_host->setInsertPolicy(QComboBox::NoInsert);
    m_host->setMinimumContentsLength(28);
    // Empty entries are skipped and the order is kept, so row 0 is the first non-empty remembered
    // host.
    for (const std::string &host : rememberedHosts)
        if (!host.empty())
            m_host->addItem(Utf8ToCString(host));
    if (m_host->count() > 0)
        m_host->setCurrentIndex(0);
    else
        m_host->setEditText(QString());

    m_user->setObjectName(QStringLiteral("userEdit"));
    m_user->setText(Utf8ToCString(userName));
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->addRow(new QLabel(QStringLiteral("Serveur de Gestion des Alarmes:"), this), m_host);
    form->addRow(new QLabel(QStringLiteral("Nom Utilisateur:"), this), m_user);
    form->addRow(new QLabel(QStringLiteral("Mot de Passe:"), this), m_password);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Delete in the open list forgets the remembered host under the cursor.
    m_host->view()->installEventFilter(this);
    m_host->setToolTip(OrvMessage(WK_MSG_REMOVE_HOST_HINT));

    // The first empty field takes the focus.
    if (m_host->currentText().isEmpty())
        m_host->setFocus();
    else if (m_user->text().isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
}

void CRemoteLogin::SetHostText(const std::string &hostText)
{
    const QString text = Utf8ToCString(hostText);
    // findText needs an exact match: a host already listed selects its row; any other text is
    // shown as edit text and is not added as an item.
    const int listed = m_host->findText(text);
    if (listed >= 0)
        m_host->setCurrentIndex(listed);
    else
        m_host->setEditText(text);
}

void CRemoteLogin::FocusPassword()
{
    // The old password is cleared before the field takes the focus, so the password is always
    // typed again.
    m_password->clear();
    m_password->setFocus();
}

// Only the ends are trimmed: "  srv:8080 " gives "srv:8080", and spaces inside stay.
std::string CRemoteLogin::HostText() const { return CStringToUtf8(m_host->currentText().trimmed()); }

void CRemoteLogin::accept()
{
    // A non-zero result is a message id. The host field then takes the focus with its text
    // selected, so typing replaces it, and the return skips QDialog::accept, so exec() has not
    // ended.
    if (const int fault = OrvCheckHostText(HostText())) {
        OrvMessageBox(this, OrvMessage(fault), QMessageBox::Warning);
        m_host->setFocus();
        m_host->lineEdit()->selectAll();
        return;
    }
    QDialog::accept();
}

bool CRemoteLogin::eventFilter(QObject *watched, QEvent *event)
{
    // The filter watches the popup's view, not the combo box, and only a Delete key press is
    // handled here.
    if (watched == m_host->view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        const int row = m_host->view()->currentIndex().row();
        // The bound check covers a popup with no current row, where row() is -1.
        if (row >= 0 && row < m_host->count()) {
            const QString host = m_host->itemText(row);
            m_host->removeItem(row);
            // The signal carries the text as it was listed and is sent after the item is gone.
            emit hostRemoved(host);
        }
        // Delete is consumed even when no row was removed, so it never reaches the view.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
std::string CRemoteLogin::UserName() const { return CStringToUtf8(m_user->text()); }
std::string CRemoteLogin::Password() const { return CStringToUtf8(m_password->text()); }

void OrvSplitHostText(const std::string &hostText, int defaultPort, std::string &host, int &port)
{
    // The last colon splits, so "a:b:80" gives host "a:b" and port 80.
    size_t colon = hostText.rfind(':');
    if (colon == std::string::npos) {
        host = hostText;
        port = defaultPort;
        return;
    }
    host = hostText.substr(0, colon);
    // Leading digits only; a value beyond the port range stops growing so
    // that it cannot overflow, and the HTTP client refuses it.
    long long value = 0;
    // The digits end at the first non-digit: ":80x" gives 80, and ":" or ":x" gives 0.
    for (size_t i = colon + 1; i < hostText.size() && hostText[i] >= '0' && hostText[i] <= '9'; ++i) {
        value = value * 10 + (hostText[i] - '0');
        // Once the value passes INT_MAX / 10 (214748364) it becomes INT_MAX and reading stops, so
        // ":99999999999" gives INT_MAX. A five-digit value such as 70000 is kept unchanged.
        if (value > INT_MAX / 10) {
            value = INT_MAX;
            break;
        }
    }
    port = static_cast<int>(value);
}

int OrvCheckHostText(const std::string &hostText)
{
    const size_t colon = hostText.rfind(':');
    // ":80" gives an empty host and so the no-host message.
    const std::string host = colon == std::string::npos ? hostText : hostText.substr(0, colon);
    // A host made only of spaces and tabs counts as empty.
    if (host.find_first_not_of(" \t") == std::string::npos)
        return WK_MSG_HOST_EMPTY;
    if (colon == std::string::npos)
        return 0;
    const std::string port = hostText.substr(colon + 1);
    // A trailing colon, more than five characters or any non-digit is refused before stoi; with at
    // most five digits stoi stays within int.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return WK_MSG_PORT_INVALID;
    const int value = std::stoi(port);
    // Leading zeros pass: "00080" is 80. "0" and "70000" are refused.
    return value >= 1 && value <= 65535 ? 0 : WK_MSG_PORT_INVALID;
}
