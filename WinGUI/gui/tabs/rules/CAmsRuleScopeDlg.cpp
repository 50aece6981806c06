/*
 * Builds the scope dialog: a one-column tree with a "System" root, an optional note about deleted
 * servers, then the directory's servers sorted by name, each expanded over its cameras, which are
 * sorted the same way. The dialog keeps its own copies of the rule name, the directory and the
 * scope message. Each time it shows, it sets the caption again and rebuilds the tree from those
 * copies, so showing it twice gives the same tree and never stacks items. The caption is two
 * message formats nested, each result cut to a byte limit at a UTF-8 character boundary.
 */
#include "CAmsRuleScopeDlg.h"

#include "OrvGuiText.h"
#include "wk_rule_types.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Longest inner text and longest caption, in bytes.
constexpr size_t kInnerCaptionBytes = 511;
// The inner text is cut before it goes into the caption pattern, so the pattern never receives
// more than kInnerCaptionBytes of it.
constexpr size_t kCaptionBytes = 1023;

// Unreachable servers are drawn in this grey.
const QColor kUnreachableText(128, 128, 128);

// The text cut to at most maxBytes, never inside a UTF-8 character.
std::string CutUtf8(std::string text, size_t maxBytes)
{
    // Text that already fits is returned whole; an empty text or a maxBytes of zero with empty
    // text returns at once.
    if (text.size() <= maxBytes)
        return text;
    // length starts at the first byte to drop, which is in range because the text is longer than
    // maxBytes. Continuation bytes have the form 10xxxxxx, so the loop backs up to the lead byte
    // of the character that straddles the limit. Example: maxBytes 511 and a three-byte character
    // at bytes 510 to 512: text[511] is a continuation byte, so length becomes 510. The lead byte
    // at 510 stops the loop, and resize keeps bytes 0 to 509, dropping the whole character.
    size_t length = maxBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    text.resize(length);
    return text;
}

// Sorts items of one level by their texts, as the tree's own ordering
// would: letter case aside, in the console's language.
template <class T> void SortByText(std::vector<std::pair<QString, T>> &items)
{
    // Comparison is case-insensitive under French collation; stable_sort keeps items that compare
    // equal in the order they were collected.
    QCollator collator(QLocale(QLocale::French, QLocale::France));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
                     [&](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
}

} // namespace

// The directory is copied into m_directory, so later changes to the caller's map never reach the
// dialog; the tree stays empty until the first showEvent fills it.
CAmsRuleScopeDlg::CAmsRuleScopeDlg(const std::string &ruleName, const CAmsAlarmSuspensionRuleServerMap &directory,
                                   int scopeText, QWidget *parent)
    : QDialog(parent), m_ruleName(ruleName), m_directory(directory), m_scopeText(scopeText),
      m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("CAmsRuleScopeDlg"));
    m_tree->setObjectName(QStringLiteral("scopeTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setMinimumSize(360, 400);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->setCenterButtons(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 12, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    setWindowTitle(CaptionFor(m_ruleName));
}

QString CAmsRuleScopeDlg::CaptionFor(const std::string &ruleName)
{
    // Formatted into buffers large enough for any name, then cut where a
    // character ends: a byte-wise cut could leave half a character behind.
    const std::string inner = CutUtf8(
        wk_gui_format(WK_MSG_SCOPE_OF_RULE, {wk_arg_string("rule", ruleName.c_str())}, 1, -1, int(ruleName.size()) + 1024),
        kInnerCaptionBytes);
    const std::string caption =
        CutUtf8(wk_gui_format(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", inner.c_str())}, 1, -1,
                              int(inner.size()) + 1024),
                kCaptionBytes);
    return Utf8ToCString(caption);
}

void CAmsRuleScopeDlg::showEvent(QShowEvent *event)
{
    setWindowTitle(CaptionFor(m_ruleName));
    Fill();
    QDialog::showEvent(event);
}

void CAmsRuleScopeDlg::Fill()
{
    m_tree->clear();
    // Clearing first is needed because showEvent calls Fill on every show; without it, a second
    // show would add a second root.
    auto *root = new QTreeWidgetItem(m_tree, QStringList(OrvMessage(WK_MSG_SYSTEM)));
    // The note's leading space puts it before the servers.
    if (m_scopeText == WkRuleMsg::AllServersDeleted || m_scopeText == WkRuleMsg::SomeServersDeleted) {
        // The note is stored with 0 in UserRole, while server items are stored with their server
        // id.
        auto *note = new QTreeWidgetItem(root, QStringList(QLatin1Char(' ') + OrvMessage(m_scopeText)));
        note->setData(0, Qt::UserRole, 0);
    }

    std::vector<std::pair<QString, const CAmsAlarmSuspensionRuleServer *>> servers;
    {
        CAmsAlarmSuspensionRuleServerMapIterator it(m_directory);
        for (const CAmsAlarmSuspensionRuleServer *server = it.First(); server; server = it.Next())
            servers.emplace_back(Utf8ToCString(server->DisplayText()), server);
    }
    // Servers are sorted before any item is made, so the tree's rows come out in sorted order
    // without the widget sorting them.
    SortByText(servers);
    for (const auto &[text, server] : servers) {
        auto *item = new QTreeWidgetItem(root, QStringList(text));
        item->setData(0, Qt::UserRole, server->GetServerId());
        if (server->IsConnectFailed())
            item->setForeground(0, kUnreachableText);
        std::vector<std::pair<QString, int>> cameras;
        for (const auto &[channel, camera] : server->GetCameras())
            cameras.emplace_back(Utf8ToCString(camera->DisplayText()), channel);
        SortByText(cameras);
        for (const auto &[name, channel] : cameras)
            new QTreeWidgetItem(item, QStringList(name));
        // Each server is expanded as it is made, and the root last, so every camera shows without
        // a click.
        item->setExpanded(true);
    }
    root->setExpanded(true);
}
