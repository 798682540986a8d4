#pragma once

#include "support/BoxCloser.h"
#include "support/TempFolder.h"

#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A fresh main window, shown, in a fresh current folder; afterwards no window is left open.
class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the window shows in the control of that name.
    QString Shown(const char* name) const;
    // The text area's lines as it shows them, a final empty line left out.
    QStringList MemoLines() const;
    void SetMemoText(const QString& text);
    void TypeCount(const QString& text);

    // Clicks a button as the mouse does; returns the boxes the command showed.
    std::vector<BoxSeen> Click(const char* buttonName);

    std::string PagePath() const { return folder.Path() + "/email.htm"; }

    TempFolder folder;
    std::unique_ptr<TForm1> form;
};
