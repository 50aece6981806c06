/*
 * Connects the console's File menu and the lists tab's edit dialog to the exchange functions. The
 * commands act only when a session is logged on and not loading. They gather an OrvExchangeSource
 * from the main window's tabs, ask for parts, years or a file through small dialogs, and pass the
 * choice on. Export copies the source into an ExSite with OrvFillSite before writing JSON. Import
 * reads the bundle and hands it, with a sender factory, to the plan dialog. A CExchangeError from
 * any step is caught and shown to the user, and the function then stops.
 */
#include "OrvExchange.h"

#include "CAlarmStatesDlg.h"
#include "CIzoServersDlg.h"
#include "COrvImportPlanDlg.h"
#include "COrvMainApp.h"
#include "COrvMainDlg.h"
#include "COrvMessageDlgs.h"
#include "COrvTabHost.h"
#include "COrvUsersDlg.h"
#include "ExDateFile.h"
#include "ExSession.h"
#include "ExText.h"
#include "OrvGuiText.h"
#include "OrvItemDialogs.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <map>

namespace {

// Save and open dialogs for date lists offer iCalendar first. OrvImportDateList decides whether to
// ask for years from the chosen path's format, not from the filter the user picked.
const QString kDateFileFilter = QStringLiteral("iCalendar (*.ics);;CSV (*.csv)");
const QString kBundleFilter = QStringLiteral("JSON (*.json)");

// The parts to export: lists, schedules and rules checked; a part whose
// records the console does not hold cannot be chosen.
class COrvExportDlg : public QDialog {
public:
    // Makes one check box per part in a fixed order and keeps each in m_boxes so that Parts can
    // read them back. setChecked runs before connect, so the toggled lambda never fires while m_ok
    // is still null.
    COrvExportDlg(QWidget *parent, const OrvExchangeSource &source) : QDialog(parent)
    {
        setObjectName(QStringLiteral("exportDialog"));
        setWindowTitle(OrvCaption(WK_MSG_EX_EXPORT_CAPTION));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 14);
        layout->setSpacing(8);
        layout->addWidget(new QLabel(OrvMessage(WK_MSG_EX_EXPORT_PROMPT), this));
        for (ExPart part : {ExPart::Lists, ExPart::Schedules, ExPart::Rules, ExPart::AckStates, ExPart::Users,
                            ExPart::Servers}) {
            auto *box = new QCheckBox(OrvMessage(ExPartMessage(part)), this);
            box->setObjectName(QStringLiteral("part_") + QLatin1String(ExPartWord(part)));
            box->setChecked(kExDefaultParts.count(part) != 0);
            // Only AckStates and Users can be disabled. That happens when OrvExchangeSourceOf
            // found no such tab page and left the optional empty. A box that is checked by default
            // stays checked, but Parts ignores it.
            box->setEnabled((part != ExPart::AckStates || source.ackStates) && (part != ExPart::Users || source.users));
            layout->addWidget(box);
            m_boxes[part] = box;
            // Each toggle recomputes the set from every box, so OK is enabled exactly when at
            // least one enabled box is checked.
            connect(box, &QCheckBox::toggled, this, [this] { m_ok->setEnabled(!Parts().empty()); });
        }
        layout->addSpacing(8);
        QDialogButtonBox *buttons = OrvOkCancelButtons(this);
        // Finds the OK button by the object name that OrvOkCancelButtons gives it; m_ok is only
        // used from the toggled lambda.
        m_ok = buttons->findChild<QPushButton *>(QStringLiteral("okButton"));
        layout->addWidget(buttons);
        // The dialog keeps its natural height and is at least 360 pixels wide.
        setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    }

    // A part counts only if its box is both checked and enabled. The std::set returns the parts
    // ordered by ExPart, whatever the order of the boxes.
    std::set<ExPart> Parts() const
    {
        std::set<ExPart> parts;
        for (const auto &[part, box] : m_boxes)
            if (box->isChecked() && box->isEnabled())
                parts.insert(part);
        return parts;
    }

private:
    std::map<ExPart, QCheckBox *> m_boxes;
    QPushButton *m_ok = nullptr;
};

// The years whose recurring events a calendar gives: this year and the next
// unless changed.
class COrvYearsDlg : public QDialog {
public:
    explicit COrvYearsDlg(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("yearsDialog"));
        setWindowTitle(OrvCaption(WK_MSG_EX_IMPORT_CAPTION));
        const int year = QDate::currentDate().year();
        m_first = new QSpinBox(this);
        m_first->setObjectName(QStringLiteral("firstYear"));
        m_last = new QSpinBox(this);
        m_last->setObjectName(QStringLiteral("lastYear"));
        // Both spin boxes accept 1991 to 9999. The first defaults to the current year and the last
        // to the next year.
        for (QSpinBox *box : {m_first, m_last})
            box->setRange(1991, 9999);
        m_first->setValue(year);
        m_last->setValue(year + 1);
        // Changing the first year makes it the last year's minimum, and QSpinBox pulls a lower
        // last year up to it. Until the first year is changed, the last year keeps the minimum
        // 1991.
        connect(m_first, &QSpinBox::valueChanged, this, [this](int v) { m_last->setMinimum(v); });
        QFormLayout *form = OrvPropertyForm();
        auto *years = new QHBoxLayout;
        years->addWidget(m_first);
        years->addWidget(new QLabel(QStringLiteral("–"), this));
        years->addWidget(m_last);
        form->addRow(OrvMessage(WK_MSG_EX_YEARS_PROMPT), years);
        OrvLayOutPropertyDialog(this, form);
    }
    int First() const { return m_first->value(); }
    int Last() const { return m_last->value(); }

private:
    QSpinBox *m_first;
    QSpinBox *m_last;
};

// Adapts a CExSession, built from the settings' host, port, user name and password, to
// IOrvImportSender; Send and Cancel pass straight to it.
class COrvSessionSender : public IOrvImportSender {
public:
    explicit COrvSessionSender(const OrvConnectionSettings &s) : m_session(s.host, s.port, s.userName, s.password) {}
    OrvCompletion Send(const OrvRequest &request) override { return m_session.Send(request); }
    void Cancel() override { m_session.Cancel(); }

private:
    CExSession m_session;
};

// Yields the Items() of the main window's tab of the given kind, wrapped in an optional whose type
// follows Page::Items(). It yields nullopt when there is no window or when the tab is not a Page.
template <class Page> auto ItemsOf(COrvMainDlg *window, OrvTabKind kind)
{
    using Items = decltype(std::declval<Page &>().Items());
    auto *page = window ? dynamic_cast<Page *>(window->Tab(kind)) : nullptr;
    return page ? std::optional<Items>(page->Items()) : std::nullopt;
}

} // namespace

OrvExchangeSource OrvExchangeSourceOf(COrvMainApp &app)
{
    OrvExchangeSource source;
    source.host = &app;
    COrvMainDlg *window = app.GetMainDlg();
    // Servers fall back to an empty list. ackStates and users stay nullopt when their tab is
    // missing, which disables their boxes in the export dialog.
    source.servers = ItemsOf<CIzoServersDlg>(window, ORV_TAB_SERVERS).value_or(std::vector<CIzoServerParams>{});
    source.ackStates = ItemsOf<CAlarmStatesDlg>(window, ORV_TAB_ACK_STATES);
    source.users = ItemsOf<COrvUsersDlg>(window, ORV_TAB_USERS);
    return source;
}

// Expects an empty site. Each record list is filtered to positive ids. An optional part is engaged
// in the site whenever the source has it, even if every record is filtered out, so an engaged
// empty list still differs from none.
void OrvFillSite(const OrvExchangeSource &source, ExSite &site)
{
    // Records not yet answered by the AMS (temporary negative ids) are not the site's.
    for (const CIzoServerParams &s : source.servers)
        if (s.id > 0)
            site.servers.push_back(s);
    if (source.ackStates) {
        site.ackStates.emplace();
        for (const CAlarmStateParams &s : *source.ackStates)
            if (s.id > 0)
                site.ackStates->push_back(s);
    }
    if (source.users) {
        site.users.emplace();
        for (const COrvUserParams &u : *source.users)
            if (u.id > 0)
                site.users->push_back(u);
    }
    // Without a host the site gets neither a logged-on user nor a rule set.
    if (source.host) {
        site.loggedOnUser = source.host->LoggedOnUserName();
        // Receives the servers already filtered above; run before that loop, it would see an empty
        // list.
        ExCopyRuleSet(source.host->RuleSet(), site.ruleSet, site.servers);
    }
}

std::unique_ptr<IOrvImportSender> OrvSessionSender(const OrvConnectionSettings &settings)
{
    return std::make_unique<COrvSessionSender>(settings);
}

// ---- bundles ------------------------------------------------------------------------------------

void OrvExportCommand(QWidget *parent, COrvMainApp &app)
{
    if (!app.IsLoggedOn() || app.IsLoading())
        return;
    OrvExportSite(parent, OrvExchangeSourceOf(app));
}

void OrvImportCommand(QWidget *parent, COrvMainApp &app)
{
    if (!app.IsLoggedOn() || app.IsLoading())
        return;
    // The settings are copied into the lambda, so every sender the factory makes later uses these
    // values.
    const OrvConnectionSettings settings = app.Settings();
    OrvImportSite(parent, OrvExchangeSourceOf(app), [settings] { return OrvSessionSender(settings); });
}

void OrvExportSite(QWidget *parent, const OrvExchangeSource &source)
{
    COrvExportDlg dialog(parent, source);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::set<ExPart> parts = dialog.Parts();
    // Cancelling the file dialog gives an empty path, and nothing is written.
    const QString path = QFileDialog::getSaveFileName(parent, OrvCaption(WK_MSG_EX_EXPORT_CAPTION),
                                                      QStringLiteral("tarnwick.json"), kBundleFilter);
    if (!path.isEmpty())
        OrvExportSiteTo(parent, source, parts, path);
}

// Rebuilds the site from the source on each call. Warnings are appended one per line after the
// count message.
bool OrvExportSiteTo(QWidget *parent, const OrvExchangeSource &source, const std::set<ExPart> &parts,
                     const QString &path)
{
    try {
        ExSite site;
        OrvFillSite(source, site);
        const ExExport exported = ExExportSite(site, parts);
        const std::string file = CStringToUtf8(path);
        ExWriteFile(file, ExBundleToJson(exported.bundle));
        QString text = OrvMessage(WK_MSG_EX_EXPORTED, {wk_arg_int("count", int(exported.Count())),
                                                      wk_arg_string("file", ExFileName(file).c_str())});
        for (const std::string &warning : exported.warnings)
            text += QLatin1Char('\n') + Utf8ToCString(warning);
        // The status line takes only the first line, the count message. The message box with every
        // line appears only when there were warnings.
        if (source.host)
            source.host->ShowStatus(text.section(QLatin1Char('\n'), 0, 0));
        if (!exported.warnings.empty())
            OrvMessageBox(parent, text, QMessageBox::Warning);
        return true;
    } catch (const CExchangeError &e) {
        OrvShowError(parent, Utf8ToCString(e.what()));
        return false;
    }
}

void OrvImportSite(QWidget *parent, const OrvExchangeSource &source, const OrvSenderFactory &makeSender)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, OrvCaption(WK_MSG_EX_IMPORT_CAPTION), QString(), kBundleFilter);
    if (!path.isEmpty())
        OrvImportSiteFrom(parent, source, path, makeSender);
}

// The bundle is read before any dialog opens, so a file that cannot be read never reaches the plan
// dialog.
void OrvImportSiteFrom(QWidget *parent, const OrvExchangeSource &source, const QString &path,
                       const OrvSenderFactory &makeSender)
{
    ExBundle bundle;
    try {
        bundle = ExReadBundle(CStringToUtf8(path));
    } catch (const CExchangeError &e) {
        OrvShowError(parent, Utf8ToCString(e.what()));
        return;
    }
    // The bundle is moved into the modal plan dialog, which applies the checked items itself. This
    // function learns nothing of the outcome.
    COrvImportPlanDlg dialog(parent, source, std::move(bundle), makeSender);
    dialog.exec();
}

// ---- date lists -----------------------------------------------------------------------------------

bool OrvImportDateList(QWidget *parent, CHolidayExceptionList &list)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, OrvCaption(WK_MSG_EX_IMPORT_CAPTION), QString(), kDateFileFilter);
    if (path.isEmpty())
        return false;
    // A CSV file skips the years dialog and gets this default range of the current and the next
    // year.
    const int year = QDate::currentDate().year();
    int first = year, last = year + 1;
    if (ExDateFormatOfPath(CStringToUtf8(path)) == ExDateFormat::Ics) {
        COrvYearsDlg years(parent);
        // Cancelling the years dialog imports nothing and returns false.
        if (years.exec() != QDialog::Accepted)
            return false;
        first = years.First();
        last = years.Last();
    }
    return OrvImportDateListFrom(parent, list, path, first, last);
}

bool OrvImportDateListFrom(QWidget *parent, CHolidayExceptionList &list, const QString &path, int firstYear,
                           int lastYear)
{
    const std::string file = CStringToUtf8(path);
    ExDateFileContent content;
    try {
        content = ExReadDateFile(file, firstYear, lastYear);
    } catch (const CExchangeError &e) {
        OrvShowError(parent, Utf8ToCString(e.what()));
        return false;
    }
    // Reports the added and already-listed counts even when nothing was added. Timed events the
    // file held are counted as left out in a second line.
    const ExMergeResult merged = ExMergeDates(list, content.dates, false);
    QString text = OrvMessage(WK_MSG_EX_DATES_IMPORTED, {wk_arg_int("added", int(merged.added.size())),
                                                          wk_arg_int("listed", merged.alreadyListed)});
    if (content.timedEvents > 0)
        text += QLatin1Char('\n') + OrvMessage(WK_MSG_EX_TIMED_EVENTS_LEFT_OUT,
                                               {wk_arg_int("count", content.timedEvents),
                                                wk_arg_string("file", ExFileName(file).c_str())});
    OrvMessageBox(parent, text);
    // True only when at least one date was added, so the caller can tell that the list changed.
    return !merged.added.empty();
}

bool OrvExportDateList(QWidget *parent, const CHolidayExceptionList &list)
{
    // Proposes the list's name with .ics as the file name.
    const QString path = QFileDialog::getSaveFileName(parent, OrvCaption(WK_MSG_EX_EXPORT_CAPTION),
                                                      Utf8ToCString(list.GetName()) + QStringLiteral(".ics"),
                                                      kDateFileFilter);
    // The short-circuit skips writing when the dialog was cancelled.
    return !path.isEmpty() && OrvExportDateListTo(parent, list, path);
}

bool OrvExportDateListTo(QWidget *parent, const CHolidayExceptionList &list, const QString &path)
{
    try {
        ExWriteDateFile(CStringToUtf8(path), list);
        return true;
    } catch (const CExchangeError &e) {
        OrvShowError(parent, Utf8ToCString(e.what()));
        return false;
    }
}
