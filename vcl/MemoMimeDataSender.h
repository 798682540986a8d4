#pragma once

#include <cstddef>

// Under X11, sends another program the text of the primary selection or the clipboard when it is a
// text area's (TMemoMimeData) of at least PieceInput bytes, asked for as text: in UTF-8 for
// UTF8_STRING and text/plain, in Latin-1 for STRING and TEXT, as Qt would, in pieces of PieceInput
// of the text's bytes each, by the INCR protocol, one piece each time the other program has taken
// the last, from the event loop. Everything else Qt answers as ever.
//
// Qt would send it in pieces as large as one request may be, 16 MB, which the X server passes on
// to the reader slowly: it writes as much of the reply as the socket takes and moves the rest of
// its buffer to the front, again and again, so its work grows with the square of the piece. And it
// makes the whole text at once, for STRING and TEXT three times over (UTF-8, a QString of it, and
// the Latin-1 of that): with xclip -t STRING, window_bench's BM_SelectionReadByAnotherProgram read
// a million lines in 200 to 255 ms at a peak of 2.9 times the text, and reads them now in 75 to
// 110 ms at 0.03 times.
class TMemoMimeDataSender {
public:
    // The text area's bytes in each piece. 1 MB: see the comment at the definition.
    static const std::size_t PieceInput;

    // Starts listening to the X server's events, once, where the application runs on X11.
    static void Start();
};
