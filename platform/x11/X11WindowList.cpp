// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11WindowList.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef VELLAMOR_HAVE_XCB
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <vector>

// Lists the client windows of an X display over a libxcb connection of its own, separate from
// Qt's. The constructor looks up the root window and the atoms once, and TopLevelWindows then
// walks the root's children, finds the client in each and reads its caption and dialog state. Each
// request waits for its reply before the next goes out, and a window that vanishes meanwhile just
// gives empty answers. Without VELLAMOR_HAVE_XCB, Connect returns null, so no list is made.
struct X11WindowList::Atoms {
    xcb_window_t root = 0;
    xcb_atom_t netWmName = 0, utf8 = 0, wmState = 0, windowType = 0, typeDialog = 0;
};

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // The 0 is only_if_exists: a name the server does not know yet is created, so XCB_ATOM_NONE
    // comes back only when the request fails.
    auto cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t *c, xcb_window_t w)
{
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t *r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!r)
        return out;
    const xcb_window_t *kids = xcb_query_tree_children(r);
    // The ids lie inside the reply, so they are copied out before it is freed.
    out.assign(kids, kids + xcb_query_tree_children_length(r));
    std::free(r);
    return out;
}

// Property bytes and type; empty with type none when missing.
QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t *type = nullptr)
{
    if (type)
        *type = XCB_ATOM_NONE;
    if (prop == XCB_ATOM_NONE)
        return {};
    // The length counts 32-bit units: at most 4096 * 4 = 16384 bytes are read, and a longer value
    // is cut there.
    auto cookie = xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, cookie, nullptr);
    if (!r)
        return {};
    QByteArray data(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    if (type)
        *type = r->type;
    std::free(r);
    return data;
}

bool hasProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop)
{
    xcb_atom_t type = XCB_ATOM_NONE;
    property(c, w, prop, &type);
    // Tests the type, not the bytes, so a property that exists but is empty still counts.
    return type != XCB_ATOM_NONE;
}

// The caller makes sure that four bytes follow at; memcpy spares the data any alignment.
quint32 word(const QByteArray &data, qsizetype at)
{
    quint32 v = 0;
    std::memcpy(&v, data.constData() + at, sizeof v);
    return v;
}

} // namespace

std::unique_ptr<X11WindowList> X11WindowList::Connect(const QString &display)
{
    QByteArray name = display.toLocal8Bit();
    if (name.isEmpty()) {
        // Asked only when no display was given. Under Wayland, DISPLAY may still name an XWayland
        // server, so this check has to come before DISPLAY is read.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.startsWith("offscreen") || platform.startsWith("minimal") ||
            platform.startsWith("wayland"))
            return nullptr;
        name = qgetenv("DISPLAY");
        if (name.isEmpty())
            return nullptr;
    }
    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
    // xcb_connect hands back an object even when it fails, and that object must be released too.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<X11WindowList>(new X11WindowList(c));
}

X11WindowList::X11WindowList(xcb_connection_t *connection)
    : m_c(connection), m_atoms(std::make_unique<Atoms>())
{
    m_atoms->root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    m_atoms->netWmName = internAtom(m_c, "_NET_WM_NAME");
    m_atoms->utf8 = internAtom(m_c, "UTF8_STRING");
    m_atoms->wmState = internAtom(m_c, "WM_STATE");
    m_atoms->windowType = internAtom(m_c, "_NET_WM_WINDOW_TYPE");
    m_atoms->typeDialog = internAtom(m_c, "_NET_WM_WINDOW_TYPE_DIALOG");
}

X11WindowList::~X11WindowList()
{
    xcb_disconnect(m_c);
}

QList<TopLevelWindow> X11WindowList::TopLevelWindows()
{
    const Atoms &a = *m_atoms;
    auto clientOf = [&](auto &self, xcb_window_t w, int depth) -> xcb_window_t {
        if (hasProperty(m_c, w, a.wmState) || hasProperty(m_c, w, XCB_ATOM_WM_CLASS))
            return w;
        if (depth == 0)
            return XCB_WINDOW_NONE;
        for (xcb_window_t kid : childrenOf(m_c, w)) {
            const xcb_window_t client = self(self, kid, depth - 1);
            if (client != XCB_WINDOW_NONE)
                return client;
        }
        return XCB_WINDOW_NONE;
    };
    auto caption = [&](xcb_window_t w) {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray name = property(m_c, w, a.netWmName, &type);
        if (type != XCB_ATOM_NONE)
            return QString::fromUtf8(name);
        name = property(m_c, w, XCB_ATOM_WM_NAME, &type);
        return type == a.utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name);
    };
    auto isDialog = [&](xcb_window_t w) {
        const QByteArray transient = property(m_c, w, XCB_ATOM_WM_TRANSIENT_FOR);
        if (transient.size() >= 4 && word(transient, 0) != 0)
            return true;
        const QByteArray types = property(m_c, w, a.windowType);
        for (qsizetype i = 0; i + 4 <= types.size(); i += 4)
            if (word(types, i) == a.typeDialog)
                return true;
        return false;
    };

    QList<TopLevelWindow> out;
    const std::vector<xcb_window_t> children = childrenOf(m_c, a.root);
    // The server lists bottom to top; the list runs from the topmost window down.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const xcb_window_t client = clientOf(clientOf, *it, 3);
        if (client == XCB_WINDOW_NONE)
            continue;
        out.append({client, caption(client), isDialog(client)});
    }
    return out;
}

#else

struct X11WindowList::Atoms {};

std::unique_ptr<X11WindowList> X11WindowList::Connect(const QString &)
{
    return nullptr;
}

X11WindowList::X11WindowList(xcb_connection_t *connection) : m_c(connection) {}
// Defaulted here, where Atoms is complete, as unique_ptr needs for deleting it.
X11WindowList::~X11WindowList() = default;

QList<TopLevelWindow> X11WindowList::TopLevelWindows()
{
    return {};
}

#endif
