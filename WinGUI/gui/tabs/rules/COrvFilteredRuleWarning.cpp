/*
 * Shows a fixed-size warning that a rule just added or edited would be hidden by the rules tab's
 * filter, and returns the user's choice as the dialog result. mode 0 selects the new-rule text and
 * any other value the edited-rule text. "Show All Rules" is the default, focused button; "Keep
 * Hidden" returns its own result, while Escape and the close box give ORV_IDCANCEL through reject.
 */
#include "COrvFilteredRuleWarning.h"

#include "COrvMessageDlgs.h"
#include "OrvGuiText.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

COrvFilteredRuleWarning::COrvFilteredRuleWarning(int mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("COrvFilteredRuleWarning"));
    setWindowTitle(OrvCaption(WK_MSG_WARNING));

    auto *icon = new QLabel(this);
    // The icon is sized with the style's message-box metric, so it matches standard message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("warningText"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->viewport()->setAutoFillBackground(false);
    text->setPlainText(OrvMessage(mode == 0 ? WK_MSG_NEW_RULE_HIDDEN : WK_MSG_EDITED_RULE_HIDDEN));
    text->setFocusPolicy(Qt::NoFocus);
    // Room for the three lines of the message.
    const QFontMetrics metrics(text->font());
    // The width comes from the widest line of the message text, measured with the text box's own
    // font.
    int width = 0;
    for (const QString &line : text->toPlainText().split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    // 24 pixels of width and 16 of height allow for the document margins, and the height fits
    // three lines, so no scroll bar is ever needed.
    text->setFixedSize(width + 24, metrics.lineSpacing() * 3 + 16);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *keep = new QPushButton(QStringLiteral("Keep Hidden"), this);
    keep->setObjectName(QStringLiteral("keepHiddenButton"));
    keep->setAutoDefault(false);
    auto *showAll = new QPushButton(QStringLiteral("Show All Rules"), this);
    showAll->setObjectName(QStringLiteral("showAllButton"));
    showAll->setDefault(true);
    // Each button ends the dialog with its own Result value, so exec returns kKeepHidden or
    // kShowAllRules.
    connect(keep, &QPushButton::clicked, this, [this] { done(kKeepHidden); });
    connect(showAll, &QPushButton::clicked, this, [this] { done(kShowAllRules); });

    for (QPushButton *button : {keep, showAll})
        button->setMinimumWidth(130);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(keep);
    buttons->addWidget(showAll);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(14);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    showAll->setFocus();
}

// Escape and the close box give ORV_IDCANCEL, not kKeepHidden, so a caller can tell a dismissal
// from the button.
void COrvFilteredRuleWarning::reject() { done(ORV_IDCANCEL); }
