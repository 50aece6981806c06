// A page of the main window's tab control. The main window hands it the
// completions its table entry routes to it (OnCompletion) and asks it a few
// things of its own: its busy state, clearing its list, closing an open
// edit dialog, an Izo server's name.
#pragma once

#include "OrvOperations.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QProgressBar;

class COrvTabPage : public QWidget {
    Q_OBJECT
public:
    COrvTabPage(OrvTabKind kind, QWidget *parent = nullptr);

    OrvTabKind Kind() const { return m_kind; }
    bool IsBusy() const { return m_busy; }
    // Busy pages take no input; Refresh() shows the new state.
    virtual void SetBusy(bool busy);
    virtual void Refresh() {}
    // Empties the page's list (disconnect, reload).
    virtual void ClearList() {}
    // Closes an edit dialog the page has open (disconnect).
    virtual void CloseEditDialogs() {}
    // Gives the keyboard to the page's list, with a current row; here, to
    // the page's first control.
    virtual void FocusList();

    // A completion routed to this page (GUI thread).
    virtual void OnCompletion(OrvCompletion &) {}
    // Display name of an Izo server, "???" when unknown.
    virtual std::string GetIzoServerName(int /*serverId*/) const { return "???"; }
    // An edit dialog (the rule wizard) is open and takes schedule and list answers first.
    virtual bool HasOpenEditor() const { return false; }
    // The editor's own hand-over of those answers.
    virtual void EditorCompletion(OrvCompletion &) {}
    // A rule reload starts (rules page: clear the view).
    virtual void RuleReloadStarting(bool /*flag*/) {}

    // Puts the main control first in the page's Tab order, the page's other
    // controls after it in their present order, so that Tab from the list
    // walks the page's controls before it leaves the page. Done again once
    // the page is in its window: moving a page there rebuilds its order.
    void OrderTabs();

protected:
    // The control that takes the keyboard when the page does (its list).
    void SetMainControl(QWidget *control);

private:
    OrvTabKind m_kind;
    bool m_busy = false;
};

// The page of a tab whose view is not part of this build: a centred title
// with a one-line summary of what the session has loaded for it, and a
// progress bar while it is busy.
class COrvSummaryPage : public COrvTabPage {
    Q_OBJECT
public:
    COrvSummaryPage(OrvTabKind kind, const QString &title, QWidget *parent = nullptr);

    void SetBusy(bool busy) override;
    void ClearList() override;
    void OnCompletion(OrvCompletion &completion) override;
    std::string GetIzoServerName(int serverId) const override;
    // Count of the rule set items this page stands for.
    void SetCount(int count);

    QString SummaryText() const;

private:
    void Show();

    QLabel *m_summary;
    QProgressBar *m_progress;
    QString m_text;
    std::vector<CIzoServerParams> m_servers; // names for the restore notice
};
