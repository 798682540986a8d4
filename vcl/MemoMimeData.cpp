#include "vcl/MemoMimeData.h"

#include "vcl/QtText.h"

#include <QStringList>

namespace {

const QString PlainText = QStringLiteral("text/plain");

} // namespace

TMemoMimeData::TMemoMimeData(std::function<std::string()> bytes) : FBytes(std::move(bytes)) {}

bool TMemoMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == PlainText;
}

QStringList TMemoMimeData::formats() const
{
    return {PlainText};
}

QVariant TMemoMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType != PlainText)
        return {};
    // Other programs on this desktop end lines with LF alone.
    QString text = ToQString(FBytes());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (type.id() == QMetaType::QString)
        return text;
    return text.toUtf8();
}
