// The logon dialog: AMS host (an editable list of the remembered hosts),
// user name and password.
#pragma once

#include "OrvSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

class CRemoteLogin : public QDialog {
    Q_OBJECT
public:
    // The non-empty remembered hosts fill the list in order, the first one
    // selected; the password starts empty.
    CRemoteLogin(const OrvHostList &rememberedHosts, const std::string &userName, QWidget *parent = nullptr);

    // The texts as entered (UTF-8), read after exec() gave Accepted; the
    // host text without surrounding spaces.
    std::string HostText() const;
    std::string UserName() const;
    std::string Password() const;

    // The host text shown, as typed before (a logon that failed).
    void SetHostText(const std::string &hostText);
    // The password field takes the keyboard (a logon that failed: the rest
    // is as it was typed).
    void FocusPassword();

    // OK checks the host text first: a host is named, and a port after a
    // colon is a number from 1 to 65535; otherwise it says which field is
    // wrong and stays open.
    void accept() override;

signals:
    // Delete in the host list removed a remembered host (as it was listed).
    void hostRemoved(const QString &host);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_host;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

// Splits a host text at its last ':' into host and port: the port is the
// decimal value of the leading digits after the colon (0 when there are
// none); without a colon the port is defaultPort.
void OrvSplitHostText(const std::string &hostText, int defaultPort, std::string &host, int &port);

// Checks a host text as the logon dialog takes it: 0 when it is usable, or
// the message id of what is wrong (no host; a port that is not a number
// from 1 to 65535).
int OrvCheckHostText(const std::string &hostText);
