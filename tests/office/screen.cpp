/*
 * Starts a program as one login on an X desktop and plays the user until the main window shows.
 * startOnDesktop launches the process and hands it to driveOnDesktop, which polls the window list,
 * knows the main window by its title, and pictures, reads and answers the others, splashes aside.
 * Text comes through the X clipboard: keys make the window copy, then clipboardText asks the
 * selection's owner for the result. The X helpers open and close a connection of their own on
 * every call.
 */
#include "tests/office/screen.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <set>

namespace pelmora::office {

using desktop::Desktop;
using desktop::Window;

QString Session::describe() const
{
    QString d = main.valid() ? QStringLiteral("main window: ") + main.title : QStringLiteral("no main window");
    // Without a main window, this note tells an early exit from a start that ran out of time.
    if (ended)
        d += QStringLiteral(" (the program ended)");
    for (const Shown& s : messages)
        d += QStringLiteral("\nshown: [") + s.title + QStringLiteral("] ") + s.text;
    return d;
}

QString clipboardText(const QString& display, int timeoutMs)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return QString();
    }
    const auto atom = [c](const char* n) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(n)), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), prop = atom("PELMORA_OFFICE_CLIP");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The selection's owner delivers its data as a property on a window of the asker, so one is
    // needed; it is never mapped, and input-only is enough.
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_convert_selection(c, w, clipboard, utf8, prop, XCB_CURRENT_TIME);
    xcb_flush(c);
    QString text;
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    // Polling with short sleeps keeps the time limit in force when the owner never answers; a
    // blocking wait for an event would have none.
    while (!answered && clock.elapsed() < timeoutMs) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            QThread::msleep(10);
            continue;
        }
        // The top bit marks an event sent by another client, as an owner's answer is; the server's
        // own refusal comes without it, and the mask accepts both.
        if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            answered = true;
            const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            // With no owner, or one that cannot give UTF-8, the answer names no property, and the
            // text stays empty without waiting out the limit.
            if (n->property != XCB_ATOM_NONE) {
                xcb_get_property_reply_t* r =
                    xcb_get_property_reply(c, xcb_get_property(c, 1, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
                if (r)
                    text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                             xcb_get_property_value_length(r));
                free(r);
            }
        }
        free(e);
    }
    xcb_destroy_window(c, w);
    xcb_disconnect(c);
    return text;
}

// A window that has gone, one without the type property and a display that cannot be opened all
// give false, so false does not prove that the window still exists.
bool isSplash(const QString& display, uint32_t window)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    bool splash = false;
    if (c && !xcb_connection_has_error(c)) {
        const auto atom = [c](const char* n) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(n)), n), nullptr);
            const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(r);
            return a;
        };
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"), splashType = atom("_NET_WM_WINDOW_TYPE_SPLASH");
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, type, XCB_ATOM_ATOM, 0, 32), nullptr);
        if (r) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                splash = splash || atoms[i] == splashType;
            free(r);
        }
    }
    if (c)
        xcb_disconnect(c);
    return splash;
}

Session startOnDesktop(Office& office, Desktop& d, const Login& login, const QString& picturePrefix, int timeoutMs,
                       QStringList argv)
{
    if (argv.isEmpty())
        argv = {binDir() + QStringLiteral("/Pelmora")};
    RunOptions options;
    options.display = d.display();
    options.timeoutMs = timeoutMs;
    return driveOnDesktop(d, office.start(login, argv, options), login, picturePrefix, timeoutMs);
}

Session driveOnDesktop(Desktop& d, std::unique_ptr<Process> process, const Login& login, const QString& picturePrefix,
                       int timeoutMs)
{
    Session s;
    s.process = std::move(process);
    // The main window's title: "<program> (<name> - <login>)".
    const QRegularExpression mainTitle(QStringLiteral(" \\(.* - ") + QRegularExpression::escape(login.name) +
                                       QStringLiteral("\\)$"));
    std::set<uint32_t> answered;
    QElapsedTimer clock;
    clock.start();
    // The limit is looked at between passes, so a pass busy with a window can finish after it.
    // Running out of time leaves main invalid and ended false.
    while (clock.elapsed() < timeoutMs) {
        if (!s.process->running()) {
            s.ended = true;
            break;
        }
        s.process->peakKb();
        bool acted = false;
        for (const Window& w : d.windows()) {
            if (w.pid != s.process->pid() || !w.viewable || !w.framed)
                continue;
            if (mainTitle.match(w.title).hasMatch()) {
                s.main = w;
                continue;
            }
            if (answered.count(w.id))
                continue;
            // Marked before the splash check, so a window id is handled once however many passes
            // list it, whether it is answered or skipped.
            answered.insert(w.id);
            if (isSplash(d.display(), w.id))
                continue;
            // Another window: read it, keep its picture, answer it as Return does.
            Shown shown;
            shown.title = w.title;
            const Window settled = d.waitForSettled(w, 2000);
            // A window gone by itself meanwhile (a splash whose type was not read in time) asked
            // nothing.
            const Window now = d.refresh(settled);
            if (!now.valid() || !now.viewable || isSplash(d.display(), w.id))
                continue;
            shown.picture = Desktop::save(d.grab(settled),
                                          QStringLiteral("%1-%2").arg(picturePrefix).arg(s.messages.size() + 1));
            // A window that cannot be activated gets no keys, as they could land in another one;
            // it is still recorded, with title and picture but no text.
            if (d.activate(settled, 3000)) {
                // A QMessageBox copies its text with Ctrl+C; the program's message window holds it
                // in a text field behind its buttons in the tab order.
                // What an earlier window left on the clipboard is no text of this one.
                const QString stale = clipboardText(d.display(), 500);
                const auto copied = [&] {
                    const QString text = clipboardText(d.display());
                    return text == stale ? QString() : text;
                };
                d.key(QStringLiteral("ctrl+c"));
                shown.text = copied();
                for (int tab = 0; tab < 3 && shown.text.isEmpty(); ++tab) {
                    d.key(QStringLiteral("Tab ctrl+a ctrl+c"));
                    shown.text = copied();
                }
                // Return answers a message and OKs the first-use window; a window that stays (the
                // setup window, waiting for another folder) is closed as a user would.
                d.key(QStringLiteral("Return"));
                // Each round first gives the previous key 1.5 s to work: Return before Escape,
                // Escape before Alt+F4. A window that can no longer be activated ends the loop, so
                // no key goes elsewhere.
                for (const char* close : {"Escape", "alt+F4"}) {
                    if (d.waitForWindowGone(settled.id, 1500) || !d.activate(d.refresh(settled), 1000))
                        break;
                    d.key(QLatin1String(close));
                }
            }
            s.messages << shown;
            acted = true;
        }
        // Tested after the whole list, so other windows listed in the same pass as the main one
        // are still answered.
        if (s.main.valid())
            break;
        if (!acted)
            QThread::msleep(30);
    }
    return s;
}

} // namespace pelmora::office
