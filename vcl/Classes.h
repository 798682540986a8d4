#pragma once

#include <QObject>

#include <functional>

using TObject = QObject;

// An event handler: it gets the control that raised the event and returns nothing.
using TNotifyEvent = std::function<void(TObject* Sender)>;
