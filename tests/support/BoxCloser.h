#pragma once

#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What a modal message box showed before it was closed.
struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QStringList buttons;
    Qt::TextFormat format;
    QPixmap iconPixmap;
};

// Runs action, pressing the only button of every modal box it opens, as a person would; returns
// what the boxes showed.
std::vector<BoxSeen> CloseBoxesDuring(const std::function<void()>& action);

// Lets the event loop run what is queued: the window then shows what a command left behind.
void Settle();
