// The common message dialogs, the XML-safe field check and the split of a
// logon host text.
#include "gui_test_support.h"

#include "COrvMessageDlgs.h"
#include "CRemoteLogin.h"

#include <QLabel>
#include <QPushButton>

#include <climits>

namespace {

// Every test runs with the French language set, and TearDown fails the test if the modal driver
// met a dialog that no queued Expect handler took.
class MessageDialogs : public ::testing::Test {
protected:
    void SetUp() override { wk_gui_set_lang(WK_LANG_FR_FR); }
    void TearDown() override
    {
        // The streamed message is only evaluated when the check fails, so front() is only reached
        // when the list is non-empty.
        EXPECT_TRUE(driver.Unexpected().empty()) << "unexpected dialog: " << driver.Unexpected().front().toStdString();
    }
    ModalDriver driver;
};

// Builds an expected title by formatting the caption word in French and substituting it into the
// caption pattern as its "caption" argument.
QString Caption(int captionId)
{
    std::string word = wk_gui_format(captionId, {}, 1, WK_LANG_FR_FR);
    return French(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", word.c_str())});
}

} // namespace

TEST_F(MessageDialogs, ConfirmationExtraLinesMakeItThatManyLinesTallerAndKeepTheButtonsBelow)
{
    CDlgConfirmation plain(nullptr, QStringLiteral("Supprimer ?"), 0);
    CDlgConfirmation taller(nullptr, QStringLiteral("Supprimer ?"), 3);
    plain.adjustSize();
    taller.adjustSize();
    // Three extra lines must add three line spacings to the height, within 2 pixels; with a
    // 16-pixel spacing that is 48, give or take 2.
    EXPECT_NEAR(taller.height() - plain.height(), 3 * taller.fontMetrics().lineSpacing(), 2);
    auto *message = taller.findChild<QLabel *>("message");
    auto *yes = taller.findChild<QPushButton *>("yesButton");
    // Maps the top of the yes button and the bottom edge of the message label into dialog
    // coordinates, so the buttons must start at or below the end of the text.
    EXPECT_GE(yes->mapTo(&taller, QPoint(0, 0)).y(), message->mapTo(&taller, QPoint(0, message->height())).y());
    EXPECT_EQ(taller.windowTitle(), Caption(WK_MSG_CONFIRM));
}

TEST_F(MessageDialogs, ConfirmationGivesYesOrNoAndEscapeOrClosingCountsAsNo)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> act;
        int expected;
    } cases[] = {
        {"yes", [](QWidget *w) { w->findChild<QPushButton *>("yesButton")->click(); }, ORV_IDYES},
        {"no", [](QWidget *w) { w->findChild<QPushButton *>("noButton")->click(); }, ORV_IDNO},
        {"escape", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, ORV_IDNO},
        {"closed", [](QWidget *w) { w->close(); }, ORV_IDNO},
    };
    // Each case queues one handler that first records the pointer OrvConfirm published through
    // &open, then acts on the dialog; after the call the same pointer must be back to null.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog *open = nullptr;
        QDialog *seen = nullptr;
        driver.Expect([&](QWidget *w) {
            // Copied while the dialog is shown, so the check after OrvConfirm returns sees what
            // was published during exec.
            seen = open;
            c.act(w);
        });
        EXPECT_EQ(OrvConfirm(nullptr, QStringLiteral("Continuer ?"), &open), c.expected);
        EXPECT_NE(seen, nullptr); // published while open
        EXPECT_EQ(open, nullptr); // and forgotten after
    }
}

TEST_F(MessageDialogs, WarningAndErrorDifferOnlyInCaption)
{
    CDlgWarningOrError warning(nullptr, QStringLiteral("Disque plein"), false);
    CDlgWarningOrError error(nullptr, QStringLiteral("Disque plein"), true);
    EXPECT_EQ(warning.windowTitle(), Caption(WK_MSG_WARNING));
    EXPECT_EQ(error.windowTitle(), Caption(WK_MSG_ERROR));
    EXPECT_EQ(warning.findChild<QLabel *>("message")->text(), error.findChild<QLabel *>("message")->text());
}

TEST_F(MessageDialogs, NoListDialogNamesItsVerbButtonInTheText)
{
    // Handlers are taken in the order queued: the first dialog is answered with its OK button, the
    // second captures its text and button label and is then dismissed with Escape.
    driver.Expect([](QWidget *w) { w->findChild<QPushButton *>("okButton")->click(); });
    QString verb = French(WK_MSG_DEFINE_SCHEDULE);
    QString text;
    QString button;
    driver.Expect([&](QWidget *w) {
        text = w->findChild<QLabel *>("message")->text();
        button = w->findChild<QPushButton *>("okButton")->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    COrvNoListDlg first(WK_MSG_NO_SCHEDULES_DEFINED, WK_MSG_DEFINE_SCHEDULE);
    EXPECT_EQ(first.exec(), ORV_IDOK);
    COrvNoListDlg second(WK_MSG_NO_SCHEDULES_DEFINED, WK_MSG_DEFINE_SCHEDULE);
    // Escape on this dialog gives ORV_IDCANCEL, not ORV_IDOK.
    EXPECT_EQ(second.exec(), ORV_IDCANCEL);
    EXPECT_EQ(button, verb);
    // The verb must be substituted as the "button" argument, so the message names the button the
    // user actually sees.
    EXPECT_EQ(text, French(WK_MSG_NO_SCHEDULES_DEFINED, {wk_arg_string("button", verb.toUtf8().constData())}));
    EXPECT_TRUE(text.contains(verb));
}

TEST_F(MessageDialogs, XmlUnsafeFieldIsRefusedWithTheFieldNamed)
{
    struct Case {
        const char *text;
        int field;
        bool safe;
    } cases[] = {
        {"jean;dupont", WK_MSG_USERNAME, false},
        {"serveur,1", WK_MSG_HOSTNAME, false},
        {"<b>", WK_MSG_SERVER_DISPLAY_NAME_FIELD, false},
        {"Hôte équipe 2", WK_MSG_HOSTNAME, true},
        {"", WK_MSG_ACK_STATE, true},
    };
    // Only unsafe texts queue a box; a safe text must show none, so shown stays a null QString and
    // equals QString(). The empty text counts as safe.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString shown;
        if (!c.safe)
            driver.ExpectBox(&shown);
        EXPECT_EQ(IsXmlSafeField(QString::fromUtf8(c.text), c.field), c.safe);
        std::string field = wk_gui_format(c.field, {}, 1, WK_LANG_FR_FR);
        EXPECT_EQ(shown, c.safe ? QString()
                                : French(WK_MSG_INVALID_CHARACTERS, {wk_arg_string("fieldName", field.c_str())}));
    }
    // All three boxes queued for the unsafe cases must have been shown.
    EXPECT_TRUE(driver.AllHandled());
}

TEST(LogonHostText, SplitsAtTheLastColon)
{
    struct Case {
        const char *text;
        const char *host;
        int port;
    } cases[] = {
        {"ams.example", "ams.example", 18084},
        {"ams.example:8080", "ams.example", 8080},
        {"ams.example:", "ams.example", 0},          // refused later by the connection
        {"ams.example:80x1", "ams.example", 80},     // leading digits only
        {"fe80::1:9000", "fe80::1", 9000},           // the last colon counts
        {"h:99999999999999", "h", INT_MAX},          // out of range, never wraps
        {"", "", 18084},
    };
    // port starts at -1 so a split that never assigns it fails instead of matching by chance; text
    // without a colon, empty included, takes the 18084 default.
    for (const Case &c : cases) {
        std::string host;
        int port = -1;
        OrvSplitHostText(c.text, 18084, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}
