// The scope dialog and the filtered-rule warning on their own, and the
// screenshots of the rules tab and its dialogs with the demo data.
#include "rules_test_support.h"

#include "CAmsRuleScopeDlg.h"
#include "COrvFilteredRuleWarning.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

#include <functional>

namespace {

// Gathers the column-0 texts of the item's direct children in display order, so a test can compare
// one whole level of the scope tree with a single QStringList; grandchildren are left out.
QStringList Children(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

} // namespace

// Servers and cameras in the order of their names, whatever their ids; the
// note of deleted servers first; unreachable servers grey, without cameras.
TEST(RuleScopeDialog, ListsByNameWithTheNoteAndGreyUnreachableServers)
{
    // The French catalogue is set without an application object, so the French(...) expectations
    // and the dialog's own texts come from the same language.
    UseFrench();
    CAmsAlarmSuspensionRuleServerMap directory;
    // The ids do not follow the names ("zéphyr" is 1, "Bassin" is 3), so a listing by id would
    // give a different child order than the one checked below.
    AddServer(directory, 1, "zéphyr", false, {{1, "Quai"}, {2, "atelier"}});
    // The true argument makes "Écluse" unreachable, so it is expected under the unreachable-name
    // text and grey.
    AddServer(directory, 2, "Écluse", true);
    AddServer(directory, 3, "Bassin", false, {{4, "Digue"}});
    CAmsRuleScopeDlg dialog("Travaux", directory, WK_MSG_SOME_SERVERS_DELETED);
    AddServer(directory, 4, "Ajouté après", false); // the dialog keeps its own copy
    dialog.show();
    QTreeWidgetItem *root = dialog.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), French(WK_MSG_SYSTEM));
    const QString unreachable = French(WK_MSG_SERVER_UNREACHABLE_NAME, {wk_arg_string("servername", "Écluse")});
    // The expected order is not plain byte order: "Écluse" comes between "Bassin" and "zéphyr",
    // and under "zéphyr" "atelier" comes before "Quai". The note comes first and starts with a
    // space.
    EXPECT_EQ(Children(root), (QStringList{" " + French(WK_MSG_SOME_SERVERS_DELETED), "Bassin", unreachable, "zéphyr"}));
    EXPECT_EQ(Children(root->child(3)), (QStringList{"atelier", "Quai"}));
    // Child 2 is "Écluse", after the note and "Bassin"; it has no camera rows.
    EXPECT_EQ(root->child(2)->childCount(), 0);
    EXPECT_EQ(root->child(2)->foreground(0).color(), QColor(128, 128, 128));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(root->child(3)->isExpanded());
    // The title nests two formats: the scope-of-rule text with the rule name, put into the caption
    // pattern.
    EXPECT_EQ(dialog.windowTitle(),
              French(WK_MSG_CAPTION_PATTERN,
                     {wk_arg_string("caption", wk_gui_format(WK_MSG_SCOPE_OF_RULE, {wk_arg_string("rule", "Travaux")}).c_str())}));
}

// A long name is cut where a character ends, never inside one.
TEST(RuleScopeDialog, CaptionIsCutBetweenCharacters)
{
    UseFrench();
    // Zero, one or two ASCII bytes before the two-byte "é" sequences move where the byte limit
    // falls, so the cut is tried at both even and odd offsets.
    for (size_t prefix : {0u, 1u, 2u}) {
        std::string name(prefix, 'x');
        for (int i = 0; i < 400; ++i)
            name += "é";
        // Four hundred "é" are 800 bytes, well over the limit, so every pass is cut.
        const std::string caption = CStringToUtf8(CAmsRuleScopeDlg::CaptionFor(name));
        // The fixed texts are formatted with empty arguments, so their sizes can be subtracted
        // from the caption's size.
        const std::string head = wk_gui_format(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", "")});
        const std::string inner = wk_gui_format(WK_MSG_SCOPE_OF_RULE, {wk_arg_string("rule", "")});
        // The cut name may take up to 511 bytes after the head. It must take more than 505, which
        // leaves room for the cut to step back to the start of a character.
        EXPECT_LE(caption.size(), head.size() + 511) << prefix;
        EXPECT_GT(caption.size(), head.size() + 505) << prefix;
        // Valid UTF-8 all through: the round trip through QString keeps every byte.
        EXPECT_EQ(CStringToUtf8(Utf8ToCString(caption)), caption) << prefix;
        // The last two bytes form one whole "é". So the caption ends on the cut name, with no half
        // sequence and no pattern text after it.
        EXPECT_EQ(caption.rfind("é"), caption.size() - 2) << prefix;
        // The head and the scope text come first and unchanged; only the rule name is shortened.
        EXPECT_EQ(caption.compare(0, head.size() + inner.size(), head + inner), 0) << prefix;
    }
}

// Each case runs the warning with exec() and answers it from a queued call inside exec's loop.
// Enter gives kShowAllRules, so Show All Rules is the default button. Escape and the close box
// give ORV_IDCANCEL, which is different from Keep Hidden.
TEST(FilteredRuleWarning, ResultsAndTexts)
{
    UseFrench();
    ModalDriver driver;
    const struct {
        const char *how;
        // Mode 0 shows the new-rule text and mode 1 the edited-rule text, as the check below
        // expects.
        int mode;
        std::function<void(QWidget *)> answer;
        int result;
    } cases[] = {
        {"Show All Rules", 0, [](QWidget *w) { w->findChild<QPushButton *>("showAllButton")->click(); },
         COrvFilteredRuleWarning::kShowAllRules},
        {"Enter", 1, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }, COrvFilteredRuleWarning::kShowAllRules},
        {"Keep Hidden", 0, [](QWidget *w) { w->findChild<QPushButton *>("keepHiddenButton")->click(); },
         COrvFilteredRuleWarning::kKeepHidden},
        {"Escape", 1, [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, ORV_IDCANCEL},
        {"close box", 0, [](QWidget *w) { w->close(); }, ORV_IDCANCEL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        COrvFilteredRuleWarning warning(c.mode);
        EXPECT_EQ(warning.findChild<QPlainTextEdit *>("warningText")->toPlainText(),
                  French(c.mode == 0 ? WK_MSG_NEW_RULE_HIDDEN : WK_MSG_EDITED_RULE_HIDDEN));
        EXPECT_EQ(warning.windowTitle(), French(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", wk_gui_format(WK_MSG_WARNING).c_str())}));
        // The answer is queued, not called at once, so the key or click reaches the dialog once
        // exec() is running.
        driver.Expect([answer = c.answer](QWidget *w) {
            QMetaObject::invokeMethod(w, [w, answer] { answer(w); }, Qt::QueuedConnection);
        });
        EXPECT_EQ(warning.exec(), c.result);
    }
}

// Pictures for review and for the documentation, written to the build folder.
TEST_F(RulesTabTest, Screenshots)
{
    StartOnRulesTab();
    const QString dir = QStringLiteral(WK_RULES_SHOTS_DIR);
    // A fixed window size makes each run's pictures the same size.
    Window()->resize(1060, 560);
    const int paris = ServerId("Paris Siège");
    const int montreal = ServerId("Montréal Entrepôt");
    Tree()->expand(TreeModel()->ServerIndex(paris));
    Tree()->expand(TreeModel()->ServerIndex(montreal));
    Select({"Suspension heures de bureau"});
    DrainEvents();
    // grab() renders the window itself into a pixmap; a failed save fails the expectation.
    EXPECT_TRUE(Window()->grab().save(dir + "/tarnwick-rules.png"));

    // The filter in use: one camera unchecked hides a rule.
    const int auditId = IdOf("Audit annuel terminé");
    // The model is changed directly, so the list is refilled by hand.
    TreeModel()->ToggleCamera(montreal, 5);
    Tab()->RefillList();
    DrainEvents();
    EXPECT_TRUE(Window()->grab().save(dir + "/tarnwick-rules-filtered.png"));

    // Answers the filtered-rule warning that ShowStoredRule opens. Escape keeps the filter, so the
    // filtered picture stays valid.
    driver.Expect([&](QWidget *w) {
        EXPECT_TRUE(w->grab().save(dir + "/tarnwick-rules-filtered-warning.png"));
        QMetaObject::invokeMethod(w, [w] { QTest::keyClick(w, Qt::Key_Escape); }, Qt::QueuedConnection);
    });
    Tab()->ShowStoredRule(auditId, true);

    // The grab runs inside the dialog's own loop, once it is shown and laid out. OK then closes
    // it.
    driver.Expect([&](QWidget *w) {
        QMetaObject::invokeMethod(
            w,
            [w, dir] {
                EXPECT_TRUE(w->grab().save(dir + "/tarnwick-rules-scope.png"));
                w->findChild<QPushButton *>("okButton")->click();
            },
            Qt::QueuedConnection);
    });
    // The scope button needs exactly one selected rule.
    Select({"Suspension heures de bureau"});
    Button("scopeButton")->click();
    // The click returns only after the modal scope dialog has closed, so the driver's action has
    // already run.
    EXPECT_TRUE(driver.AllHandled());
}
