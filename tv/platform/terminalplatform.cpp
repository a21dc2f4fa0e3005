// The ncursesw terminal on standard input and output.
//
// ncursesw does the output: it knows the terminal's capabilities and encoding. The input is
// read as raw bytes and decoded by TKeyDecoder, which behaves the same on xterm, tmux, rxvt
// and the Linux console; mouse tracking (xterm's SGR reports) is switched on directly for the
// same reason, since ncurses' own mouse layer reports neither motion nor release reliably.
//
// The terminal is always given back: by stop(), by the static instance's destructor at exit,
// on a request to end (from poll, outside the signal handler), and on fatal signals, where
// the handler itself writes the prepared reset sequences before the signal takes its course
// (terminalsignals.h).

#include "keydecoder.h"
#include "terminaloutput.h"
#include "terminalsignals.h"

#include <base/codepage.h>
#include <tvision/libraryreports.h>
#include <tvision/platform.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Last: curses defines function-like macros (move, clear, ...) that would clash with members
// declared in the headers above.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace
{

using namespace tv::platform;

// Mouse tracking: report presses and releases (1000), motion while a button is held (1002),
// in the SGR encoding (1006), which has no limit on coordinates and names the released button.
// The same terminals bracket a paste (2004), so that pasted text is typed and its line ends
// do not act as Enter.
constexpr char mouseOn[] = "\033[?1000h\033[?1002h\033[?1006h\033[?2004h";
constexpr char mouseOff[] = "\033[?2004l\033[?1006l\033[?1002l\033[?1000l";
// CAN ends any escape sequence the terminal was in the middle of receiving.
constexpr char cancelSequence[] = "\030";

namespace sig = terminalSignals;

/// A terminfo string without its padding marks ("$<5>"), which only tputs understands.
std::string capability(const char *name)
{
    const char *s = tigetstr(name);
    std::string out;
    if (s == nullptr || s == reinterpret_cast<const char *>(-1))
        return out;
    for (const char *p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char *end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

class TTerminalPlatform final : public TPlatform
{
public:
    ~TTerminalPlatform() override { stop(); }

    bool start() override;
    void stop() override;
    bool started() const override { return screen != nullptr; }
    TPoint size() override;
    void flush(const TScreenFrame &frame) override;
    bool poll(TRawInput &input) override;
    void wait(int timeoutMs) override;
    void waitWith(int timeoutMs, int fd) override;
    uint64_t now() override;
    bool endRequested() override
    {
        return sig::pending(sig::terminateRequest) && !terminateDelivered;
    }

private:
    struct Glyph {
        wchar_t text[2];
        char lineDrawing; ///< the VT100 line-drawing stand-in, 0 when the text is shown
    };
    struct Style {
        attr_t attrs;
        short pair;
        bool ready;
    };

    bool usableTerminal(const char *&term);
    bool openScreen(const char *term);
    void setModes();
    void takeOver(const char *term);
    void prepareGlyphs();
    const Style &styleOf(uchar attr);
    short pairOf(short fg, short bg);
    void cell(int x, int y, ushort value);
    bool placeCursor(TPoint cursor, bool shown, bool changed);
    void applyNewSize();
    void pictureLost();
    void readInput();
    bool requestWaiting() const;
    bool sizeWithinReach();

    SCREEN *screen = nullptr;
    termios shellModes{};
    TKeyDecoder decoder;
    Glyph glyphs[256];
    Style styles[256];
    short pairs[16 * 16];
    short nextPair = 1;
    int colors = 0;
    /// False when the terminal lost its picture (taken, resized, continued): the next frame
    /// is sent whole, whatever changed in it.
    bool frameValid = false;
    /// A new size was reported and the program has not asked for it yet: the terminal's
    /// picture counts as intact until then, so that what changes while sizes keep coming is
    /// sent as a change, and only the frame at the size taken at last is sent whole.
    bool newSizeWaiting = false;
    int cursorShown = -1; ///< curses' cursor visibility now: 0 hidden, 1 normal, 2 block
    bool mouseTracking = false;
    bool alternateScreen = false;
    bool inputClosed = false;
    bool terminateDelivered = false;
    TPoint knownSize{80, 25};
};

/// Whether standard input and output are a terminal that curses can drive, said on standard
/// error when not; term is the terminal's type then.
bool TTerminalPlatform::usableTerminal(const char *&term)
{
    // The program has normally chosen the user's locale; curses needs at least its
    // character type to write the terminal's encoding. Numbers keep their "C" form.
    const char *ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        tvreport::terminalRefused(TTerminalRefusal::notATerminal);
        return false;
    }
    term = std::getenv("TERM");
    if (term == nullptr || *term == 0) {
        tvreport::terminalRefused(TTerminalRefusal::noTermVariable);
        return false;
    }
    if (tcgetattr(STDOUT_FILENO, &shellModes) != 0) {
        tvreport::terminalRefused(TTerminalRefusal::modesUnreadable);
        return false;
    }
    return sizeWithinReach();
}

/// Whether curses can hold the terminal's size: COLUMNS and LINES, which it takes before the
/// terminal's own size when they are set, and that size, each at most the largest short.
/// Beyond that it would refuse the terminal as if its type were unknown; said here, with the
/// size that is too large.
bool TTerminalPlatform::sizeWithinReach()
{
    const long largest = std::numeric_limits<short>::max();
    for (const char *name : {"COLUMNS", "LINES"}) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        char *end = nullptr;
        errno = 0;
        const long number = std::strtol(value, &end, 10);
        if (*end == '\0' && (number > largest || errno == ERANGE)) {
            tvreport::terminalRefused(TTerminalRefusal::sizeTooLarge,
                                      std::string(name) + "=" + value);
            return false;
        }
    }
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 &&
        (ws.ws_col > largest || ws.ws_row > largest)) {
        tvreport::terminalRefused(TTerminalRefusal::sizeTooLarge,
                                  std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row));
        return false;
    }
    return true;
}

/// Opens curses on the terminal, with the signal handlers in place first: curses puts its
/// own only where it finds the default action.
bool TTerminalPlatform::openScreen(const char *term)
{
    sig::install();
    screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        sig::removeJobControl();
        tvreport::terminalRefused(TTerminalRefusal::unknownType, term);
        return false;
    }
    if (capability("cup").empty()) {
        endwin();
        delscreen(screen);
        screen = nullptr;
        sig::removeJobControl();
        tvreport::terminalRefused(TTerminalRefusal::noCursorAddressing, term);
        return false;
    }
    return true;
}

/// Raw keys, no echo, and the colours and glyphs this terminal can show.
void TTerminalPlatform::setModes()
{
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    colors = 0;
    if (has_colors() && start_color() == OK && COLOR_PAIRS > 1)
        colors = COLORS;
    std::fill(std::begin(pairs), std::end(pairs), short(0));
    nextPair = 1;
    for (Style &s : styles)
        s.ready = false;
    prepareGlyphs();
}

/// Mouse tracking and a hidden cursor; the sequences that give the terminal back (also from a
/// signal handler) and take it again after a stop.
void TTerminalPlatform::takeOver(const char *term)
{
    // The Linux console and plain terminals have no mouse reports; the xterm family has.
    bool mouse = !capability("kmous").empty();
    for (const char *name : {"xterm", "screen", "tmux", "rxvt"})
        mouse = mouse || std::strncmp(term, name, std::strlen(name)) == 0;
    mouseTracking = mouse;
    alternateScreen = !capability("smcup").empty();
    if (mouse)
        sig::writeAll(mouseOn, sizeof mouseOn - 1);
    curs_set(0);
    cursorShown = 0;
    termios programModes{};
    tcgetattr(STDOUT_FILENO, &programModes);
    sig::prepare(std::string(cancelSequence) + (mouse ? mouseOff : "") + capability("sgr0") +
                     capability("cnorm") + capability("rmkx") + capability("rmcup"),
                 capability("smcup") + capability("smkx") + (mouse ? mouseOn : "") +
                     capability("civis"),
                 shellModes, programModes);
}

bool TTerminalPlatform::start()
{
    if (screen)
        return true;
    const char *term = nullptr;
    if (!usableTerminal(term) || !openScreen(term))
        return false;
    setModes();
    decoder.setCodeset(nl_langinfo(CODESET));
    takeOver(term);
    sig::clear();
    terminateDelivered = false;
    inputClosed = false;
    decoder.reset();
    sig::setTaken(true);
    newSizeWaiting = false;
    applyNewSize();
    return true;
}

void TTerminalPlatform::stop()
{
    if (!screen)
        return;
    // The requests to end stay caught: one that comes now still ends the program through
    // its own way out, and a second one cannot cut short what the first one started.
    sig::removeJobControl();
    if (sig::taken()) {
        sig::setTaken(false);
        // Written directly: the modes are the terminal's, whatever curses still buffers.
        if (mouseTracking)
            sig::writeAll(mouseOff, sizeof mouseOff - 1);
        attrset(A_NORMAL);
        if (!alternateScreen) {
            // Without a screen of its own (the Linux console) the program's last picture
            // would stay under the shell's prompt.
            bkgdset(' ');
            erase();
            wnoutrefresh(stdscr);
            doupdate();
        }
        curs_set(1);
        endwin();
    } else {
        // Already given back from a signal handler.
        endwin();
        tcsetattr(STDOUT_FILENO, TCSANOW, &shellModes);
    }
    delscreen(screen);
    screen = nullptr;
    cursorShown = -1;
}

void TTerminalPlatform::prepareGlyphs()
{
    for (int c = 0; c < 256; ++c) {
        const TTerminalGlyph shown = terminalGlyph(cp866::glyph(uchar(c)));
        Glyph &g = glyphs[c];
        g.text[0] = shown.text;
        g.text[1] = 0;
        g.lineDrawing = shown.lineDrawing;
    }
}

short TTerminalPlatform::pairOf(short fg, short bg)
{
    short &pair = pairs[fg * 16 + bg];
    // Pairs are made when first needed: a terminal may have fewer than the 256 combinations.
    if (pair == 0 && nextPair < COLOR_PAIRS && init_pair(nextPair, fg, bg) == OK)
        pair = nextPair++;
    return pair;
}

const TTerminalPlatform::Style &TTerminalPlatform::styleOf(uchar attr)
{
    Style &s = styles[attr];
    if (!s.ready) {
        TTerminalColor c = terminalColor(attr, colors);
        s.attrs =
            (c.bold ? A_BOLD : 0) | (c.underline ? A_UNDERLINE : 0) | (c.reverse ? A_REVERSE : 0);
        s.pair = c.fg >= 0 ? pairOf(c.fg, c.bg) : 0;
        s.ready = true;
    }
    return s;
}

void TTerminalPlatform::cell(int x, int y, ushort value)
{
    const Glyph &g = glyphs[value & 0xFF];
    const Style &s = styleOf(uchar(value >> 8));
    cchar_t out;
    if (g.lineDrawing) {
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t attrs = 0;
        short pair = 0;
        getcchar(NCURSES_WACS(g.lineDrawing), text, &attrs, &pair, nullptr);
        setcchar(&out, text, (attrs & A_ALTCHARSET) | s.attrs, s.pair, nullptr);
    } else {
        setcchar(&out, g.text, s.attrs, s.pair, nullptr);
    }
    // The last cell of the screen reports an error (the cursor cannot move past it) but
    // is written all the same.
    mvwadd_wch(stdscr, y, x, &out);
}

void TTerminalPlatform::flush(const TScreenFrame &frame)
{
    if (!screen || !sig::taken() || frame.cells == nullptr || frame.damage == nullptr ||
        frame.size.x <= 0 || frame.size.y <= 0)
        return;
    const int rows = std::min(frame.size.y, getmaxy(stdscr));
    const int cols = std::min(frame.size.x, getmaxx(stdscr));
    bool changed = false;
    for (int y = 0; y < rows; ++y) {
        const TRowDamage d = frameValid ? frame.damage[y] : TRowDamage{0, ushort(cols)};
        const ushort *row = frame.cells + std::size_t(y) * std::size_t(frame.size.x);
        for (int x = d.begin; x < std::min<int>(d.end, cols); ++x) {
            cell(x, y, row[x]);
            changed = true;
        }
    }
    frameValid = true;
    const bool inside = frame.cursor.x >= 0 && frame.cursor.y >= 0 && frame.cursor.x < cols &&
                        frame.cursor.y < rows;
    const int wanted = frame.cursorVisible && inside ? (frame.cursorBlock ? 2 : 1) : 0;
    if (placeCursor(frame.cursor, wanted != 0, changed)) {
        wnoutrefresh(stdscr);
        doupdate();
    }
    if (wanted && wanted != cursorShown) {
        // A terminal without a distinct block cursor shows the normal one.
        if (curs_set(wanted) == ERR && wanted == 2)
            curs_set(1);
        cursorShown = wanted;
    }
}

/// Hides the cursor, or moves it to its place; true when the screen must be refreshed.
bool TTerminalPlatform::placeCursor(TPoint cursor, bool shown, bool changed)
{
    if (!shown) {
        if (cursorShown != 0) {
            curs_set(0);
            cursorShown = 0;
        }
        return changed;
    }
    int y = 0, x = 0;
    getyx(stdscr, y, x);
    if (changed || y != cursor.y || x != cursor.x) {
        wmove(stdscr, cursor.y, cursor.x);
        changed = true;
    }
    return changed;
}

TPoint TTerminalPlatform::size()
{
    if (screen) {
        if (newSizeWaiting) {
            newSizeWaiting = false;
            applyNewSize();
        }
        return {getmaxx(stdscr), getmaxy(stdscr)};
    }
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        knownSize = {ws.ws_col, ws.ws_row};
    return knownSize;
}

void TTerminalPlatform::applyNewSize()
{
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        resize_term(ws.ws_row, ws.ws_col);
    knownSize = {getmaxx(stdscr), getmaxy(stdscr)};
    // The terminal may have moved or dropped what it showed: paint everything afresh.
    pictureLost();
}

void TTerminalPlatform::pictureLost()
{
    clearok(curscr, TRUE);
    frameValid = false;
}

void TTerminalPlatform::readInput()
{
    if (inputClosed)
        return;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return;
    char bytes[4096];
    ssize_t n = 0;
    if (fd.revents & POLLIN)
        n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
        decoder.feed(std::string_view(bytes, std::size_t(n)), now());
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // End of input or a hung-up terminal: no key can come any more, which ends the program
    // as a hang-up does (and keeps poll from reporting the dead descriptor forever).
    inputClosed = true;
    sig::post(sig::terminateRequest);
}

bool TTerminalPlatform::requestWaiting() const
{
    // Resize and continue mean nothing once the terminal was given back: start() begins
    // afresh. A flag that poll() no longer acts on must not cut a wait short either.
    return (sig::pending(sig::terminateRequest) && !terminateDelivered) ||
           (screen && (sig::pending(sig::resizeRequest) || sig::pending(sig::continueRequest)));
}

bool TTerminalPlatform::poll(TRawInput &input)
{
    // A request to end is delivered once; later ones only wake the loop, whose program asks
    // its modal view again each time it waits.
    if (!terminateDelivered && sig::take(sig::terminateRequest)) {
        terminateDelivered = true;
        stop();
        input = TRawInput{};
        input.kind = TRawInput::terminate;
        return true;
    }
    if (!screen)
        return false;
    if (sig::take(sig::continueRequest)) {
        sig::takeAgain();
        decoder.reset();
        cursorShown = 0;
        // Another program may have used the terminal meanwhile: its picture is lost now, not
        // only once the size is asked for.
        pictureLost();
        sig::post(sig::resizeRequest);
    }
    if (sig::take(sig::resizeRequest)) {
        // Taken when the program asks for the size (size()), once the sizes stop coming.
        newSizeWaiting = true;
        input = TRawInput{};
        input.kind = TRawInput::resize;
        return true;
    }
    TRawInput decoded{};
    bool found = decoder.next(decoded, now());
    if (!found) {
        readInput();
        found = decoder.next(decoded, now());
    }
    // A character that cannot be typed into the program is refused aloud, not left out
    // without a word.
    if (decoder.takeRefused() > 0)
        sig::writeAll("\a", 1);
    if (!found)
        return false;
    if (decoded.kind == TRawInput::mouse) {
        // Reports may still name the old size just after the terminal shrank.
        decoded.where.x = std::clamp(decoded.where.x, 0, std::max(knownSize.x - 1, 0));
        decoded.where.y = std::clamp(decoded.where.y, 0, std::max(knownSize.y - 1, 0));
    }
    input = decoded;
    return true;
}

void TTerminalPlatform::wait(int timeoutMs)
{
    waitWith(timeoutMs, -1);
}

void TTerminalPlatform::waitWith(int timeoutMs, int watched)
{
    if (requestWaiting())
        return;
    if (screen) {
        int decided = decoder.msUntilDecided(now());
        if (decided >= 0 && (timeoutMs < 0 || decided < timeoutMs))
            timeoutMs = decided;
    }
    pollfd fds[3];
    nfds_t count = 0;
    const int wakeFd = sig::wakeFd();
    if (wakeFd >= 0)
        fds[count++] = {wakeFd, POLLIN, 0};
    if (screen && !inputClosed)
        fds[count++] = {STDIN_FILENO, POLLIN, 0};
    if (watched >= 0)
        fds[count++] = {watched, POLLIN, 0};
    if (::poll(fds, count, timeoutMs) > 0 && wakeFd >= 0 && fds[0].revents) {
        // A signal woke the loop; its request tells which. Emptied here, the pipe wakes the
        // next wait only for the next signal.
        sig::drain();
    }
}

uint64_t TTerminalPlatform::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

} // namespace

/// The one terminal of the program: the signal handlers it installs are process-wide. Its
/// destructor gives the terminal back at exit if nothing did before.
TPlatform *createTerminalPlatform()
{
    static TTerminalPlatform terminal;
    return &terminal;
}
