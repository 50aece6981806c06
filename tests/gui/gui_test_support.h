// Support of the GUI tests: a driver that answers modal dialogs from inside
// whatever event loop runs them, and a fixture with amsim in process, the
// settings in a temporary folder and the console's application object.
#pragma once

#include "AmsServer.h"
#include "COrvMainApp.h"
#include "COrvMainDlg.h"
#include "CWkClock.h"
#include "wk_gui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Modal dialogs block the caller in their own event loop, so a test cannot
// answer them after the call. The driver looks for a new modal widget every
// few milliseconds and hands it to the next expected action; a modal widget
// nobody expected is recorded and rejected, so a test never hangs on one.
class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget *)>;

    ModalDriver()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    void Expect(Action action) { m_actions.push_back(std::move(action)); }
    // Expects a message box: keeps its text in *shown (when given) and
    // answers it with the button.
    void ExpectBox(QString *shown = nullptr, QMessageBox::StandardButton button = QMessageBox::Ok);
    int Handled() const { return m_handled; }
    bool AllHandled() const { return m_actions.empty(); }
    const std::vector<QString> &Unexpected() const { return m_unexpected; }

    static QString TextOf(QWidget *widget)
    {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            return box->text();
        return widget->windowTitle();
    }

private:
    void Poll()
    {
        // A dialog handled before and active again counts once it has been
        // the active one at two polls in a row: while a box above it closes,
        // the box's event loop may still run a poll that sees it for an
        // instant, before it goes on (and perhaps closes too).
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last) {
            m_candidate = nullptr;
            return;
        }
        std::erase_if(m_handledDialogs, [](const QPointer<QWidget> &d) { return d.isNull(); });
        const bool again =
            std::find(m_handledDialogs.begin(), m_handledDialogs.end(), modal) != m_handledDialogs.end();
        if (again && modal != m_candidate) {
            m_candidate = modal;
            return;
        }
        m_candidate = nullptr;
        m_last = modal;
        if (!again)
            m_handledDialogs.emplace_back(modal);
        if (m_actions.empty()) {
            m_unexpected.push_back(TextOf(modal));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        Action action = std::move(m_actions.front());
        m_actions.pop_front();
        ++m_handled;
        action(modal);
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    QPointer<QWidget> m_candidate; // handled before, active again at the last poll
    std::vector<QPointer<QWidget>> m_handledDialogs;
    std::deque<Action> m_actions;
    std::vector<QString> m_unexpected;
    int m_handled = 0;
};

// Clicks a standard button of the message box, failing when it is another widget.
inline void ClickBox(QWidget *widget, QMessageBox::StandardButton button)
{
    auto *box = qobject_cast<QMessageBox *>(widget);
    ASSERT_NE(box, nullptr) << ModalDriver::TextOf(widget).toStdString();
    ASSERT_NE(box->button(button), nullptr);
    box->button(button)->click();
}

inline void ModalDriver::ExpectBox(QString *shown, QMessageBox::StandardButton button)
{
    Expect([shown, button](QWidget *widget) {
        if (shown)
            *shown = TextOf(widget);
        ClickBox(widget, button);
    });
}

// Delivers everything already posted to the GUI thread (and what that
// delivery posts in turn), so that a test can then check that nothing else
// happened without waiting for a fixed time.
inline void DrainEvents()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Clicks a button once the driver's action has returned (the click may open
// a modal dialog of its own, which the driver then answers).
inline void ClickLater(QPushButton *button)
{
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
}

// The French text of a catalogue message, as the console shows it.
inline QString French(int id, const std::vector<WkGuiArg> &args = {})
{
    return QString::fromStdString(wk_gui_format(id, args, 1, WK_LANG_FR_FR));
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        server = std::make_unique<AmsServer>(ServerOptions());
        server->start();
        app = std::make_unique<COrvMainApp>();
        app->SetLogFolder(m_settingsDir.path().toStdString());
    }

    // amsim's settings for the test.
    virtual AmsServerOptions ServerOptions() const { return {}; }

    void TearDown() override
    {
        m_modelTesters.clear();
        app.reset(); // logs off when a session is open
        server->stop();
        EXPECT_TRUE(driver.Unexpected().empty()) << "unexpected dialog: " << driver.Unexpected().front().toStdString();
    }

    void Start(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), "Tarnwick");
        m_args = std::move(args);
        m_argv.clear();
        for (const std::string &a : m_args)
            m_argv.push_back(a.c_str());
        ASSERT_TRUE(app->InitInstance(int(m_argv.size()), m_argv.data()));
        // Every model of the window is checked against the model rules for
        // the whole test: a broken invariant aborts it.
        for (QAbstractItemModel *model : Window()->findChildren<QAbstractItemModel *>())
            m_modelTesters.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }

    // Starts logged on to amsim through the command line and waits for the load.
    void StartLoggedOn()
    {
        Start({"-server", "127.0.0.1", "-port", std::to_string(server->port()), "-user", "admin", "-password",
               "admin123"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady(); }, 20000));
    }

    QSettings Settings() const
    {
        return {QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veltria"), QStringLiteral("ORV")};
    }

    size_t RequestCount(const std::string &path) const
    {
        size_t n = 0;
        for (const AmsLoggedRequest &r : server->requests())
            n += r.path == path;
        return n;
    }

    // The id of the item of that name among amsim's items of one kind
    // (servers, date lists, schedules); a test failure when there is none.
    template <class Items> static int IdNamed(const Items &items, const std::string &name, const char *kind)
    {
        for (const auto &item : items)
            if (item.name == name)
                return item.id;
        ADD_FAILURE() << "no " << kind << " " << name;
        return 0;
    }
    // The id of amsim's Izo server of that name.
    int ServerId(const std::string &name) const { return IdNamed(server->servers(), name, "server"); }

    COrvMainDlg *Window() const { return app->GetMainDlg(); }

    ModalDriver driver;
    std::unique_ptr<AmsServer> server;
    std::unique_ptr<COrvMainApp> app;

private:
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_modelTesters;
    QTemporaryDir m_settingsDir;
    std::vector<std::string> m_args;
    std::vector<const char *> m_argv;
};
