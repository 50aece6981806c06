/*
 * Shows the journal of changes in a table model, renders an entry's before and after JSON as HTML
 * with the differing members highlighted, and builds the history window. In that window every
 * change of a filter reads the journal again into the model. OrvHistoryCommand finds the journal
 * through the AMS client's write observer and opens the window with a callback to OrvHistoryUndo.
 * OrvHistoryUndo checks the session and the AMS, asks JournalPlanUndo for a plan, then opens an
 * import plan, issues a server restore or delete, or points to the command line. Every Refill
 * replaces the model's rows, so entry pointers from Entry or Selected last only until the next
 * Refill.
 */
#include "COrvHistoryDlg.h"

#include "CJournalRecorder.h"
#include "COrvAmsClient.h"
#include "COrvImportPlanDlg.h"
#include "COrvMainApp.h"
#include "COrvMessageDlgs.h"
#include "ExText.h"
#include "JournalObjects.h"
#include "JournalUndo.h"
#include "OrvExchange.h"
#include "OrvGuiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <set>

namespace {

using Json = nlohmann::ordered_json;

// WordOf pairs these keys with the words of WK_MSG_JOURNAL_KINDS by position, so their order must
// match that message's. The kind filter also lists them in this order.
const char *const kKindWords[] = {"izoServers", "ackStates", "users", "lists", "schedules", "rules", kJournalDbKind};
// Matched by position against the words of WK_MSG_JOURNAL_OPERATIONS, as kKindWords is against the
// kinds.
const char *const kOperationWords[] = {"create", "change", "delete", "restore"};

// The pieces of a catalogue message that lists words separated by '|'.
QStringList Words(int messageId) { return OrvMessage(messageId).split(QLatin1Char('|')); }

// Finds the key's position in keys and returns the word at that position. For example, "delete" is
// at index 2 of kOperationWords, so it gives words[2]. The search stops at the shorter of the two
// lists, so keys beyond the catalogue's last word stay untranslated.
template <size_t N> QString WordOf(const QStringList &words, const char *const (&keys)[N], const std::string &key)
{
    for (size_t i = 0; i < N && i < size_t(words.size()); ++i)
        if (key == keys[i])
            return words[qsizetype(i)];
    // An unknown key, or one with no word, is shown as the raw UTF-8 key.
    return Utf8ToCString(key);
}

// Exact comparison with the journal's operation strings; these decide which undo button an entry
// enables.
bool IsDelete(const JournalEntry &e) { return e.operation == "delete"; }
bool IsChange(const JournalEntry &e) { return e.operation == "change"; }

} // namespace

// ---- the model --------------------------------------------------------------------------------

COrvHistoryModel::COrvHistoryModel(QObject *parent)
    : QAbstractTableModel(parent), m_headers(Words(WK_MSG_JOURNAL_COLUMNS)),
      m_operations(Words(WK_MSG_JOURNAL_OPERATIONS)), m_outcomes(Words(WK_MSG_JOURNAL_OUTCOMES)),
      m_kinds(Words(WK_MSG_JOURNAL_KINDS))
{
}

// Bracketing the move with a model reset makes attached views drop their indexes and selection.
// Any pointer obtained from Entry before this call dangles afterwards.
void COrvHistoryModel::SetEntries(std::vector<JournalEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const JournalEntry *COrvHistoryModel::Entry(int row) const
{
    // A negative row or one past the end gives null rather than an out-of-range access.
    return row >= 0 && size_t(row) < m_entries.size() ? &m_entries[size_t(row)] : nullptr;
}

int COrvHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int COrvHistoryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant COrvHistoryModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, a row outside the entries, or any role but DisplayRole yields an empty
    // QVariant.
    const JournalEntry *e = index.isValid() ? Entry(index.row()) : nullptr;
    if (!e || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColumnTime:
        // timeMs is milliseconds since the epoch, shown in local time.
        return QDateTime::fromMSecsSinceEpoch(e->timeMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ColumnAms: return Utf8ToCString(e->ams);
    case ColumnUser: return Utf8ToCString(e->user);
    case ColumnOperation: return WordOf(m_operations, kOperationWords, e->operation);
    case ColumnKind: return WordOf(m_kinds, kKindWords, e->kind);
    case ColumnName: return Utf8ToCString(e->name);
    case ColumnOutcome: {
        // value() gives an empty string when the outcome's number lies past the word list. A
        // non-empty reason is appended after " : ".
        QString text = m_outcomes.value(int(e->outcome));
        return e->reason.empty() ? text : text + QStringLiteral(" : ") + Utf8ToCString(e->reason);
    }
    default: return {};
    }
}

QVariant COrvHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // A section with no catalogue word gets an empty header.
    return m_headers.value(section);
}

QString OrvHistoryKindText(const std::string &kind)
{
    // Reads the catalogue message on every call; the model keeps its own copy from construction.
    return WordOf(Words(WK_MSG_JOURNAL_KINDS), kKindWords, kind);
}

QString OrvHistoryObjectHtml(const std::string &json, const std::string &other)
{
    // With exceptions off, malformed JSON gives a discarded value instead of throwing, and
    // is_object rejects it. Empty or non-object input therefore shows a dash.
    const Json object = Json::parse(json, nullptr, false);
    if (json.empty() || !object.is_object())
        return QStringLiteral("<p>—</p>");
    // An empty other is read as an empty object, so every member is highlighted. For a create, the
    // after side is fully highlighted and the before side shows the dash.
    const Json compared = Json::parse(other.empty() ? "{}" : other, nullptr, false);
    QString html = QStringLiteral("<pre style=\"margin:0\">");
    for (const auto &[name, value] : object.items()) {
        // A member counts as differing when other is not an object, lacks the member, or holds
        // another value. Members present only in other are not listed here.
        const bool differs = !compared.is_object() || !compared.contains(name) || compared[name] != value;
        // dump indents nested values by one space, keeps non-ASCII text, and replaces invalid
        // UTF-8 instead of throwing. The line is HTML-escaped before it is inserted.
        const QString line = Utf8ToCString(name + ": " + value.dump(1, ' ', false, Json::error_handler_t::replace))
                                 .toHtmlEscaped();
        html += differs ? QStringLiteral("<span style=\"background-color:#ffe08a;color:#000\">%1</span>\n").arg(line)
                        : line + QLatin1Char('\n');
    }
    return html + QStringLiteral("</pre>");
}

// ---- the window --------------------------------------------------------------------------------

COrvHistoryDlg::COrvHistoryDlg(QWidget *parent, CJournal &journal, UndoAction undo)
    : QDialog(parent), m_journal(journal), m_undo(std::move(undo)), m_model(new COrvHistoryModel(this))
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(OrvCaption(WK_MSG_JOURNAL_CAPTION));
    // The column titles double as the filter labels below.
    const QStringList headers = Words(WK_MSG_JOURNAL_COLUMNS);

    m_ams = new QComboBox(this);
    m_ams->setObjectName(QStringLiteral("historyAms"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("historyKind"));
    // The "all" entry carries empty data, which Filter passes on as an empty kind.
    m_kind->addItem(OrvMessage(WK_MSG_JOURNAL_ALL), QString());
    for (const char *kind : kKindWords)
        m_kind->addItem(OrvHistoryKindText(kind), QString::fromLatin1(kind));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("historyName"));
    m_sinceOn = new QCheckBox(OrvMessage(WK_MSG_JOURNAL_SINCE), this);
    m_sinceOn->setObjectName(QStringLiteral("historySinceOn"));
    // Starts a week before today and stays disabled until the check box is ticked.
    m_since = new QDateEdit(QDate::currentDate().addDays(-7), this);
    m_since->setObjectName(QStringLiteral("historySince"));
    m_since->setCalendarPopup(true);
    m_since->setEnabled(false);

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(headers.value(COrvHistoryModel::ColumnAms) + QLatin1Char(':'), this));
    filters->addWidget(m_ams);
    filters->addWidget(new QLabel(headers.value(COrvHistoryModel::ColumnKind) + QLatin1Char(':'), this));
    filters->addWidget(m_kind);
    filters->addWidget(new QLabel(headers.value(COrvHistoryModel::ColumnName) + QLatin1Char(':'), this));
    filters->addWidget(m_name, 1);
    filters->addWidget(m_sinceOn);
    filters->addWidget(m_since);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("historyList"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time; Selected reads the current index.
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);

    // Builds a titled browser and stores it through the out-parameter, so m_before and m_after are
    // set before any ShowSelected.
    auto side = [this](const QString &title, QTextBrowser **browser, const char *name) {
        auto *box = new QWidget(this);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(title, box));
        *browser = new QTextBrowser(box);
        (*browser)->setObjectName(QString::fromLatin1(name));
        layout->addWidget(*browser);
        return box;
    };
    auto *objects = new QSplitter(Qt::Horizontal, this);
    objects->addWidget(side(OrvMessage(WK_MSG_JOURNAL_BEFORE), &m_before, "historyBefore"));
    objects->addWidget(side(OrvMessage(WK_MSG_JOURNAL_AFTER), &m_after, "historyAfter"));
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_view);
    split->addWidget(objects);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_recreate = buttons->addButton(OrvMessage(WK_MSG_JOURNAL_RECREATE), QDialogButtonBox::ActionRole);
    m_recreate->setObjectName(QStringLiteral("historyRecreate"));
    m_restore = buttons->addButton(OrvMessage(WK_MSG_JOURNAL_RESTORE), QDialogButtonBox::ActionRole);
    m_restore->setObjectName(QStringLiteral("historyRestore"));
    // Only Close maps to rejected; the two action-role buttons leave the window open.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
    resize(980, 640);

    // Each filter change rereads the journal; for the name field this happens on every keystroke.
    connect(m_ams, &QComboBox::currentIndexChanged, this, &COrvHistoryDlg::Refill);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &COrvHistoryDlg::Refill);
    connect(m_name, &QLineEdit::textChanged, this, &COrvHistoryDlg::Refill);
    // Filter reads the check box, so toggling it must refill as well as enable the date.
    connect(m_sinceOn, &QCheckBox::toggled, this, [this](bool on) {
        m_since->setEnabled(on);
        Refill();
    });
    connect(m_since, &QDateEdit::dateChanged, this, &COrvHistoryDlg::Refill);
    // Keeps the side views and the buttons in step with the current row, including when Refill
    // selects row 0.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &COrvHistoryDlg::ShowSelected);
    // Shared by both buttons: the callback decides from the entry whether to recreate or restore.
    auto undoSelected = [this] {
        if (const JournalEntry *e = Selected()) {
            const JournalEntry entry = *e; // the refill after the undo replaces the rows
            // Without a callback nothing is undone, but the list is still reread.
            if (m_undo)
                m_undo(this, entry);
            Refill();
        }
    };
    connect(m_recreate, &QPushButton::clicked, this, undoSelected);
    connect(m_restore, &QPushButton::clicked, this, undoSelected);

    // The AMSes the journal knows, once.
    m_ams->addItem(OrvMessage(WK_MSG_JOURNAL_ALL), QString());
    // The set drops duplicates and sorts, so each AMS appears once, in order.
    std::set<std::string> amses;
    // An unreadable journal only leaves the AMS list short here; the Refill below reports the
    // error.
    try {
        for (const JournalEntry &e : m_journal.List())
            amses.insert(e.ams);
    } catch (const CJournalError &) {
        // Refill says it.
    }
    for (const std::string &ams : amses)
        m_ams->addItem(Utf8ToCString(ams), Utf8ToCString(ams));
    // Runs after every signal is connected, so the first row, its side views and its buttons are
    // all set up.
    Refill();
}

JournalFilter COrvHistoryDlg::Filter() const
{
    JournalFilter filter;
    filter.ams = CStringToUtf8(m_ams->currentData().toString());
    filter.kind = CStringToUtf8(m_kind->currentData().toString());
    // The name is trimmed, so surrounding blanks do not defeat the filter.
    filter.name = CStringToUtf8(m_name->text().trimmed());
    if (m_sinceOn->isChecked())
        filter.sinceMs = QDateTime(m_since->date(), QTime(0, 0)).toMSecsSinceEpoch();
    return filter;
}

void COrvHistoryDlg::Refill()
{
    try {
        // A journal error empties the list and says why, instead of leaving stale rows.
        m_model->SetEntries(m_journal.List(Filter()));
    } catch (const CJournalError &e) {
        m_model->SetEntries({});
        OrvShowError(this, OrvMessage(WK_MSG_JOURNAL_UNAVAILABLE, {wk_arg_string("reason", e.what())}));
    }
    // Selecting the first row fires currentRowChanged and hence ShowSelected. The explicit call
    // below also covers an empty list, clearing both views and disabling the buttons.
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    ShowSelected();
}

const JournalEntry *COrvHistoryDlg::Selected() const
{
    // Uses the current index, which single row selection keeps on the selected row.
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    return current.isValid() ? m_model->Entry(current.row()) : nullptr;
}

void COrvHistoryDlg::ShowSelected()
{
    const JournalEntry *e = Selected();
    // Each side is compared with the other, so a changed member is highlighted on both.
    m_before->setHtml(e ? OrvHistoryObjectHtml(e->before, e->after) : QString());
    m_after->setHtml(e ? OrvHistoryObjectHtml(e->after, e->before) : QString());
    // Only an entry whose operation took effect, with an outcome neither Refused nor Failed, can
    // be undone.
    const bool made = e && e->outcome != JournalOutcome::Refused && e->outcome != JournalOutcome::Failed;
    // Both buttons also need the recorded before-object, since that object is what an undo puts
    // back.
    m_recreate->setEnabled(made && IsDelete(*e) && !e->before.empty());
    m_restore->setEnabled(made && IsChange(*e) && !e->before.empty());
}

// ---- the commands -------------------------------------------------------------------------------

void OrvHistoryCommand(QWidget *parent, COrvMainApp &app)
{
    // Null when the write observer is not a CJournalRecorder or the recorder has no journal; the
    // window then is not opened.
    auto *recorder = dynamic_cast<CJournalRecorder *>(COrvAmsClient::GetWriteObserver());
    CJournal *journal = recorder ? recorder->Journal() : nullptr;
    if (!journal) {
        OrvShowError(parent, OrvMessage(WK_MSG_JOURNAL_UNAVAILABLE, {wk_arg_string("reason", "-")}));
        return;
    }
    // exec blocks until the window closes, so the callback's reference to app stays valid while
    // the window can use it.
    COrvHistoryDlg dialog(parent, *journal,
                          [&app](QWidget *owner, const JournalEntry &entry) { OrvHistoryUndo(owner, app, entry); });
    dialog.exec();
}

void OrvHistoryUndo(QWidget *parent, COrvMainApp &app, const JournalEntry &entry)
{
    // Silently does nothing without a session or while loading.
    if (!app.IsLoggedOn() || app.IsLoading())
        return;
    const std::string id = std::to_string(entry.id);
    const OrvConnectionSettings settings = app.Settings();
    // Entries are keyed by the host and port they were written against; an entry of another AMS is
    // refused with a message.
    if (entry.ams != CJournalRecorder::AmsOf(settings.host, settings.port)) {
        OrvShowError(parent, OrvMessage(WK_MSG_JOURNAL_OTHER_AMS, {wk_arg_string("id", id.c_str()),
                                                                   wk_arg_string("ams", entry.ams.c_str())}));
        return;
    }
    // Returns void, so `return useCli();` both shows the message and leaves.
    auto useCli = [&] { OrvShowError(parent, OrvMessage(WK_MSG_JOURNAL_USE_CLI, {wk_arg_string("id", id.c_str())})); };
    // Entries of the journal database kind are always sent to the command line.
    if (entry.kind == kJournalDbKind)
        return useCli();
    const OrvExchangeSource source = OrvExchangeSourceOf(app);
    ExSite site;
    OrvFillSite(source, site);
    // The plan compares the entry with the site as the console currently holds it.
    const JournalUndoPlan plan = JournalPlanUndo(entry, site);
    if (!plan.refusal.empty()) {
        OrvShowError(parent, OrvMessage(WK_MSG_JOURNAL_CANNOT_UNDO, {wk_arg_string("id", id.c_str()),
                                                                     wk_arg_string("reason", plan.refusal.c_str())}));
        return;
    }
    // The object is already as the undo would leave it, so an information box is shown, not an
    // error.
    if (plan.alreadyDone) {
        OrvMessageBox(parent, OrvMessage(WK_MSG_JOURNAL_NOTHING_TO_UNDO, {wk_arg_string("name", entry.name.c_str()),
                                                                          wk_arg_string("id", id.c_str())}));
        return;
    }
    // An object changed on the AMS since the entry is overwritten only when the user says so.
    if (!plan.conflict.empty() &&
        OrvConfirm(parent, OrvMessage(WK_MSG_JOURNAL_CONFIRM_OVERWRITE,
                                      {wk_arg_string("conflict", plan.conflict.c_str())})) != ORV_IDYES)
        return;
    switch (plan.action) {
    case JournalUndoPlan::Action::Import: {
        // The console plans against its own records: a rename back needs the
        // plan to match the object under its former name, which only the
        // command line prepares.
        const auto items = JournalItemsOf(plan.bundle, *ExPartOfWord(entry.kind));
        // The first item's name differs from the entry's when the change was a rename. That case
        // is sent to the command line, as the comment above explains.
        if (IsChange(entry) && !items.empty() && !ExSameName(items.front().first, entry.name))
            return useCli();
        COrvImportPlanDlg dialog(parent, source, plan.bundle,
                                 [settings] { return OrvSessionSender(settings); });
        dialog.exec();
        break;
    }
    // Server restores and deletes are issued directly by site id, without an import plan.
    case JournalUndoPlan::Action::RestoreServer: app.Issue(Orv::RestoreIzoServers{{plan.siteId}}); break;
    case JournalUndoPlan::Action::DeleteServer: app.Issue(Orv::DeleteIzoServers{{plan.siteId}}); break;
    // Any other action goes to the command line, and its notes are not shown.
    default: return useCli();
    }
    // Notes follow the import window's close or the issued request, one message box each.
    for (const std::string &note : plan.notes)
        OrvMessageBox(parent, Utf8ToCString(note));
}
