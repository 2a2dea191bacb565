// A stand-in window manager for the tests, on the X display of DISPLAY:
//
//   standin_wm [never|answers|late]
//                      publishes itself as an EWMH window manager that
//                      supports _NET_REQUEST_FRAME_EXTENTS; it maps and
//                      configures every window as asked, and gives each
//                      window it maps the frame extents below, as a window
//                      manager does that frames it. It never answers the
//                      request (never, the default), answers it at once
//                      (answers), or answers the first request 300 ms late,
//                      busy meanwhile, and the others at once (late). Prints
//                      "ready" once it manages the screen and "mapped ID"
//                      once the server has framed and mapped the window ID.
//                      The line "reframe" on its input makes its frame's top
//                      46 pixels high (a new theme): it gives the windows it
//                      has mapped that frame and prints "reframed". Runs
//                      until killed, leaving its properties on the root
//                      window.
//   standin_wm forget  deletes those properties from the root window.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

// Left, right, top, bottom: the frame every mapped window is said to have,
// and its top after "reframe".
uint32_t frameExtents[4] = {3, 5, 21, 7};
constexpr uint32_t reframedTop = 46;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Returns once the server has carried out every request sent before.
void sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "standin_wm: cannot connect to the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = atom(c, "_NET_SUPPORTED");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t requestExtents = atom(c, "_NET_REQUEST_FRAME_EXTENTS");

    if (argc > 1 && std::strcmp(argv[1], "forget") == 0) {
        xcb_delete_property(c, root, check);
        xcb_delete_property(c, root, supported);
        sync(c);
        xcb_disconnect(c);
        return 0;
    }

    // A window manager that has just been ended may still hold the screen
    // for a moment, until the server has seen its connection close.
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (int tries = 1;; ++tries) {
        xcb_generic_error_t* error
            = xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &redirect));
        if (!error)
            break;
        std::free(error);
        if (tries == 250) {
            std::fprintf(stderr, "standin_wm: another window manager runs\n");
            return 1;
        }
        usleep(20000);
    }
    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, check, XCB_ATOM_WINDOW, 32, 1, &own);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &own);
    const xcb_atom_t list[] = {check, supported, extents, requestExtents};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 4, list);
    sync(c);
    std::printf("ready\n");
    std::fflush(stdout);

    bool late = argc > 1 && std::strcmp(argv[1], "late") == 0;
    const bool answers = late || (argc > 1 && std::strcmp(argv[1], "answers") == 0);
    std::vector<xcb_window_t> mapped;
    const auto frame = [&](xcb_window_t w) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, extents, XCB_ATOM_CARDINAL, 32, 4, frameExtents);
    };
    pollfd inputs[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    char line[64];
    std::size_t lineLength = 0;
    while (!xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & ~0x80) {
            case XCB_MAP_REQUEST: {
                const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
                frame(w);
                xcb_map_window(c, w);
                mapped.push_back(w);
                sync(c);
                std::printf("mapped %u\n", w);
                break;
            }
            case XCB_CONFIGURE_REQUEST: {
                const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(event);
                uint32_t values[7];
                int n = 0;
                const uint16_t mask = r->value_mask;
                if (mask & XCB_CONFIG_WINDOW_X)
                    values[n++] = uint32_t(int32_t(r->x));
                if (mask & XCB_CONFIG_WINDOW_Y)
                    values[n++] = uint32_t(int32_t(r->y));
                if (mask & XCB_CONFIG_WINDOW_WIDTH)
                    values[n++] = r->width;
                if (mask & XCB_CONFIG_WINDOW_HEIGHT)
                    values[n++] = r->height;
                if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
                    values[n++] = r->border_width;
                if (mask & XCB_CONFIG_WINDOW_SIBLING)
                    values[n++] = r->sibling;
                if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
                    values[n++] = r->stack_mode;
                xcb_configure_window(c, r->window, mask, values);
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->type != requestExtents || !answers)
                    break;
                if (late) {
                    usleep(300000);
                    late = false;
                }
                frame(m->window);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(c);
        std::fflush(stdout);
        const bool input = inputs[1].fd >= 0;
        if (poll(inputs, input ? 2 : 1, -1) < 0 || !input || !(inputs[1].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = read(STDIN_FILENO, line + lineLength, sizeof line - 1 - lineLength);
        if (got <= 0) {
            inputs[1].fd = -1; // no more input
            continue;
        }
        lineLength += std::size_t(got);
        line[lineLength] = '\0';
        if (!std::strchr(line, '\n') && lineLength < sizeof line - 1)
            continue;
        if (std::strncmp(line, "reframe\n", 8) == 0) {
            frameExtents[2] = reframedTop;
            for (const xcb_window_t w : mapped)
                frame(w); // an error for a window that is gone, ignored
            sync(c);
            std::printf("reframed\n");
        }
        lineLength = 0;
    }
    return 0;
}
