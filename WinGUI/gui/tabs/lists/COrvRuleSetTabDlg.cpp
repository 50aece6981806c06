/*
 * Implements the part that the schedules tab and the holiday and exception lists tab share: a
 * sorted names list, the Add, Clone, Edit and Delete buttons, the derived tab's content, and a
 * notice for when suspension is not supported. Selection changes go through ShowSelection, which
 * asks the derived ShowObject to show the single selected id and remembers it in m_shownId, or
 * calls ClearShown. Each state change ends in UpdateControls, which enables the buttons by
 * selection count and blocks input while busy or while a delete run is going. Add, Clone and Edit
 * run one modal editor at a time through RunEditor, and Delete confirms first and then hands the
 * selected ids to the delete run.
 */
#include "COrvRuleSetTabDlg.h"

#include "COrvMessageDlgs.h"
#include "COrvTextList.h"
#include "OrvGuiText.h"
#include "OrvListsCommon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

COrvRuleSetTabDlg::COrvRuleSetTabDlg(COrvTabHost &host, OrvTabKind kind, const OrvDeleteKind &deletes,
                                     int confirmDeleteMessage, QWidget *parent)
    : COrvTabPage(kind, parent), m_host(host), m_names(new COrvNamesList(this)),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_cloneButton(new QPushButton(QStringLiteral("Clone"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Suppression"), this)), m_content(new QWidget(this)),
      m_notSupported(new QLabel(this)), m_confirmDeleteMessage(confirmDeleteMessage),
      m_deletes(deletes, host, this, [this](QDialog &dialog) { return ShowMessage(dialog); },
                [this] {
                    // The delete run calls this back: the names are refilled without keeping the
                    // selection, then the buttons follow.
                    Rebuild(false);
                    UpdateControls();
                })
{
    m_names->setObjectName(QStringLiteral("nameList"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_cloneButton->setObjectName(QStringLiteral("cloneButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_notSupported->setObjectName(QStringLiteral("notSupportedText"));
    m_notSupported->setAlignment(Qt::AlignCenter);
    m_notSupported->setWordWrap(true);
    m_notSupported->setText(OrvMessage(WK_MSG_SUSPENSION_NOT_SUPPORTED));
    // Stays hidden until UpdateControls finds that the host does not support suspension.
    m_notSupported->hide();

    connect(m_addButton, &QPushButton::clicked, this, &COrvRuleSetTabDlg::OnAdd);
    connect(m_cloneButton, &QPushButton::clicked, this, &COrvRuleSetTabDlg::OnClone);
    connect(m_editButton, &QPushButton::clicked, this, &COrvRuleSetTabDlg::OnEdit);
    connect(m_deleteButton, &QPushButton::clicked, this, &COrvRuleSetTabDlg::OnDelete);
    // User selection changes are not forced, so reselecting the object already shown does not
    // reload it.
    connect(m_names, &COrvTextList::SelectionChanged, this, [this] { ShowSelection(false); });
    connect(m_names, &QAbstractItemView::doubleClicked, this, &COrvRuleSetTabDlg::OnEdit);
    // The filter turns Insert, Return, Enter and Delete on the list into the commands; see
    // eventFilter.
    m_names->installEventFilter(this);
    SetMainControl(m_names);
}

COrvRuleSetTabDlg::~COrvRuleSetTabDlg() = default;

void COrvRuleSetTabDlg::LayOutPage()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_notSupported, 1);
    // Run once both the content and the notice are in the layout, so exactly one of them ends up
    // visible.
    UpdateControls();
}

// m_messageDlg is handed over so that CloseEditDialogs can reject a message box that is still
// open.
int COrvRuleSetTabDlg::ShowMessage(QDialog &dialog) { return OrvRunMessage(dialog, &m_messageDlg); }

// ---- state -------------------------------------------------------------------------------------

void COrvRuleSetTabDlg::SetBusy(bool busy)
{
    COrvTabPage::SetBusy(busy);
    // Re-enables the page whatever the base class did, so each control is enabled or disabled on
    // its own by UpdateControls.
    setEnabled(true);
    UpdateControls();
}

void COrvRuleSetTabDlg::UpdateControls()
{
    const bool blocked = IsInputBlocked();
    // For example, with two names selected, Clone and Edit are disabled and Delete is enabled;
    // with none, only Add and the list stay enabled.
    const size_t selected = m_names->SelectedIds().size();
    m_names->setEnabled(!blocked);
    m_addButton->setEnabled(!blocked);
    m_cloneButton->setEnabled(!blocked && selected == 1);
    m_editButton->setEnabled(!blocked && selected == 1);
    m_deleteButton->setEnabled(!blocked && selected >= 1);
    UpdateOwnControls(blocked);
    // Without alarm suspension on the AMS there is nothing to show but why.
    const bool shown = IsBusy() || m_host.IsSuspensionSupported();
    m_content->setVisible(shown);
    m_notSupported->setVisible(!shown);
}

void COrvRuleSetTabDlg::ClearList()
{
    // The session is gone (or reloads): a delete run has nothing to wait for.
    m_deletes.Drop();
    m_names->Clear();
    ClearShown();
    // Reset so that the next ShowSelection cannot skip an id that happens to be selected again.
    m_shownId = 0;
    UpdateControls();
}

void COrvRuleSetTabDlg::CloseEditDialogs()
{
    if (m_messageDlg)
        m_messageDlg->reject();
    // m_editDlg is a QPointer, so it is null again once the dialog has been destroyed.
    if (m_editDlg)
        m_editDlg->CloseWithoutAsking();
}

void COrvRuleSetTabDlg::FillNames(std::vector<std::pair<int, QString>> items, bool keepSelection)
{
    m_names->Fill(std::move(items), keepSelection);
    // Reset and forced, so the shown object is reread from the refilled set even when the same id
    // stays selected.
    m_shownId = 0;
    ShowSelection(true);
}

void COrvRuleSetTabDlg::ShowSelection(bool force)
{
    // Called before the early return, so the buttons follow the selection count even when nothing
    // is reloaded.
    UpdateControls();
    const std::vector<int> ids = m_names->SelectedIds();
    if (ids.size() == 1 && ids.front() == m_shownId && !force)
        return;
    // Examples: ids {5} with ShowObject(5) false gives 0 and ClearShown; ids {3, 7} gives 0
    // without calling ShowObject; ids {5} with true keeps 5.
    m_shownId = ids.size() == 1 && ShowObject(ids.front()) ? ids.front() : 0;
    if (!m_shownId)
        ClearShown();
    UpdateControls();
}

void COrvRuleSetTabDlg::SelectAndShow(int id)
{
    {
        // Blocks SelectionChanged for the moment of selecting, which would otherwise run an
        // unforced ShowSelection before the forced one below.
        const QSignalBlocker blocker(m_names);
        m_names->SelectId(id);
    }
    ShowSelection(true);
    m_names->setFocus();
}

bool COrvRuleSetTabDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the names list while input is not blocked become commands; everything
    // else goes to the base filter.
    if (watched != m_names || event->type() != QEvent::KeyPress || IsInputBlocked())
        return COrvTabPage::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Insert: OnAdd(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEdit(); return true;
    case Qt::Key_Delete: OnDelete(); return true;
    default: return COrvTabPage::eventFilter(watched, event);
    }
}

// ---- add, clone, edit ----------------------------------------------------------------------------

void COrvRuleSetTabDlg::OnAdd() { RunEditor(false, true); }

void COrvRuleSetTabDlg::RunEditor(bool clone, bool add)
{
    const std::vector<int> ids = m_names->SelectedIds();
    // One editor at a time; Clone and Edit need exactly one selected name, while Add ignores the
    // selection.
    if (IsInputBlocked() || m_editDlg || (!add && ids.size() != 1))
        return;
    std::unique_ptr<COrvRuleSetEditDlg> dialog = MakeEditor(add ? 0 : ids.front(), clone);
    // A null editor (the derived tab could not make one) means nothing happens.
    if (!dialog)
        return;
    // Set during the modal exec, so RouteCompletion can pass answers to the dialog and
    // CloseEditDialogs can close it.
    m_editDlg = dialog.get();
    const int result = dialog->exec();
    m_editDlg = nullptr;
    // The dialog has stored the object in the rule set; show it selected.
    if (result == QDialog::Accepted && dialog->StoredId() > 0)
        Stored(*dialog, dialog->StoredId());
}

void COrvRuleSetTabDlg::Stored(COrvRuleSetEditDlg &, int id)
{
    // Refilled without the old selection, so only the stored object ends up selected and shown.
    Rebuild(false);
    SelectAndShow(id);
}

// ---- delete --------------------------------------------------------------------------------------

void COrvRuleSetTabDlg::OnDelete()
{
    if (IsInputBlocked() || m_names->SelectedIds().empty())
        return;
    CDlgConfirmation confirm(this, m_confirmDeleteMessage);
    // Any answer other than yes cancels.
    if (ShowMessage(confirm) != ORV_IDYES)
        return;
    // What the confirmation leaves: a log-off meanwhile empties the list.
    std::vector<int> ids = m_names->SelectedIds();
    // The modal confirmation runs the event loop, so the selection, the busy state and the log-on
    // are checked again before starting.
    if (ids.empty() || IsInputBlocked() || !m_host.IsLoggedOn())
        return;
    m_deletes.Start(std::move(ids));
    UpdateControls();
}
