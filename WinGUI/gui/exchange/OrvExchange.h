// The console's import and export: "Fichier → Exporter…" writes a bundle
// of the parts chosen, "Fichier → Importer…" reads one, shows its plan with
// items that can be unchecked and applies the checked ones; the lists tab's
// edit dialog imports and exports a list's dates as iCalendar or CSV.
//
// An import applies through a session of its own (the console's tabs are
// not disturbed while it runs) and asks the console to reload the rule set
// when it is over.
#pragma once

#include "ExApply.h"
#include "ExSite.h"
#include "OrvOperations.h"
#include "OrvRecords.h"
#include "OrvSettings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class CHolidayExceptionList;
class COrvMainApp;
class COrvTabHost;
class QWidget;

// What the console exports from and plans against: the host's rule set,
// and the records of its tabs (none: the tab's part cannot be chosen).
struct OrvExchangeSource {
    COrvTabHost *host = nullptr;
    std::vector<CIzoServerParams> servers;
    std::optional<std::vector<CAlarmStateParams>> ackStates;
    std::optional<std::vector<COrvUserParams>> users;
};

// The source of the running console: its rule set and its tabs' records.
OrvExchangeSource OrvExchangeSourceOf(COrvMainApp &app);
// Fills the empty site with a private copy of the source.
void OrvFillSite(const OrvExchangeSource &source, ExSite &site);

// The sender an import applies with; Cancel (any thread) makes a waiting
// Send give up at once.
class IOrvImportSender : public IExSender {
public:
    virtual void Cancel() = 0;
};
using OrvSenderFactory = std::function<std::unique_ptr<IOrvImportSender>()>;
// A session of its own on the console's AMS, with its credentials. Throws
// CExchangeRefusal when the session cannot be started.
std::unique_ptr<IOrvImportSender> OrvSessionSender(const OrvConnectionSettings &settings);

// ---- the main window's menu ----------------------------------------------------------------
// "Fichier → Exporter…" and "Fichier → Importer…": nothing without a loaded session.
void OrvExportCommand(QWidget *parent, COrvMainApp &app);
void OrvImportCommand(QWidget *parent, COrvMainApp &app);

// The parts chosen in the export dialog, then a file: the bundle is written.
void OrvExportSite(QWidget *parent, const OrvExchangeSource &source);
// Writes the parts to the file and says so; false (after showing why) on failure.
bool OrvExportSiteTo(QWidget *parent, const OrvExchangeSource &source, const std::set<ExPart> &parts,
                     const QString &path);
// A file, then its plan: the plan dialog applies the checked items.
void OrvImportSite(QWidget *parent, const OrvExchangeSource &source, const OrvSenderFactory &makeSender);
// The plan of the file's bundle in the plan dialog; a bad file is shown and
// nothing else happens.
void OrvImportSiteFrom(QWidget *parent, const OrvExchangeSource &source, const QString &path,
                       const OrvSenderFactory &makeSender);

// ---- the lists tab's edit dialog ---------------------------------------------------------------
// Asks for a .ics or .csv file (and for a calendar, the years of its
// recurring events) and adds its dates to the list being edited; true when
// dates were added. The list is the dialog's copy: nothing is sent.
bool OrvImportDateList(QWidget *parent, CHolidayExceptionList &list);
bool OrvImportDateListFrom(QWidget *parent, CHolidayExceptionList &list, const QString &path, int firstYear,
                           int lastYear);
// Asks for a file and writes the list as iCalendar or CSV (by its extension).
bool OrvExportDateList(QWidget *parent, const CHolidayExceptionList &list);
bool OrvExportDateListTo(QWidget *parent, const CHolidayExceptionList &list, const QString &path);
