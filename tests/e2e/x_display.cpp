// What the end-to-end tests need from the X display besides mouse and keys:
//
//   e2e_x11 protocols
//       creates the atoms of the window-manager protocols (a display without
//       a window manager lacks them: toolkits then ignore close requests, and
//       every query of a window's state fails with BadAtom); the server must
//       run with -noreset to keep them
//   e2e_x11 window <title> <seconds> [centred] [<width>x<height>]
//       waits for a mapped top-level window of that title (centred across the
//       screen, of that size) and prints "<id> <x> <y> <width> <height>"
//   e2e_x11 gone <title> <seconds>
//       waits until no window of that title is shown
//   e2e_x11 close <id>
//       asks the window to close, as a window manager's close button does
//   e2e_x11 screenshot <out.png> [<id>]
//       saves the window, or the whole screen, as a PNG
//   e2e_x11 pixels <id> <x> <y> <width> <height>
//       prints a digest of that rectangle of the window, and "plain" after it
//       when the rectangle holds a single colour (nothing drawn on it)

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Windows come and go while the tests poll (the player's own transient windows
// among them): a window that vanished between listing and asking is simply
// skipped, instead of Xlib's default handler ending the program.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

int fail (const std::string& message)
{
    std::fprintf (stderr, "e2e_x11: %s\n", message.c_str());
    return 1;
}

// The raw bytes of WM_NAME, whatever its encoding (toolkits often store UTF-8).
std::string titleOf (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                            &remaining, &data) == Success
        && data != nullptr)
    {
        if (format == 8)
            title.assign ((const char*) data, count);
        XFree (data);
    }
    return title;
}

// What a window looked for must be besides its title. While a toolkit builds
// a window it may show, and replace, several of the same title at the
// screen's corner before the one that stays, which it centres; so a test
// asks for a centred window, and the main window's size as well.
struct WindowWanted
{
    std::string title;
    bool centred = false;
    int width = 0, height = 0; // 0: any size
};

// The first mapped top-level window as wanted, or 0.
Window mappedWindow (Display* display, const WindowWanted& wanted, XWindowAttributes& attributes)
{
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (! XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        return 0;
    const int screenWidth = DisplayWidth (display, DefaultScreen (display));
    for (unsigned i = 0; i < count && found == 0; ++i)
        if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable
            && (! wanted.centred || std::abs (2 * attributes.x + attributes.width - screenWidth) <= 1)
            && (wanted.width == 0 || (attributes.width == wanted.width && attributes.height == wanted.height))
            && titleOf (display, children[i]) == wanted.title)
            found = children[i];
    if (children != nullptr)
        XFree (children);
    return found;
}

// Waits until a window of that title is shown (or, with shown false, until
// none is), polling for at most the given time.
int waitForWindow (Display* display, const WindowWanted& wanted, double seconds, bool shown)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds ((long) (seconds * 1000));
    for (;;)
    {
        XWindowAttributes attributes;
        const Window window = mappedWindow (display, wanted, attributes);
        if (shown && window != 0)
        {
            std::printf ("%lu %d %d %d %d\n", (unsigned long) window, attributes.x, attributes.y, attributes.width,
                         attributes.height);
            return 0;
        }
        if (! shown && window == 0)
            return 0;
        if (std::chrono::steady_clock::now() > deadline)
            return fail ("the window titled \"" + wanted.title + (shown ? "\" did not appear" : "\" did not go away"));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

int closeWindow (Display* display, Window window)
{
    XEvent event;
    std::memset (&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    if (! XSendEvent (display, window, False, NoEventMask, &event))
        return fail ("cannot send the close request");
    XSync (display, False);
    return 0;
}

// PNG with stored (uncompressed) deflate blocks: no compression library needed.
class PngWriter
{
public:
    static bool write (const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
    {
        std::vector<unsigned char> raw;
        raw.reserve ((std::size_t) height * ((std::size_t) width * 3 + 1));
        for (int y = 0; y < height; ++y)
        {
            raw.push_back (0); // no filter
            raw.insert (raw.end(), rgb.begin() + (std::ptrdiff_t) y * width * 3, rgb.begin() + (std::ptrdiff_t) (y + 1) * width * 3);
        }

        std::vector<unsigned char> zlib = { 0x78, 0x01 };
        for (std::size_t pos = 0; pos < raw.size() || pos == 0;)
        {
            const std::size_t n = std::min<std::size_t> (65535, raw.size() - pos);
            const bool last = pos + n == raw.size();
            zlib.push_back (last ? 1 : 0);
            zlib.push_back ((unsigned char) (n & 0xff));
            zlib.push_back ((unsigned char) (n >> 8));
            zlib.push_back ((unsigned char) (~n & 0xff));
            zlib.push_back ((unsigned char) ((~n >> 8) & 0xff));
            zlib.insert (zlib.end(), raw.begin() + (std::ptrdiff_t) pos, raw.begin() + (std::ptrdiff_t) (pos + n));
            pos += n;
            if (last)
                break;
        }
        appendBigEndian (zlib, adler32 (raw));

        std::vector<unsigned char> header;
        appendBigEndian (header, (std::uint32_t) width);
        appendBigEndian (header, (std::uint32_t) height);
        header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB

        std::FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr)
            return false;
        static const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        std::fwrite (signature, 1, 8, f);
        writeChunk (f, "IHDR", header);
        writeChunk (f, "IDAT", zlib);
        writeChunk (f, "IEND", {});
        const bool ok = std::ferror (f) == 0;
        return std::fclose (f) == 0 && ok;
    }

private:
    static void appendBigEndian (std::vector<unsigned char>& out, std::uint32_t v)
    {
        out.insert (out.end(), { (unsigned char) (v >> 24), (unsigned char) (v >> 16), (unsigned char) (v >> 8), (unsigned char) v });
    }

    static std::uint32_t adler32 (const std::vector<unsigned char>& data)
    {
        std::uint32_t a = 1, b = 0;
        for (unsigned char c : data)
        {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        return (b << 16) | a;
    }

    static std::uint32_t crc32 (const unsigned char* data, std::size_t size, std::uint32_t crc = 0xffffffffu)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        return crc;
    }

    static void writeChunk (std::FILE* f, const char* type, const std::vector<unsigned char>& data)
    {
        std::vector<unsigned char> length;
        appendBigEndian (length, (std::uint32_t) data.size());
        std::fwrite (length.data(), 1, 4, f);
        std::fwrite (type, 1, 4, f);
        if (! data.empty())
            std::fwrite (data.data(), 1, data.size(), f);
        std::uint32_t crc = crc32 ((const unsigned char*) type, 4);
        crc = crc32 (data.data(), data.size(), crc) ^ 0xffffffffu;
        std::vector<unsigned char> trailer;
        appendBigEndian (trailer, crc);
        std::fwrite (trailer.data(), 1, 4, f);
    }
};

// FNV-1a over the pixel values of a rectangle of the window; "plain" when
// every pixel has the same value.
int pixels (Display* display, Window window, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return fail ("the rectangle is empty");
    XImage* image = XGetImage (display, window, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return fail ("cannot read the window");

    std::uint64_t digest = 14695981039346656037ull;
    const unsigned long first = XGetPixel (image, 0, 0);
    bool plain = true;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const unsigned long pixel = XGetPixel (image, column, row);
            plain = plain && pixel == first;
            for (int b = 0; b < 4; ++b)
                digest = (digest ^ ((pixel >> (8 * b)) & 0xff)) * 1099511628211ull;
        }
    XDestroyImage (image);

    std::printf ("%016llx%s\n", (unsigned long long) digest, plain ? " plain" : "");
    return 0;
}

int channelShift (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int screenshot (Display* display, const std::string& path, Window window)
{
    XWindowAttributes attributes;
    if (! XGetWindowAttributes (display, window, &attributes))
        return fail ("no such window");
    XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return fail ("cannot read the screen");

    const int shifts[3] = { channelShift (image->red_mask), channelShift (image->green_mask), channelShift (image->blue_mask) };
    const unsigned long masks[3] = { image->red_mask, image->green_mask, image->blue_mask };
    std::vector<unsigned char> rgb ((std::size_t) attributes.width * (std::size_t) attributes.height * 3);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long pixel = XGetPixel (image, x, y);
            for (int c = 0; c < 3; ++c)
            {
                const unsigned long full = masks[c] >> shifts[c];
                const unsigned long value = (pixel & masks[c]) >> shifts[c];
                rgb[((std::size_t) y * (std::size_t) attributes.width + (std::size_t) x) * 3 + (std::size_t) c]
                    = (unsigned char) (full == 0 ? 0 : value * 255 / full);
            }
        }
    XDestroyImage (image);

    return PngWriter::write (path, attributes.width, attributes.height, rgb) ? 0 : fail ("cannot write " + path);
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return fail ("cannot open the display");
    XSetErrorHandler (ignoreXError);

    int status = 2;
    if (args.size() == 1 && args[0] == "protocols")
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
            XInternAtom (display, name, False);
        XSync (display, False);
        status = 0;
    }
    else if (args.size() == 3 && args[0] == "gone")
        status = waitForWindow (display, { args[1] }, std::atof (args[2].c_str()), false);
    else if (args.size() >= 3 && args.size() <= 5 && args[0] == "window")
    {
        WindowWanted wanted { args[1] };
        bool understood = true;
        for (std::size_t i = 3; i < args.size(); ++i)
            if (args[i] == "centred")
                wanted.centred = true;
            else if (std::sscanf (args[i].c_str(), "%dx%d", &wanted.width, &wanted.height) != 2 || wanted.width <= 0
                     || wanted.height <= 0)
                understood = false;
        if (understood)
            status = waitForWindow (display, wanted, std::atof (args[2].c_str()), true);
    }
    else if (args.size() == 2 && args[0] == "close")
        status = closeWindow (display, (Window) std::strtoul (args[1].c_str(), nullptr, 0));
    else if ((args.size() == 2 || args.size() == 3) && args[0] == "screenshot")
        status = screenshot (display, args[1],
                             args.size() == 3 ? (Window) std::strtoul (args[2].c_str(), nullptr, 0) : DefaultRootWindow (display));
    else if (args.size() == 6 && args[0] == "pixels")
        status = pixels (display, (Window) std::strtoul (args[1].c_str(), nullptr, 0), std::atoi (args[2].c_str()),
                         std::atoi (args[3].c_str()), std::atoi (args[4].c_str()), std::atoi (args[5].c_str()));

    if (status == 2)
        std::fprintf (stderr, "usage: e2e_x11 protocols | window <title> <seconds> [centred] [<width>x<height>] | gone <title> <seconds>"
                              " | close <id> | screenshot <out.png> [<id>] | pixels <id> <x> <y> <width> <height>\n");

    XCloseDisplay (display);
    return status;
}
