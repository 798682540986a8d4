#pragma once

#include "support/BoxCloser.h"

#include <QMessageBox>
#include <QString>

#include <vector>

// Checks that the boxes a command showed are exactly one, with this text and icon, the
// application title as caption and the one button "OK".
void ExpectOneBox(const std::vector<BoxSeen>& boxes, const QString& text, QMessageBox::Icon icon);

// The error box: a stop icon.
inline void ExpectErrorBox(const std::vector<BoxSeen>& boxes, const QString& text)
{
    ExpectOneBox(boxes, text, QMessageBox::Critical);
}
