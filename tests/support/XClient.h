// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bare X client for tests: opens top-level windows the way a window toolkit does (caption in
// _NET_WM_NAME or only in WM_NAME, WM_CLASS, a dialog by type or as transient), without Qt.
#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>
#include <cstdlib>

// Opens a connection to an X display and creates plain top-level windows on its first screen,
// giving them the properties by which window managers and window searches tell windows apart. A
// caller checks ok() first, since the other methods need a working connection and a root window.
// Opening or closing a window ends in sync(), so the server has handled the requests by the time
// the call returns. Windows that aren't closed go away when the destructor drops the connection.
class XClient {
public:
    explicit XClient(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        // On failure m_root stays 0, which ok() reports. xcb_connect() returns an object even
        // then, so the destructor still has one to release.
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XClient() { xcb_disconnect(m_c); }
    bool ok() const { return m_root != 0; }

    xcb_atom_t atom(const char *name)
    {
        // The 0 for only_if_exists makes the server create a missing atom. Without a reply the
        // result is 0, the null atom.
        auto r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    enum Kind { Main, TypedDialog, Transient };
    xcb_window_t open(const QString &caption, Kind kind = Main, bool map = true, bool wmNameOnly = false)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 100, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray utf8 = caption.toUtf8();
        // STRING is Latin-1 and UTF8_STRING is UTF-8, so "ü" is one byte here and two below.
        if (wmNameOnly)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                uint32_t(caption.toLatin1().size()), caption.toLatin1().constData());
        else
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                uint32_t(utf8.size()), utf8.constData());
        // WM_CLASS holds two null-terminated strings, instance then class. sizeof counts both
        // terminators: 7 + 7 = 14 bytes.
        const char cls[] = "jalcds\0jaLCDs";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(cls),
                            cls);
        if (kind == TypedDialog) {
            const xcb_atom_t t = atom("_NET_WM_WINDOW_TYPE_DIALOG");
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                                1, &t);
        } else if (kind == Transient) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                                1, &m_root);
        }
        // Mapping comes last so that whoever reacts to the new window finds its properties set.
        if (map)
            xcb_map_window(m_c, w);
        sync();
        return w;
    }
    // A window without WM_CLASS or WM_STATE, as a toolkit's helper windows are: no top-level of ours.
    xcb_window_t openBare()
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return w;
    }
    void close(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        sync();
    }
    // A round trip: the server handles one client's requests in order, so this reply means the
    // earlier ones are done.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};
