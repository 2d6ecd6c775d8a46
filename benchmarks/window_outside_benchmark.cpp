// Return to result on the screen, timed from outside: the real kiosk program
// (keep_connection=1, barcode_first=1) and the page floor, each a process of
// its own on one X server, no window manager. A code and Return are typed
// with XTest, as a scanner types them, into the window raised for its scan;
// the time runs from the Return's key press to the first look at the screen
// (XGetImage on the root window) that shows the final frame of the text
// lines that differ from code to code (price, name, barcode), polled without
// pause. They take turns, the first of a round changing round by round. Each
// process's CPU time (all its threads) is read around each scan and over the run.
//   window-outside-benchmark --kiosk PATH [--kiosk PATH] --floor PATH [--sizes N,N,...]
//     [--rounds N] [--keep DIR] [--from scan-page|result-page] [--gap-ms N]
//     [--codes own|same] [--key-gap-ms N] [--frames DIR] [--samples FILE]
// --from scan-page (the default): every scan starts from the prompt, as a
// shopper finds the kiosk, so a scan follows the last by the ten seconds the
// kiosk takes to return there, and its kept link is always asked whether it
// lives. --from result-page: scans while the last result shows, --gap-ms
// apart (per program), as a shopper scanning several products does.
// --codes own (the default): each scans codes of its own, so that neither
// finds the pages of its item read into the server's cache by the other's
// scan just before (at a million items most are not there yet); --codes
// same: the same code in a round, the first to scan it taking turns.
// A second --kiosk takes turns with the first and the floor (all six orders),
// each kiosk compared with the floor: two builds, before and after a change,
// in one run. --frames DIR keeps each one's first prompt and result (the watched lines
// marked), --samples FILE every scan as a CSV line.
// The kiosk reads bin/ beside its program: the two settings files there are
// written for the run and put back as they were afterwards.
#include "BenchmarkSupport.h"
#include "settings/FileBytes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace bench;

namespace {

using namespace std::chrono_literals;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// SIGTERM or SIGINT ends the run where it waits or polls, so that the
// programs are ended and the settings files put back.
volatile std::sig_atomic_t stopAsked = 0;
void stopWhenAsked() {
    if (stopAsked != 0)
        throw std::runtime_error("stopped");
}

// A median, or a dash where there were no such scans.
std::string medianText(const Samples& samples) {
    if (samples.values.empty())
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", samples.median());
    return text;
}

// --- the processes --------------------------------------------------------

// CPU time so far, in ms: precise (the scheduler's run time of every
// thread) and as /proc/PID/stat's utime + stime count it, in clock ticks.
struct CpuTime {
    double runMs = 0;
    double ticksMs = 0;
};

CpuTime cpuTime(pid_t pid) {
    CpuTime time;
    const fs::path process = "/proc/" + std::to_string(pid);
    for (const auto& task : fs::directory_iterator(process / "task")) {
        std::ifstream file(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (file >> ns)
            time.runMs += static_cast<double>(ns) / 1e6;
    }
    std::ifstream stat(process / "stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold spaces; the fields after it do not.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    time.ticksMs = static_cast<double>(utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
    return time;
}

CpuTime operator-(const CpuTime& a, const CpuTime& b) {
    return {a.runMs - b.runMs, a.ticksMs - b.ticksMs};
}

// A child process with the environment of this one, its output in a file;
// ended with SIGTERM (SIGKILL after two seconds) when it goes out of scope.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const fs::path& output)
        : output_(output) {
        std::vector<char*> argv;
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (!alive())
            return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 20 && alive(); ++i)
            std::this_thread::sleep_for(100ms);
        if (alive()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    bool alive() {
        if (ended_)
            return false;
        ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
        return !ended_;
    }
    const fs::path& output() const { return output_; }

private:
    pid_t pid_ = 0;
    bool ended_ = false;
    fs::path output_;
};

// A file's bytes as they were, put back (or the file removed) at the end.
// One made here is its owner's alone: dbConnection.ini holds a password.
class KeptFile {
public:
    KeptFile(fs::path path, const std::string& bytes) : path_(std::move(path)) {
        if (std::ifstream old{path_, std::ios::binary}) {
            std::ostringstream text;
            text << old.rdbuf();
            old_ = text.str();
        }
        fs::create_directories(path_.parent_path());
        if (!old_)
            ::close(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile() {
        std::error_code ignored;
        if (old_)
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << *old_;
        else
            fs::remove(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::optional<std::string> old_;
};

// --- the screen -----------------------------------------------------------

struct Rect {
    int x, y, width, height;
};

// Looks at the screen through a connection of its own, so that a poll of
// several rectangles is one round trip.
class ScreenReader {
public:
    ScreenReader() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot open the display");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;
    ~ScreenReader() { xcb_disconnect(connection_); }

    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels of each rectangle, one request each, sent together.
    std::vector<std::string> read(const std::vector<Rect>& rects) {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const Rect& r : rects)
            cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                            static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                                            static_cast<uint16_t>(r.width),
                                            static_cast<uint16_t>(r.height), ~0u));
        std::vector<std::string> images;
        for (const xcb_get_image_cookie_t& cookie : cookies) {
            std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
                xcb_get_image_reply(connection_, cookie, nullptr), &std::free);
            if (!reply)
                throw std::runtime_error("the screen cannot be read");
            images.emplace_back(reinterpret_cast<const char*>(xcb_get_image_data(reply.get())),
                                static_cast<std::size_t>(xcb_get_image_data_length(reply.get())));
        }
        return images;
    }
    std::string whole() { return read({{0, 0, width_, height_}}).front(); }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    int width_ = 0, height_ = 0;
};

// The text lines that differ between two frames of the whole screen (32
// bits a pixel): a few rows through the middle of each run of differing
// rows, as wide as the difference in that run.
std::vector<Rect> differingLines(const std::string& a, const std::string& b, int width,
                                 int height) {
    std::vector<Rect> lines;
    int runStart = -1, left = width, right = -1, quiet = 0;
    const auto close = [&](int end) {
        const int middle = (runStart + end) / 2;
        const int rows = std::min(5, end - runStart + 1);
        lines.push_back({left, std::max(0, middle - rows / 2), right - left + 1, rows});
        runStart = -1;
        left = width;
        right = -1;
    };
    for (int y = 0; y < height; ++y) {
        int rowLeft = width, rowRight = -1;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * width + x) * 4);
            if (std::memcmp(a.data() + at, b.data() + at, 4) != 0) {
                rowLeft = std::min(rowLeft, x);
                rowRight = x;
            }
        }
        if (rowRight >= 0) {
            if (runStart < 0)
                runStart = y;
            left = std::min(left, rowLeft);
            right = std::max(right, rowRight);
            quiet = 0;
        } else if (runStart >= 0 && ++quiet > 3) {
            close(y - quiet);
            quiet = 0;
        }
    }
    if (runStart >= 0)
        close(height - 1 - quiet);
    return lines;
}

// A frame of the whole screen as a PPM picture, to see what was watched.
void writeFrame(const fs::path& path, const std::string& frame, int width, int height) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "P6\n" << width << ' ' << height << "\n255\n";
    for (std::size_t at = 0; at + 4 <= frame.size(); at += 4)
        file << frame[at + 2] << frame[at + 1] << frame[at]; // BGRX
}

// --- the keyboard and the windows -----------------------------------------

class KeyboardAndWindows {
public:
    KeyboardAndWindows() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr)
            throw std::runtime_error("cannot open the display");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
            throw std::runtime_error("the X server has no XTest");
    }
    KeyboardAndWindows(const KeyboardAndWindows&) = delete;
    KeyboardAndWindows& operator=(const KeyboardAndWindows&) = delete;
    ~KeyboardAndWindows() { XCloseDisplay(display_); }

    // The shown top-level windows of a process (its window, and any box).
    std::vector<Window> windowsOf(pid_t pid) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &left, &value) == Success &&
                value != nullptr) {
                if (items == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(value)) == pid)
                    found.push_back(children[i]);
                XFree(value);
            }
        }
        XFree(children);
        return found;
    }

    // Over the other windows, with the keyboard; the server has done both.
    void raise(Window window) {
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }

    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, 0);
        XFlush(display_);
    }

private:
    ::Display* display_;
};

// --- a program on the screen ----------------------------------------------

struct Scan {
    double ms;            // Return to the final frame on the screen
    double pollMs;        // the median time between looks at the screen
    CpuTime cpu;          // the program's, from the first key to the frame settled
    double sincePrevious; // seconds from the program's previous Return
};

struct Settings {
    int keyGapMs = 2;
    fs::path frames; // where the first frames of each program are kept; none when empty
    std::chrono::milliseconds settle{100}; // unchanged this long: the frame is final
};

class Program {
public:
    Program(std::string name, std::unique_ptr<Child> child, KeyboardAndWindows& display,
            ScreenReader& screen, const Settings& settings)
        : name_(std::move(name)), child_(std::move(child)), display_(display), screen_(screen),
          settings_(settings) {
        for (const auto giveUp = Clock::now() + 30s; window_ == 0;
             std::this_thread::sleep_for(50ms)) {
            stopWhenAsked();
            if (!child_->alive() || Clock::now() > giveUp)
                fail("shows no window");
            const std::vector<Window> windows = display_.windowsOf(child_->pid());
            if (!windows.empty())
                window_ = windows.front();
        }
    }

    const std::string& name() const { return name_; }
    pid_t pid() const { return child_->pid(); }

    void raise() {
        display_.raise(window_);
        std::this_thread::sleep_for(100ms); // its expose painted and drawn
    }

    // The whole screen once it has not changed for `quiet`.
    std::string settledScreen(std::chrono::milliseconds quiet = 300ms) {
        std::string last = screen_.whole();
        for (auto since = Clock::now(); Clock::now() - since < quiet;) {
            stopWhenAsked();
            std::this_thread::sleep_for(20ms);
            std::string now = screen_.whole();
            if (now != last) {
                last = std::move(now);
                since = Clock::now();
            }
        }
        return last;
    }

    // The prompt, then two results of different codes: the lines to watch
    // are those that differ between the two results.
    void calibrate(const std::string& first, const std::string& second) {
        raise();
        const std::string prompt = settledScreen();
        type(first);
        const std::string a = settledScreen();
        type(second);
        const std::string b = settledScreen();
        checkNoBox();
        lines_ = differingLines(a, b, screen_.width(), screen_.height());
        if (!settings_.frames.empty()) {
            std::string marked = b; // the watched lines in red
            for (const Rect& r : lines_)
                for (int y = r.y; y < r.y + r.height; y += r.height - 1)
                    for (int x = r.x; x < r.x + r.width; ++x)
                        marked.replace(static_cast<std::size_t>((y * screen_.width() + x) * 4), 4,
                                       "\0\0\xff\0", 4);
            std::string stem = name_.substr(name_.find(' ') + 1); // "the kiosk": kiosk
            std::ranges::replace(stem, ' ', '-');
            stem = (settings_.frames / stem).string();
            writeFrame(stem + "-prompt.ppm", prompt, screen_.width(), screen_.height());
            writeFrame(stem + "-result.ppm", marked, screen_.width(), screen_.height());
        }
        if (lines_.empty() || a == prompt)
            fail("shows nothing new for a scan");
        resultLines_ = cut(b);
        lastReturn_ = Clock::now();
        std::fprintf(stderr, "%s: watching", name_.c_str());
        for (const Rect& r : lines_)
            std::fprintf(stderr, " %dx%d+%d+%d", r.width, r.height, r.x, r.y);
        std::fprintf(stderr, "\n");
    }

    // Waits until the last result has left the screen, this program raised.
    // (The prompt comes back with its letters' edges not always where they
    // were at the start: it is told by the result having gone.)
    void waitForPrompt() {
        raise();
        for (const auto giveUp = Clock::now() + 15s; screen_.read(lines_) == resultLines_;
             std::this_thread::sleep_for(20ms)) {
            stopWhenAsked();
            if (Clock::now() > giveUp)
                fail("does not return to its prompt");
        }
        settledScreen(200ms);
    }

    Clock::time_point lastReturn() const { return lastReturn_; }

    // One timed scan of `code`, this program raised and ready.
    Scan scan(const std::string& code) {
        const std::vector<std::string> before = screen_.read(lines_);
        const CpuTime cpuBefore = cpuTime(pid());
        typeDigits(code);
        const auto previous = lastReturn_;
        const auto pressed = Clock::now();
        display_.key(XK_Return, true);
        display_.key(XK_Return, false);
        lastReturn_ = pressed;
        struct Look {
            Clock::time_point at;
            std::vector<std::string> lines;
        };
        std::vector<Look> looks;
        looks.reserve(4096);
        auto changed = pressed;
        std::vector<std::string> last = before;
        for (;;) {
            stopWhenAsked();
            std::vector<std::string> now = screen_.read(lines_);
            const auto at = Clock::now();
            if (now != last) {
                changed = at;
                last = now;
                looks.push_back({at, std::move(now)});
            } else if (looks.empty() || looks.back().at + 1ms < at) {
                looks.push_back({at, last}); // the poll's pace, without keeping every look
            }
            if (last != before && at - changed > settings_.settle)
                break;
            if (at - pressed > 5s)
                fail("shows nothing new after the Return of " + code);
        }
        Scan result{};
        result.cpu = cpuTime(pid()) - cpuBefore;
        checkNoBox();
        const auto shown = std::find_if(looks.begin(), looks.end(),
                                        [&](const Look& look) { return look.lines == last; });
        result.ms = msSince(pressed, shown->at);
        result.sincePrevious = std::chrono::duration<double>(pressed - previous).count();
        result.pollMs = pollPace();
        resultLines_ = last;
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(name_ + " " + what + " (its output: " + child_->output().string() +
                                 ")");
    }

    void checkNoBox() {
        if (display_.windowsOf(pid()).size() > 1)
            fail("shows a box");
    }

    std::vector<std::string> cut(const std::string& frame) const {
        std::vector<std::string> pieces;
        for (const Rect& r : lines_) {
            std::string piece;
            for (int y = r.y; y < r.y + r.height; ++y)
                piece.append(frame, static_cast<std::size_t>((y * screen_.width() + r.x) * 4),
                             static_cast<std::size_t>(r.width * 4));
            pieces.push_back(std::move(piece));
        }
        return pieces;
    }

    // The median time one look at the watched lines takes, measured now.
    double pollPace() {
        Samples pace;
        auto at = Clock::now();
        for (int i = 0; i < 50; ++i) {
            screen_.read(lines_);
            const auto next = Clock::now();
            pace.add(msSince(at, next));
            at = next;
        }
        return pace.median();
    }

    void typeDigits(const std::string& code) {
        for (const char digit : code) {
            display_.key(XK_0 + (digit - '0'), true);
            display_.key(XK_0 + (digit - '0'), false);
            std::this_thread::sleep_for(std::chrono::milliseconds(settings_.keyGapMs));
        }
    }

    void type(const std::string& code) {
        typeDigits(code);
        display_.key(XK_Return, true);
        display_.key(XK_Return, false);
    }

    std::string name_;
    std::unique_ptr<Child> child_;
    KeyboardAndWindows& display_;
    ScreenReader& screen_;
    const Settings& settings_;
    Window window_ = 0;
    std::vector<Rect> lines_;
    std::vector<std::string> resultLines_; // the watched lines as the last scan left them
    Clock::time_point lastReturn_;
};

// --- the comparison -------------------------------------------------------

struct Totals {
    Samples ms, poll, since;
    Samples first, later; // ms, by the place in its round
    Samples cpu;          // per scan, from the first key to the frame settled
    CpuTime runStart;     // the whole run: every scan and the time between
    CpuTime runEnd;
    void add(const Scan& scan, bool wentFirst) {
        ms.add(scan.ms);
        (wentFirst ? first : later).add(scan.ms);
        poll.add(scan.pollMs);
        since.add(scan.sincePrevious);
        cpu.add(scan.cpu.runMs);
    }
    double mean(const Samples& s) const {
        double sum = 0;
        for (double v : s.values)
            sum += v;
        return sum / static_cast<double>(s.values.size());
    }
};

struct Options {
    std::vector<std::string> kiosks; // a second one takes turns with the first: before and after
    std::string floor;
    std::vector<int> sizes{3000, 1000000};
    int rounds = 21;
    fs::path keep = "benchmark-catalogues";
    bool fromResultPage = false;
    int gapMs = 500;
    bool sameCodes = false;
    fs::path samples; // every scan, as CSV; none when empty
    Settings settings;
};

// The programs' turns in a round: each goes first, and after each other, in turn.
std::vector<int> turns(int programs, int round) {
    if (programs == 2)
        return {round % 2, 1 - round % 2};
    static constexpr int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                         {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    return {orders[round % 6], orders[round % 6] + 3};
}

void compare(const Options& options, int items, KeyboardAndWindows& display, ScreenReader& screen,
             const fs::path& outputs) {
    const std::string ini = catalogueIni(true, options.keep, items);
    prepareCatalogue(ini, items);
    const Till till(ini);
    std::vector<std::unique_ptr<KeptFile>> settingsFiles;
    for (const std::string& kiosk : options.kiosks) {
        const fs::path folder = fs::path(kiosk).parent_path() / "bin";
        settingsFiles.push_back(std::make_unique<KeptFile>(folder / "dbConnection.ini", ini));
        settingsFiles.push_back(std::make_unique<KeptFile>(
            folder / "config.ini", "[MAIN]\nbarcode_first=1\nkeep_connection=1\n"));
    }
    const auto written = Clock::now();
    std::vector<std::unique_ptr<Program>> programs;
    for (std::size_t i = 0; i < options.kiosks.size(); ++i)
        programs.push_back(std::make_unique<Program>(
            i == 0 ? "the kiosk" : "the other kiosk",
            std::make_unique<Child>(options.kiosks[i], std::vector<std::string>{},
                                    outputs / ("kiosk-" + std::to_string(i) + ".log")),
            display, screen, options.settings));
    programs.push_back(std::make_unique<Program>(
        "the page floor",
        std::make_unique<Child>(options.floor,
                                std::vector<std::string>{settingsFiles.front()->path().string()},
                                outputs / "page-floor.log"),
        display, screen, options.settings));
    const int count = static_cast<int>(programs.size());
    // Codes of their own, past the rounds': the first scans, which load what
    // the following ones find ready, and those that start a run of scans
    // while the result shows are not timed.
    int untimed = count * options.rounds;
    for (const auto& program : programs)
        program->calibrate(codeFor(items, untimed), codeFor(items, untimed + 1));
    untimed += 2;
    // A kiosk in a shop reads dbConnection.ini once and then only looks
    // whether it changed; one written within the settle time counts as changed.
    std::this_thread::sleep_until(written + settings::FileIdentity::defaultSettle + 100ms);

    std::optional<std::ofstream> samples;
    if (!options.samples.empty())
        samples.emplace(options.samples, std::ios::app);
    std::vector<Totals> totals(programs.size());
    for (int which = 0; which < count; ++which)
        totals[which].runStart = cpuTime(programs[which]->pid());
    // A scan while the result shows must end well before the ten seconds
    // after the first result of the run of scans, when the prompt returns.
    std::vector<Clock::time_point> runOfScans(programs.size());
    for (int round = 0; round < options.rounds; ++round) {
        stopWhenAsked();
        // While the result shows, the same order every round, so that each
        // program's scans follow each other by the same time.
        const std::vector<int> order =
            options.fromResultPage ? turns(count, 0) : turns(count, round);
        const std::chrono::milliseconds gap(options.gapMs);
        // All start a run of scans together, from the prompt, so that no
        // one's gap grows while another waits for its prompt.
        if (options.fromResultPage && std::ranges::any_of(order, [&](int which) {
                return programs[which]->lastReturn() + gap + 1s > runOfScans[which] + 10s;
            })) {
            for (const int which : order) {
                programs[which]->waitForPrompt();
                programs[which]->scan(codeFor(items, untimed++)); // untimed
                runOfScans[which] = Clock::now();
            }
        }
        for (const int which : order) {
            Program& program = *programs[which];
            if (!options.fromResultPage) {
                program.waitForPrompt();
            } else {
                std::this_thread::sleep_until(program.lastReturn() + gap - 100ms);
                program.raise();
                std::this_thread::sleep_until(program.lastReturn() + gap);
            }
            const Scan scan =
                program.scan(codeFor(items, options.sameCodes ? round : count * round + which));
            totals[which].add(scan, which == order.front());
            if (samples)
                *samples << items << ',' << (options.fromResultPage ? "result page" : "scan page")
                         << ',' << program.name() << ',' << round << ','
                         << std::ranges::find(order, which) - order.begin() + 1 << ',' << scan.ms
                         << ',' << scan.cpu.runMs << ',' << scan.sincePrevious << '\n';
        }
    }
    for (int which = 0; which < count; ++which)
        totals[which].runEnd = cpuTime(programs[which]->pid());

    const Totals& f = totals.back();
    const auto perScan = [&](const Totals& t) {
        const CpuTime all = t.runEnd - t.runStart;
        char text[64];
        std::snprintf(text, sizeof text, "%.2f / %.2f",
                      all.runMs / static_cast<double>(t.ms.values.size()),
                      all.ticksMs / static_cast<double>(t.ms.values.size()));
        return std::string(text);
    };
    for (std::size_t i = 0; i < options.kiosks.size(); ++i) {
        const Totals& k = totals[i];
        std::printf("| %d | %s, %s codes | %s | %.1f | %s | %s | **%.2f** | %s / %s | %s / %s | "
                    "%.2f | %.2f | %s | %s | %.3f |\n",
                    items, options.fromResultPage ? "result page" : "scan page",
                    options.sameCodes ? "the same" : "their own", options.kiosks[i].c_str(),
                    k.since.median(), k.ms.text().c_str(), f.ms.text().c_str(),
                    k.ms.median() / f.ms.median(), medianText(k.first).c_str(),
                    medianText(k.later).c_str(), medianText(f.first).c_str(),
                    medianText(f.later).c_str(), k.mean(k.cpu), f.mean(f.cpu), perScan(k).c_str(),
                    perScan(f).c_str(), k.poll.median());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) try {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--kiosk" && hasValue && options.kiosks.size() < 2) {
            options.kiosks.push_back(fs::absolute(argv[++i]).string());
        } else if (argument == "--floor" && hasValue) {
            options.floor = fs::absolute(argv[++i]).string();
        } else if (argument == "--sizes" && hasValue) {
            options.sizes.clear();
            std::istringstream list(argv[++i]);
            for (std::string size; std::getline(list, size, ',');)
                options.sizes.push_back(std::stoi(size));
        } else if (argument == "--rounds" && hasValue) {
            options.rounds = std::max(5, std::atoi(argv[++i]));
        } else if (argument == "--keep" && hasValue) {
            options.keep = argv[++i];
        } else if (argument == "--from" && hasValue) {
            const std::string from = argv[++i];
            if (from != "scan-page" && from != "result-page")
                throw std::runtime_error("--from is scan-page or result-page");
            options.fromResultPage = from == "result-page";
        } else if (argument == "--codes" && hasValue) {
            const std::string codes = argv[++i];
            if (codes != "own" && codes != "same")
                throw std::runtime_error("--codes is own or same");
            options.sameCodes = codes == "same";
        } else if (argument == "--samples" && hasValue) {
            options.samples = argv[++i];
        } else if (argument == "--gap-ms" && hasValue) {
            options.gapMs = std::max(300, std::atoi(argv[++i]));
        } else if (argument == "--key-gap-ms" && hasValue) {
            options.settings.keyGapMs = std::max(0, std::atoi(argv[++i]));
        } else if (argument == "--frames" && hasValue) {
            options.settings.frames = fs::absolute(argv[++i]);
            fs::create_directories(options.settings.frames);
        } else {
            std::cerr << "Usage: window-outside-benchmark --kiosk PATH [--kiosk PATH] --floor PATH "
                         "[--sizes "
                         "N,N,...] [--rounds N] [--keep DIR] [--from scan-page|result-page] "
                         "[--gap-ms N] [--codes own|same] [--key-gap-ms N] [--frames DIR] "
                         "[--samples FILE]\n";
            return argument == "--help" ? 0 : 2;
        }
    }
    if (options.kiosks.empty() || options.floor.empty())
        throw std::runtime_error("--kiosk and --floor are needed");
    fs::create_directories(options.keep);
    options.keep = fs::absolute(options.keep);
    const fs::path outputs = options.keep / "window-outside";
    fs::create_directories(outputs);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const int signal : {SIGTERM, SIGINT})
        std::signal(signal, [](int) { stopAsked = 1; });

    KeyboardAndWindows display;
    ScreenReader screen;
    std::printf("Return to result on the screen, timed from outside (XTest keys, XGetImage on "
                "the root window, %dx%d): the kiosk with keep_connection=1 and barcode_first=1 "
                "against the page floor, %d scans each in turns, median / p95 in ms, the ratio "
                "of medians, and the medians of the scans that came first in their round and "
                "of those that came later. CPU in ms a scan, all threads: the mean from the first "
                "key to the "
                "frame settled (the scheduler's run time), and the whole run over the number "
                "of scans (run time / utime + stime):\n\n"
                "| Items | from | kiosk | s since its last scan | kiosk | page floor | ratio | "
                "kiosk, first in its round / later | floor, first / later | kiosk CPU | floor "
                "CPU | kiosk, whole run | floor, whole run | one look, ms |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
                screen.width(), screen.height(), options.rounds);
    std::fflush(stdout);
    for (const int items : options.sizes)
        compare(options, items, display, screen, outputs);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "window-outside-benchmark: %s\n", error.what());
    return 1;
}
