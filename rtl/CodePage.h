#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The program's texts are single bytes in windows-1252, the code page browsers assume for a page
// that declares none. These convert between it and Unicode.

// The character a byte stands for.
char32_t CodePageToUnicode(unsigned char byte) noexcept;

// The byte for a character, or '?' where the code page has none.
char UnicodeToCodePage(char32_t character) noexcept;

// Text from the operating system (UTF-8) in the program's code page; a character it cannot hold,
// or a byte that is not UTF-8, becomes '?'.
std::string Utf8ToCodePage(std::string_view utf8);

// Text for other programs: UTF-8 with every CR LF as a lone LF, written from out on, which has room
// for Utf8Room(text.size()) bytes; returns the end. A CR LF split between two calls is not joined.
char* CodePageToUtf8(std::string_view text, char* out) noexcept;

// How many bytes CodePageToUtf8 writes for the text, counted without writing them.
std::size_t Utf8Size(std::string_view text) noexcept;

// Text for a program that asks for Latin-1 (X11's STRING): one byte for each, every CR LF as a lone
// LF, '?' for a character that Latin-1 does not have, written from out on, which has room for
// text.size() bytes; returns the end. A CR LF split between two calls is not joined.
char* CodePageToLatin1(std::string_view text, char* out) noexcept;

// How many bytes CodePageToLatin1 writes for the text: all of them but the CRs before an LF.
std::size_t Latin1Size(std::string_view text) noexcept;

// The most bytes CodePageToUtf8 writes for a text of this size: a character of the code page takes
// up to three.
constexpr std::size_t Utf8Room(std::size_t bytes) noexcept
{
    return 3 * bytes;
}
