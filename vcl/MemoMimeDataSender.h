#pragma once

#include <cstddef>

// Under X11, sends another program the text of the primary selection or the clipboard when it is a
// text area's (TMemoMimeData) of at least PieceInput bytes, asked for as UTF8_STRING or text/plain:
// in pieces of the UTF-8 of PieceInput bytes each, by the INCR protocol, one piece each time the
// other program has taken the last, from the event loop. Everything else Qt answers as ever.
//
// Qt would send it in pieces as large as one request may be, 16 MB, which the X server passes on
// to the reader slowly: it writes as much of the reply as the socket takes and moves the rest of
// its buffer to the front, again and again, so its work grows with the square of the piece.
class TMemoMimeDataSender {
public:
    // The text area's bytes in each piece. 1 MB: see the comment at the definition.
    static const std::size_t PieceInput;

    // Starts listening to the X server's events, once, where the application runs on X11.
    static void Start();
};
