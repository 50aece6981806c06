// The console as an administrator uses it from the keyboard and watches it
// work: focus after logon, tab and menu keys, the load progress with its
// cancel, the window state kept between runs, readable captions and buttons,
// the restore shown pending, the status text painted before a disconnect
// blocks, and credentials kept out of the log.
#include "gui_test_support.h"

#include "CIzoServersDlg.h"
#include "COrvMessageDlgs.h"
#include "OrvXmlText.h"
#include "test_tab_support.h"
#include "wk_log_capture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

class ConsoleUse : public ConsoleTest {
protected:
    CIzoServersDlg *Servers() const { return dynamic_cast<CIzoServersDlg *>(Window()->Tab(ORV_TAB_SERVERS)); }
    QLabel *Pane(int pane) const { return Window()->findChild<QLabel *>(QStringLiteral("statusPane%1").arg(pane)); }
};

// Records the text a label shows each time it is painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint)
            texts << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
};

} // namespace

TEST_F(ConsoleUse, AfterLogonTheKeyboardWorksAtOnce)
{
    StartLoggedOn();
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    QTableView *list = Servers()->ListView();
    // The list has the focus and a current, selected row: Enter edits it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
    EXPECT_EQ(list->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(Servers()->GetSingleSelection(), 0);
    QString edited;
    driver.Expect([&](QWidget *w) {
        edited = w->findChild<QLineEdit *>("nameEdit")->text();
        qobject_cast<QDialog *>(w)->reject();
    });
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
    EXPECT_EQ(edited, ColumnTexts(list, 0).front());

    // Tab leaves the list instead of walking its cells.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
    EXPECT_NE(Window()->focusWidget(), list);

    // Ctrl+PgDown and Ctrl+PgUp switch tabs from anywhere, wrapping round.
    QTabWidget *tabs = Window()->TabControl();
    QTest::keyClick(list, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // On every page the keyboard is then in the page shown, and Tab walks
    // the page's controls before it leaves the page.
    for (int shown = 1; shown < tabs->count(); ++shown) {
        if (shown > 1)
            QTest::keyClick(Window()->focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        ASSERT_EQ(tabs->currentIndex(), shown);
        QWidget *page = tabs->currentWidget();
        QWidget *focused = Window()->focusWidget();
        ASSERT_NE(focused, nullptr) << "tab " << shown;
        EXPECT_TRUE(page->isAncestorOf(focused)) << "tab " << shown << ": " << focused->metaObject()->className();
        int controls = 0;
        for (QWidget *w = page->nextInFocusChain(); w != page && page->isAncestorOf(w); w = w->nextInFocusChain())
            controls += (w->focusPolicy() & Qt::TabFocus) && w->isVisible() ? 1 : 0;
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget *next = Window()->focusWidget();
        EXPECT_NE(next, focused) << "tab " << shown;
        if (controls > 1) {
            EXPECT_TRUE(page->isAncestorOf(next)) << "tab " << shown << ": Tab from "
                                                   << focused->metaObject()->className() << " went to "
                                                   << next->metaObject()->className();
        }
    }
    QTest::keyClick(Window(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    QTest::keyClick(Window(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);

    // The menu has its mnemonic, and F10 opens it.
    QMenu *file = Window()->findChild<QMenu *>("fileMenu");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "&Fichier");
    QTest::keyClick(Window(), Qt::Key_F10);
    EXPECT_EQ(Window()->menuBar()->activeAction(), file->menuAction());
}

TEST_F(ConsoleUse, TheLoadShowsItsProgressAndEscapeCancelsIt)
{
    // The server list is held back: the logon and the first reads are done.
    server->setFault("/getServerList.xml", AmsFault{.delayMs = 5000, .times = 1});
    Start({"-server", "127.0.0.1", "-port", std::to_string(server->port()), "-user", "admin", "-password",
           "admin123"});
    QProgressBar *progress = Window()->LoadProgress();
    auto *cancel = Window()->findChild<QPushButton *>("cancelLogonButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() >= 3; }, 10000));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_LT(progress->value(), progress->maximum());
    // The tab whose list is on its way says so.
    auto *loading = Servers()->findChild<QLabel *>("loadingLabel");
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->text(), French(WK_MSG_LOADING));
    Window()->grab().save(QStringLiteral("tarnwick-load-progress.png"));

    QTest::keyClick(Window(), Qt::Key_Escape);
    EXPECT_EQ(app->GetClient(), nullptr);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(Window()->StatusText(0), French(WK_MSG_LOGON_CANCELLED));
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));

    // A logon that completes hides them.
    app->Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady(); }, 20000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(loading->isVisible());
    // Escape on a ready session does nothing.
    QTest::keyClick(Window(), Qt::Key_Escape);
    EXPECT_NE(app->GetClient(), nullptr);
}

TEST_F(ConsoleUse, TheWindowComesBackAsItWasLeft)
{
    StartLoggedOn();
    Window()->resize(1200, 700);
    Window()->TabControl()->setCurrentIndex(1);
    Servers()->ListView()->setColumnWidth(0, 333);
    Window()->close();
    app->ExitInstance();
    app.reset();

    app = std::make_unique<COrvMainApp>();
    StartLoggedOn();
    EXPECT_EQ(Window()->size(), QSize(1200, 700));
    EXPECT_EQ(Window()->TabControl()->currentIndex(), 1);
    EXPECT_EQ(Servers()->ListView()->columnWidth(0), 333);
}

TEST_F(ConsoleUse, BoxesShowTheirWholeCaptionAndFrenchButtons)
{
    driver.Expect([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); }); // the logon dialog
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
    int width = 0, needed = 0;
    driver.Expect([&](QWidget *w) {
        width = w->width();
        needed = OrvCaptionWidth(w->windowTitle());
        qobject_cast<QDialog *>(w)->accept();
    });
    OrvMessageBox(Window(), QStringLiteral("Court."));
    EXPECT_GE(width, needed);

    QMessageBox box(QMessageBox::Question, QStringLiteral("Veltria Tarnwick"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Annuler");
}

TEST_F(ConsoleUse, DisconnectingIsShownBeforeTheSessionEnds)
{
    StartLoggedOn();
    PaintedTexts painted(Pane(1));
    app->Disconnect();
    EXPECT_TRUE(painted.texts.contains(French(WK_MSG_DISCONNECTING))) << painted.texts.join('|').toStdString();
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
}

TEST_F(ConsoleUse, ARestoreIsPendingUntilTheServerAnswers)
{
    StartLoggedOn();
    int archive = -1;
    for (const AmsIzoServer &s : server->servers())
        if (s.deleted())
            archive = s.id;
    ASSERT_GT(archive, 0);
    server->setFault("/serverManager.xml", AmsFault{.delayMs = 1500, .times = 1});
    Servers()->findChild<QCheckBox *>("showDeletedCheck")->click();
    const int row = [&] {
        std::vector<CIzoServerParams> items = Servers()->Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == archive)
                return int(i);
        return -1;
    }();
    ASSERT_GE(row, 0);
    SelectRows(Servers()->ListView(), {row});
    driver.ExpectBox(); // the rules that name the server
    Servers()->findChild<QPushButton *>("deleteButton")->click();

    // Sent, not answered: still deleted, shown as being restored.
    EXPECT_TRUE(Servers()->IsRestorePending(archive));
    EXPECT_TRUE(Servers()->Items()[size_t(Servers()->FindItem(archive))].deleted);
    QAbstractItemModel *model = Servers()->ListView()->model();
    const int shownRow = Servers()->FindItem(archive);
    EXPECT_EQ(model->data(model->index(shownRow, 0), Qt::ToolTipRole).toString(), French(WK_MSG_RESTORE_PENDING));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !Servers()->IsRestorePending(archive) && !Servers()->IsBusy(); },
                                10000));
    EXPECT_FALSE(Servers()->Items()[size_t(Servers()->FindItem(archive))].deleted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
}

// A refused add of an Izo server writes its request to the log with the user
// name, the password and the session id masked.
TEST_F(ConsoleUse, AFailedRequestLeavesNoCredentialsInTheLog)
{
    StartLoggedOn();
    const std::string sessionId = app->GetClient()->GetSessionId();
    ASSERT_FALSE(sessionId.empty());
    WkLogCapture log;
    server->setFault("/serverManager.xml", AmsFault{.httpStatus = 500, .wkStatus = 7, .times = 1});
    CIzoServerParams s;
    s.name = "Quai Est";
    s.hostname = "izo-quai.demo.lan";
    s.username = "gardien-quai";
    s.password = "motdepasse-tres-secret";
    driver.ExpectBox(); // the refusal
    app->Issue(Orv::AddIzoServer{s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 10000));

    EXPECT_TRUE(log.contains("/serverManager.xml")) << log.dump();
    EXPECT_TRUE(log.contains("<username>***</username>")) << log.dump();
    // What went on the wire: the credentials encrypted, as the server could
    // decrypt them (and anyone with the program).
    const std::string user = wk_orv_encrypt_credential(s.username, "");
    const std::string password = wk_orv_encrypt_credential(s.password, "");
    for (const std::string &secret : {s.username, s.password, user, password, sessionId})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.dump();
}
