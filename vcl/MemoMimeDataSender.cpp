#include "vcl/MemoMimeDataSender.h"

#include "vcl/MemoMimeData.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

// 1 MB pieces. In window_bench, BM_SelectionReadByAnotherProgram, back to back with Qt's 16 MB
// pieces on the same machine: ten million lines read by xclip in 0.85 to 0.96 s against 1.35 to
// 1.9 s, a million lines in 80 to 120 ms against 163 to 195 ms. Pieces of 2 MB did as well, 256 KB
// and 4 MB worse: smaller pieces cost more round trips, larger ones more moves in the server.
const std::size_t TMemoMimeDataSender::PieceInput = 1 << 20;

namespace {

// A reader that has not taken a piece in this long has gone; Qt waits as long.
constexpr int GiveUpMs = 5000;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// One text on its way to one reader's window.
struct TTransfer {
    xcb_atom_t Property = XCB_ATOM_NONE;
    xcb_atom_t Type = XCB_ATOM_NONE;
    std::unique_ptr<TTextPieces> Pieces;
    // The piece to send when the reader has taken the last, made while it takes it.
    QByteArray Ready;
    std::chrono::steady_clock::time_point LastHeard;
};

class TSender : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TSender(xcb_connection_t* connection)
        : QObject(QCoreApplication::instance()),
          FConnection(connection),
          FClipboard(InternAtom(connection, "CLIPBOARD")),
          FUtf8String(InternAtom(connection, "UTF8_STRING")),
          FTextPlain(InternAtom(connection, "text/plain")),
          FText(InternAtom(connection, "TEXT")),
          FIncr(InternAtom(connection, "INCR"))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        FSweep.setInterval(GiveUpMs / 5);
        QObject::connect(&FSweep, &QTimer::timeout, this, [this] { ForgetSilentReaders(); });
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST:
            return Request(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
        case XCB_PROPERTY_NOTIFY:
            Taken(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
            return false;
        case XCB_DESTROY_NOTIFY:
            // A reader that goes away in the middle of a transfer: its text goes at once, and no
            // change of the text area's text makes the rest of its pieces for no one.
            FTransfers.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            return false;
        default:
            return false;
        }
    }

private:
    // Takes a request for a large text of ours as text; leaves every other to Qt. So does it while
    // the application closes: Qt then hands the clipboard to a clipboard manager outside the event
    // loop, which would never send our pieces.
    bool Request(const xcb_selection_request_event_t& request)
    {
        if (QCoreApplication::closingDown())
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        QClipboard::Mode mode = QClipboard::Clipboard;
        if (request.selection == XCB_ATOM_PRIMARY && clipboard->ownsSelection())
            mode = QClipboard::Selection;
        else if (request.selection != FClipboard || !clipboard->ownsClipboard())
            return false;
        TTextEncoding encoding = TTextEncoding::Utf8;
        if (request.target == XCB_ATOM_STRING || request.target == FText)
            encoding = TTextEncoding::Latin1;
        else if (request.target != FUtf8String && request.target != FTextPlain)
            return false;
        const auto* data = dynamic_cast<const TMemoMimeData*>(clipboard->mimeData(mode));
        if (data == nullptr || data->ByteCount() < TMemoMimeDataSender::PieceInput)
            return false;

        TTransfer transfer;
        transfer.Property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        transfer.Type = request.target;
        transfer.Pieces = data->Pieces(encoding, TMemoMimeDataSender::PieceInput);
        // The size is a lower bound to the protocol; a text past 4 GB is told as 4 GB.
        const auto size = static_cast<std::uint32_t>(
            std::min<std::size_t>(transfer.Pieces->Size(), std::numeric_limits<std::uint32_t>::max()));
        const xcb_window_t reader = request.requestor;
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, reader, XCB_CW_EVENT_MASK, &events);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, reader, transfer.Property, FIncr, 32, 1,
                            &size);
        Notify(request, transfer.Property);
        xcb_flush(FConnection);

        transfer.Pieces->Next(transfer.Ready);
        transfer.LastHeard = std::chrono::steady_clock::now();
        FTransfers[reader] = std::move(transfer);
        if (!FSweep.isActive())
            FSweep.start();
        return true;
    }

    // Tells the reader where the answer is.
    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        // Every event sent is 32 bytes long.
        union {
            xcb_selection_notify_event_t notify;
            char bytes[32];
        } event{};
        event.notify.response_type = XCB_SELECTION_NOTIFY;
        event.notify.time = request.time;
        event.notify.requestor = request.requestor;
        event.notify.selection = request.selection;
        event.notify.target = request.target;
        event.notify.property = property;
        xcb_send_event(FConnection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
    }

    // The reader deleted the property: it has taken the last piece, so the next one goes, and after
    // the last an empty one, which ends the transfer.
    void Taken(const xcb_property_notify_event_t& event)
    {
        const auto found = FTransfers.find(event.window);
        if (found == FTransfers.end() || event.atom != found->second.Property ||
            event.state != XCB_PROPERTY_DELETE)
            return;
        TTransfer& transfer = found->second;
        // xcb has written the piece, or taken a copy of it, when this returns.
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, event.window, transfer.Property,
                            transfer.Type, 8, static_cast<std::uint32_t>(transfer.Ready.size()),
                            transfer.Ready.constData());
        if (transfer.Ready.isEmpty()) {
            const std::uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(FConnection, event.window, XCB_CW_EVENT_MASK, &noEvents);
            xcb_flush(FConnection);
            FTransfers.erase(found);
            return;
        }
        xcb_flush(FConnection);
        transfer.Pieces->Next(transfer.Ready);
        transfer.LastHeard = std::chrono::steady_clock::now();
    }

    // A reader that stopped taking pieces leaves its text behind.
    void ForgetSilentReaders()
    {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(FTransfers, [&](const auto& transfer) {
            return now - transfer.second.LastHeard > std::chrono::milliseconds(GiveUpMs);
        });
        if (FTransfers.empty())
            FSweep.stop();
    }

    xcb_connection_t* const FConnection;
    const xcb_atom_t FClipboard;
    const xcb_atom_t FUtf8String;
    const xcb_atom_t FTextPlain;
    const xcb_atom_t FText;
    const xcb_atom_t FIncr;
    std::map<xcb_window_t, TTransfer> FTransfers;
    QTimer FSweep;
};

} // namespace

void TMemoMimeDataSender::Start()
{
    // The application owns it: one for each application object.
    static QPointer<QObject> sender;
    if (sender)
        return;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 != nullptr && x11->connection() != nullptr)
        sender = new TSender(x11->connection());
}
