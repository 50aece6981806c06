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

    // The texts as entered (UTF-8), read after exec() gave Accepted.
    std::string HostText() const;
    std::string UserName() const;
    std::string Password() const;

private:
    QComboBox *m_host;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

// Splits a host text at its last ':' into host and port: the port is the
// decimal value of the leading digits after the colon (0 when there are
// none); without a colon the port is defaultPort.
void OrvSplitHostText(const std::string &hostText, int defaultPort, std::string &host, int &port);
