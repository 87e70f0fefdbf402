#include "basWindows.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef VELLAMOR_HAVE_XCB
#include <xcb/xcb.h>
#include <cstdlib>
#include <vector>
#endif

namespace {

#ifdef VELLAMOR_HAVE_XCB

// Top-level windows straight from the X server. With a window manager the client windows sit
// inside frames; the client is the one carrying WM_STATE (or, without a manager, WM_CLASS).
class X11WindowList : public WindowList {
public:
    explicit X11WindowList(xcb_connection_t *c) : m_c(c)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        m_wmState = atom("WM_STATE");
        m_windowType = atom("_NET_WM_WINDOW_TYPE");
        m_typeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    }
    ~X11WindowList() override { xcb_disconnect(m_c); }

    QList<TopLevelWindow> TopLevelWindows() override
    {
        QList<TopLevelWindow> out;
        std::vector<xcb_window_t> children = childrenOf(m_root);
        // The server lists bottom to top; the search walks from the topmost window down.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const xcb_window_t client = clientOf(*it, 3);
            if (client == XCB_WINDOW_NONE)
                continue;
            TopLevelWindow w;
            w.Handle = client;
            w.Caption = caption(client);
            w.IsDialog = isDialog(client);
            out.append(w);
        }
        return out;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto cookie = xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name);
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, cookie, nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }

    std::vector<xcb_window_t> childrenOf(xcb_window_t w)
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t *r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        if (!r)
            return out;
        const xcb_window_t *kids = xcb_query_tree_children(r);
        out.assign(kids, kids + xcb_query_tree_children_length(r));
        std::free(r);
        return out;
    }

    // Property bytes and type; empty when missing.
    QByteArray property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t *type = nullptr)
    {
        if (prop == XCB_ATOM_NONE)
            return {};
        auto cookie = xcb_get_property(m_c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
        xcb_get_property_reply_t *r = xcb_get_property_reply(m_c, cookie, nullptr);
        if (!r)
            return {};
        QByteArray data(static_cast<const char *>(xcb_get_property_value(r)),
                        xcb_get_property_value_length(r));
        if (type)
            *type = r->type;
        std::free(r);
        return data;
    }

    bool hasProperty(xcb_window_t w, xcb_atom_t prop)
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        property(w, prop, &type);
        return type != XCB_ATOM_NONE;
    }

    xcb_window_t clientOf(xcb_window_t w, int depth)
    {
        if (hasProperty(w, m_wmState) || hasProperty(w, XCB_ATOM_WM_CLASS))
            return w;
        if (depth == 0)
            return XCB_WINDOW_NONE;
        for (xcb_window_t kid : childrenOf(w)) {
            const xcb_window_t c = clientOf(kid, depth - 1);
            if (c != XCB_WINDOW_NONE)
                return c;
        }
        return XCB_WINDOW_NONE;
    }

    QString caption(xcb_window_t w)
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray name = property(w, m_netWmName, &type);
        if (type != XCB_ATOM_NONE)
            return QString::fromUtf8(name);
        name = property(w, XCB_ATOM_WM_NAME, &type);
        return type == m_utf8 ? QString::fromUtf8(name) : QString::fromLatin1(name);
    }

    bool isDialog(xcb_window_t w)
    {
        const QByteArray transient = property(w, XCB_ATOM_WM_TRANSIENT_FOR);
        if (transient.size() >= 4 && *reinterpret_cast<const quint32 *>(transient.constData()) != 0)
            return true;
        const QByteArray types = property(w, m_windowType);
        for (qsizetype i = 0; i + 4 <= types.size(); i += 4)
            if (*reinterpret_cast<const quint32 *>(types.constData() + i) == m_typeDialog)
                return true;
        return false;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = 0, m_utf8 = 0, m_wmState = 0, m_windowType = 0, m_typeDialog = 0;
};

#endif

} // namespace

namespace basWindows {

std::shared_ptr<WindowList> CreateDesktopWindowList(const QString &display)
{
#ifdef VELLAMOR_HAVE_XCB
    QByteArray name = display.toLocal8Bit();
    if (name.isEmpty()) {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.startsWith("offscreen") || platform.startsWith("minimal") || platform.startsWith("wayland"))
            return nullptr;
        name = qgetenv("DISPLAY");
        if (name.isEmpty())
            return nullptr;
    }
    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    return std::make_shared<X11WindowList>(c);
#else
    Q_UNUSED(display);
    return nullptr;
#endif
}

bool CaptionFits(const QString &caption, const QString &pattern)
{
    // Iterative glob with backtracking to the last "*": linear enough for window captions.
    qsizetype c = 0, p = 0, starP = -1, starC = 0;
    while (c < caption.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starC = c;
        } else if (p < pattern.size() && pattern[p] == caption[c]) {
            ++p;
            ++c;
        } else if (starP >= 0) {
            p = starP + 1;
            c = ++starC;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool FindWindows(WindowList &list, quint32 start, const QString &pattern, QList<quint32> &handles,
                 QStringList &captions)
{
    Q_UNUSED(start);
    bool found = false;
    for (const TopLevelWindow &w : list.TopLevelWindows()) {
        if (CaptionFits(w.Caption, pattern)) {
            handles.append(w.Handle);
            captions.append(w.Caption);
            found = true;
        }
    }
    return found;
}

bool jaLCDsWindowsReady(WindowList &list)
{
    const QList<TopLevelWindow> windows = list.TopLevelWindows();
    int mark = 0;
    for (const TopLevelWindow &w : windows) {
        if (!CaptionFits(w.Caption, QStringLiteral("jaLCDs*")))
            continue;
        if (!w.IsDialog && CaptionFits(w.Caption, QStringLiteral("jaLCDs *")) && mark == 0) {
            mark = 1;
        } else if (w.IsDialog && w.Caption == QLatin1String("jaLCDs")) {
            mark = -1; // jaLCDs is showing a message and not ready
            break;
        }
    }
    return mark == 1;
}

} // namespace basWindows
