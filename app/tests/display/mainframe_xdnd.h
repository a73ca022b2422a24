// A drag source of files for the program tests: a small X client that drags
// file names onto a window with the XDND protocol (version 5), as a file
// manager does: it enters the window, moves to a point over it, waits for the
// window's answer, drops, hands the files over as "text/uri-list" when the
// window asks for them and waits for the window to say it is finished.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Last: the X headers define short macro names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qk::programtest {

class XdndSource {
public:
    // What became of a drag.
    struct Result {
        bool accepted = false;  // the window said it would take the drop
        bool handedOver = false;  // the window asked for the files and got them
        bool finished = false;  // the window said the drop was over
        std::string error;
    };

    // Drags `files` (absolute paths) onto the top-level window `target` and
    // drops them at the point (x, y) of its client area.
    static Result Drop(unsigned long target, int x, int y, const std::vector<std::string>& files,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
        Result r;
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            r.error = "no display";
            return r;
        }
        const Window root = DefaultRootWindow(d);
        const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, source, PropertyChangeMask);
        auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
        const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
                   status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
                   leave = atom("XdndLeave"), selection = atom("XdndSelection"), copy = atom("XdndActionCopy"),
                   uriList = atom("text/uri-list"), targets = atom("TARGETS");
        std::string uris;
        for (const std::string& f : files)
            uris += "file://" + f + "\r\n";

        // The window must take drops, in a version we speak.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long version = 0;
        if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1)
            version = static_cast<long>(*reinterpret_cast<Atom*>(data));
        if (data)
            XFree(data);
        if (version < 3) {
            r.error = "the window takes no drops (no XdndAware)";
            XDestroyWindow(d, source);
            XCloseDisplay(d);
            return r;
        }
        version = std::min(version, 5L);

        // A server time for the selection and the messages: a property change's.
        XChangeProperty(d, source, atom("QK_XDND_TIME"), XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent e;
        XWindowEvent(d, source, PropertyChangeMask, &e);
        const Time now = e.xproperty.time;
        XSetSelectionOwner(d, selection, source, now);

        auto send = [&](Atom message, long l1, long l2, long l3, long l4) {
            XEvent m{};
            m.xclient.type = ClientMessage;
            m.xclient.display = d;
            m.xclient.window = target;
            m.xclient.message_type = message;
            m.xclient.format = 32;
            m.xclient.data.l[0] = static_cast<long>(source);
            m.xclient.data.l[1] = l1;
            m.xclient.data.l[2] = l2;
            m.xclient.data.l[3] = l3;
            m.xclient.data.l[4] = l4;
            XSendEvent(d, target, False, NoEventMask, &m);
            XFlush(d);
        };
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(d, target, root, x, y, &rootX, &rootY, &child);
        send(enter, version << 24, static_cast<long>(uriList), 0, 0);
        send(position, 0, (rootX << 16) | (rootY & 0xFFFF), static_cast<long>(now), static_cast<long>(copy));

        // Answers the window's requests for the files, and waits for a message.
        const auto until = std::chrono::steady_clock::now() + limit;
        auto waitFor = [&](Atom message, XEvent& got) {
            while (std::chrono::steady_clock::now() < until) {
                while (XPending(d)) {
                    XNextEvent(d, &got);
                    if (got.type == SelectionRequest)
                        Answer(d, got.xselectionrequest, uriList, targets, uris, r);
                    else if (got.type == ClientMessage && got.xclient.message_type == message)
                        return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        if (!waitFor(status, e)) {
            r.error = "the window did not answer the drag";
        } else if (!(e.xclient.data.l[1] & 1)) {
            r.error = "the window refused the drop";
            send(leave, 0, 0, 0, 0);
        } else {
            r.accepted = true;
            send(drop, 0, static_cast<long>(now), 0, 0);
            r.finished = waitFor(finished, e);
            if (!r.finished)
                r.error = "the window did not finish the drop";
        }
        XDestroyWindow(d, source);
        XCloseDisplay(d);
        return r;
    }

private:
    // The window asks for the dragged data: the file list, or the forms we have.
    static void Answer(Display* d, const XSelectionRequestEvent& req, Atom uriList, Atom targets,
                       const std::string& uris, Result& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = req.requestor;
        reply.xselection.selection = req.selection;
        reply.xselection.target = req.target;
        reply.xselection.time = req.time;
        reply.xselection.property = None;
        const Atom property = req.property != None ? req.property : req.target;
        if (req.target == uriList) {
            XChangeProperty(d, req.requestor, property, uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
            reply.xselection.property = property;
            r.handedOver = true;
        } else if (req.target == targets) {
            const Atom forms[] = {targets, uriList};
            XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(forms), 2);
            reply.xselection.property = property;
        }
        XSendEvent(d, req.requestor, False, NoEventMask, &reply);
        XFlush(d);
    }
};

}  // namespace qk::programtest
