// The scope dialog of the rules tab: which Izo servers and cameras one rule
// covers, as a plain tree under "System", with a note when some or all of
// the rule's servers no longer exist. It shows its own copy of the
// directory, taken when it is made, so later changes do not reach it.
#pragma once

#include "CAmsAlarmSuspensionRuleServerMap.h"

#include <QDialog>

#include <string>

class QTreeWidget;

class CAmsRuleScopeDlg : public QDialog {
    Q_OBJECT
public:
    // directory: the directory restricted to the rule; scopeText: the rule's
    // "Scope" message (941 and 942 add their note under "System").
    CAmsRuleScopeDlg(const std::string &ruleName, const CAmsAlarmSuspensionRuleServerMap &directory, int scopeText,
                     QWidget *parent = nullptr);

    // Message 749 around message 858 with the rule's name: the inner text
    // at most 511 bytes, the caption at most 1023, each cut only between two
    // UTF-8 characters.
    static QString CaptionFor(const std::string &ruleName);

    QTreeWidget *Tree() const { return m_tree; }

protected:
    // The caption and the tree are made again each time the dialog shows.
    void showEvent(QShowEvent *event) override;

private:
    void Fill();

    std::string m_ruleName;
    CAmsAlarmSuspensionRuleServerMap m_directory;
    int m_scopeText;
    QTreeWidget *m_tree;
};
