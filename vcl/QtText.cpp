#include "vcl/QtText.h"

#include "rtl/CodePage.h"

namespace {

bool IsLineBreak(char16_t c)
{
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

} // namespace

QString ToQString(std::string_view text)
{
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? byte : static_cast<char16_t>(CodePageToUnicode(byte));
    }
    return result;
}

std::string FromQString(const QString& text)
{
    // Sized exactly first, then filled: a list of a million lines is converted in two plain
    // passes, ASCII taking the short way.
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    const auto size = static_cast<std::size_t>(text.size());
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < size; ++i)
        breaks += IsLineBreak(chars[i]);

    std::string result(size + breaks, '\0');
    char* out = result.data();
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t c = chars[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (IsLineBreak(c)) {
            *out++ = '\r';
            *out++ = '\n';
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(chars[i + 1])) {
            *out++ = '?'; // one character outside the code page, held in two halves
            ++i;
        } else {
            *out++ = UnicodeToCodePage(c);
        }
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}
