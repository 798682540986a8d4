#include "vcl/QtText.h"

#include "rtl/CodePage.h"

QString ToQString(std::string_view text)
{
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (char c : text)
        *out++ = QChar(static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(c))));
    return result;
}

std::string FromQString(const QString& text)
{
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            result += "\r\n";
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            result += '?';   // one character outside the code page, held in two halves
            ++i;
        } else {
            result += UnicodeToCodePage(c);
        }
    }
    return result;
}
