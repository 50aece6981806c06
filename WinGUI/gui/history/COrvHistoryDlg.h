// "Fichier → Historique...": the journal of changes, newest first, filtered
// by AMS, kind of object, name and date, with the selected entry's object
// before and after side by side (the members that differ highlighted).
// "Recréer" gives back a deleted object, "Rétablir" puts a changed one back
// as it was, each after the plan of an import and, when the object was
// changed on the AMS since the entry, a confirmation.
#pragma once

#include "CJournal.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <vector>

class COrvMainApp;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QTextBrowser;

class COrvHistoryModel : public QAbstractTableModel {
public:
    enum Column { ColumnTime, ColumnAms, ColumnUser, ColumnOperation, ColumnKind, ColumnName, ColumnOutcome, ColumnCount };

    explicit COrvHistoryModel(QObject *parent = nullptr);
    void SetEntries(std::vector<JournalEntry> entries);
    const JournalEntry *Entry(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<JournalEntry> m_entries;
    QStringList m_headers, m_operations, m_outcomes, m_kinds;
};

// An object of an entry for the side-by-side view: its JSON, one member a
// line, the members whose value differs in other on a highlighted line.
QString OrvHistoryObjectHtml(const std::string &json, const std::string &other);
// The word of a kind of object in the display language.
QString OrvHistoryKindText(const std::string &kind);

class COrvHistoryDlg : public QDialog {
    Q_OBJECT
public:
    // undo: what "Recréer" and "Rétablir" do with the selected entry.
    using UndoAction = std::function<void(QWidget *parent, const JournalEntry &entry)>;
    COrvHistoryDlg(QWidget *parent, CJournal &journal, UndoAction undo);

    // Reads the journal again through the filters.
    void Refill();
    COrvHistoryModel &Model() { return *m_model; }

private:
    JournalFilter Filter() const;
    void ShowSelected();
    const JournalEntry *Selected() const;

    CJournal &m_journal;
    UndoAction m_undo;
    COrvHistoryModel *m_model;
    QComboBox *m_ams;
    QComboBox *m_kind;
    QLineEdit *m_name;
    QCheckBox *m_sinceOn;
    QDateEdit *m_since;
    QTableView *m_view;
    QTextBrowser *m_before;
    QTextBrowser *m_after;
    QPushButton *m_recreate;
    QPushButton *m_restore;
};

// The main window's command: the window over the process's journal; a
// journal that cannot be used is said instead.
void OrvHistoryCommand(QWidget *parent, COrvMainApp &app);
// What "Recréer" and "Rétablir" do in the console.
void OrvHistoryUndo(QWidget *parent, COrvMainApp &app, const JournalEntry &entry);
