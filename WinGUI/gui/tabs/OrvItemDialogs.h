// Helpers of the item list tabs' property dialogs: the "Oui"/"Annuler"
// buttons, the warning box of the validations, the comparison of names as
// displayed, and trimming of UTF-8 texts.
#pragma once

#include "COrvMessageDlgs.h"
#include "OrvGuiText.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include <string>

inline void OrvWarn(QWidget *parent, int messageId)
{
    OrvMessageBox(parent, OrvMessage(messageId), QMessageBox::Warning);
}

// Two UTF-8 texts equal as displayed, without regard to case.
inline bool OrvSameText(const std::string &a, const std::string &b)
{
    return Utf8ToCString(a).compare(Utf8ToCString(b), Qt::CaseInsensitive) == 0;
}

inline std::string OrvTrimmed(const std::string &text) { return CStringToUtf8(Utf8ToCString(text).trimmed()); }

// The dialog's button row: "Oui" (default, accept) and "Annuler" (reject).
inline QDialogButtonBox *OrvOkCancelButtons(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The fields' form of a property dialog, labels on the right.
inline QFormLayout *OrvPropertyForm()
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    return form;
}

// Lays out a property dialog: the form above the button row, fixed size.
inline void OrvLayOutPropertyDialog(QDialog *dialog, QFormLayout *form)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addWidget(OrvOkCancelButtons(dialog));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
