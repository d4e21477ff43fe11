// qzw about --window on a virtual X display (Xvfb): the window shows the emulated screen,
// synthetic input (xdotool) reaches the box, and its pictures are read back with xwd.
#include "support/tool_run.h"

#include "tools/png_pixels.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qzwtest::ToolResult;

bool Installed(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The output of a shell command, and whether it succeeded.
bool Shell(const std::string& cmd, std::string* out = nullptr) {
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return false;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = pclose(p);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// An X server of the test's own. Xvfb takes the first free display number and reports it
// through -displayfd; it admits only clients holding the cookie of an authority file that
// is the test's alone, so no client of the test can reach another server that answers to
// the same number (one of another test run, say, which may end at any moment); and with
// -noreset it does not reset, and drop its listeners' queue, each time its last client
// leaves, as the check below makes it do. Servers started at the same moment may still
// race for a number: one that then takes no connection is replaced by another.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const fs::path& dir)
        : auth_(dir / "xauthority"), log_(dir / "xvfb.log") {}
    bool Start() {
        if (!WriteAuthority()) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (StartOne() && Shell(Env() + " xdotool getdisplaygeometry")) return true;
            Stop();
        }
        return false;
    }
    ~VirtualDisplay() { Stop(); }
    const std::string& Name() const { return name_; }
    const fs::path& Authority() const { return auth_; }
    // The settings a client's shell command starts with.
    std::string Env() const { return "DISPLAY=" + name_ + " XAUTHORITY='" + auth_.string() + "'"; }
    // What the server said, for a failure's message.
    std::string Log() const {
        std::ifstream in(log_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // One entry for any display of any host: the server reads every cookie of the file,
    // and the client's lookup matches it whatever number the server took.
    bool WriteAuthority() const {
        std::ifstream random("/dev/urandom", std::ios::binary);
        char cookie[16];
        if (!random.read(cookie, sizeof cookie)) return false;
        const std::string name = "MIT-MAGIC-COOKIE-1";
        std::string entry;
        auto counted = [&](const std::string& field) {
            entry += static_cast<char>(field.size() >> 8);
            entry += static_cast<char>(field.size() & 0xFF);
            entry += field;
        };
        entry += "\xFF\xFF"; // any address family
        counted("");         // any address
        counted("");         // any display number
        counted(name);
        counted(std::string(cookie, sizeof cookie));
        std::ofstream out(auth_, std::ios::binary | std::ios::trunc);
        out << entry;
        out.close();
        return out.good() && fs::exists(auth_);
    }
    bool StartOne() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(null, 1);
            dup2(log >= 0 ? log : null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", auth_.c_str(), "-noreset",
                   "-screen", "0", "800x600x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        return true;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    fs::path auth_;
    fs::path log_;
    pid_t pid_ = -1;
    std::string name_;
};

// A window's pixels from an xwd dump (ZPixmap, 24 or 32 bits a pixel, true colour).
bool ParseXwd(const std::string& data, qzwtest::Picture* image) {
    auto card = [&](std::size_t i) -> unsigned long {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + i * 4;
        return (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    if (data.size() < 100) return false;
    unsigned long header = card(0), format = card(2), width = card(4), height = card(5);
    unsigned long byte_order = card(7), bpp = card(11), line = card(12);
    unsigned long masks[3] = {card(14), card(15), card(16)};
    unsigned long colours = card(19);
    std::size_t start = header + colours * 12;
    if (format != 2 || (bpp != 24 && bpp != 32) || data.size() < start + line * height)
        return false;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->rgb.assign(width * height * 3, 0);
    for (unsigned long y = 0; y < height; ++y)
        for (unsigned long x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start + y * line +
                            x * (bpp / 8);
            unsigned long v = 0;
            for (unsigned long b = 0; b < bpp / 8; ++b)
                v |= static_cast<unsigned long>(p[b])
                     << (byte_order == 0 ? 8 * b : 8 * (bpp / 8 - 1 - b));
            for (int c = 0; c < 3; ++c) {
                unsigned long m = masks[c];
                int shift = 0;
                while (m != 0 && (m & 1) == 0) {
                    m >>= 1;
                    ++shift;
                }
                image->rgb[(y * width + x) * 3 + c] =
                    static_cast<std::uint8_t>((v >> shift) & 0xFF);
            }
        }
    return true;
}

// Whether the first `rows` rows of `part` (all by default) stand in `whole` at (x, y),
// pixel for pixel.
bool Shows(const qzwtest::Picture& whole, const qzwtest::Picture& part, int x, int y,
           int rows = -1) {
    if (rows < 0 || rows > part.height) rows = part.height;
    if (x < 0 || y < 0 || x + part.width > whole.width || y + rows > whole.height) return false;
    for (int py = 0; py < rows; ++py)
        for (int px = 0; px < part.width; ++px)
            if (whole.At(x + px, y + py) != part.At(px, py)) return false;
    return true;
}

class LiveWindow : public qzwtest::ToolTest {
protected:
    void TearDown() override {
        if (tool_ > 0) {
            kill(tool_, SIGKILL);
            waitpid(tool_, nullptr, 0);
        }
        qzwtest::ToolTest::TearDown();
    }

    // qzw about --window in the background, its output into a file.
    void StartTool(const VirtualDisplay& display, const std::string& text) {
        out_ = root_ / "live.out";
        tool_ = fork();
        if (tool_ == 0) {
            int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            setenv("DISPLAY", display.Name().c_str(), 1);
            setenv("XAUTHORITY", display.Authority().c_str(), 1);
            setenv("XDG_DATA_HOME", root_.c_str(), 1);
            unsetenv("QZW_WORLD");
            execl(QZW_TOOL_PATH, "qzw", "about", text.c_str(), "--window",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The exit status once the tool has ended within `seconds`, else -1.
    int WaitTool(int seconds) {
        int status = -1;
        bool ended = WaitFor(
            [&] {
                int st;
                if (waitpid(tool_, &st, WNOHANG) != tool_) return false;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                return true;
            },
            seconds);
        if (ended) tool_ = -1;
        return ended ? status : -1;
    }
    std::string Output() const {
        std::ifstream in(out_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Screenshot(const VirtualDisplay& display, const std::string& window,
                    qzwtest::Picture* image) {
        std::string dump;
        return Shell(display.Env() + " xwd -silent -id " + window, &dump) && ParseXwd(dump, image);
    }

    pid_t tool_ = -1;
    fs::path out_;
};

TEST_F(LiveWindow, WithoutADisplayItSaysSoAndExits2) {
    for (const char* display : {"-u DISPLAY", "DISPLAY=:4242"}) {
        SCOPED_TRACE(display);
        ToolResult r = Tool("about 'Demo Suite' --window", display);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    }
}

TEST_F(LiveWindow, ShowsTheBoxAndTakesKeysAndPointer) {
    for (const char* program : {"Xvfb", "xdotool", "xwd"})
        if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    VirtualDisplay display(root_);
    ASSERT_TRUE(display.Start()) << "Xvfb did not start: " << display.Log();

    // The box as the emulation draws it, and where it stands.
    fs::path png = root_ / "box.png";
    ASSERT_EQ(Tool("set-int Halvorine DanceAbout 1").status, 0);
    ToolResult reference = Tool("about 'Demo Suite v4.1' --png " + png.string());
    ASSERT_EQ(reference.status, 0) << reference.err;
    int x = 0, y = 0, w = 0, h = 0, okx = 0, oky = 0, okw = 0, okh = 0;
    std::size_t at = reference.out.find("box: ");
    ASSERT_NE(at, std::string::npos) << reference.out;
    ASSERT_EQ(std::sscanf(reference.out.c_str() + at, "box: %d,%d %dx%d, OK button %d,%d %dx%d", &x,
                          &y, &w, &h, &okx, &oky, &okw, &okh),
              8);
    qzwtest::Picture box;
    ASSERT_TRUE(qzwtest::ReadPicture(png.string(), &box));

    StartTool(display, "Demo Suite v4.1");
    std::string xdo = display.Env() + " xdotool ";
    std::string window;
    ASSERT_TRUE(WaitFor([&] { return Shell(xdo + "search --name '^qzw about$'", &window); }, 10))
        << Output();
    window = window.substr(0, window.find('\n'));

    // The pointer starts in the middle of the display, which may be over OK: away with it.
    Shell(xdo + "mousemove 0 " + std::to_string(480 + 50));

    // The window shows the emulated screen 1:1: the box where the emulation put it.
    qzwtest::Picture shot;
    EXPECT_TRUE(
        WaitFor([&] { return Screenshot(display, window, &shot) && Shows(shot, box, x, y); }, 10))
        << "the box is not at " << x << "," << y;

    // The pointer onto OK: the dancing box jumps to the top left corner. Its rows above
    // where it stood before are compared, the others may overlap what it left there.
    std::string move = xdo + "mousemove --window " + window + " " + std::to_string(okx + okw / 2) +
                       " " + std::to_string(oky + okh / 2);
    ASSERT_TRUE(Shell(move));
    EXPECT_TRUE(WaitFor(
        [&] { return Screenshot(display, window, &shot) && Shows(shot, box, 0, 0, y); }, 10))
        << "the box did not jump to 0,0";

    // Alt+J, Alt+D, Alt+M start the credits, and the clock runs in real time: the picture
    // changes by itself.
    ASSERT_TRUE(Shell(xdo + "key --window " + window + " alt+j alt+d alt+m"));
    EXPECT_TRUE(WaitFor(
        [&] { return Screenshot(display, window, &shot) && !Shows(shot, box, 0, 0, y); }, 10))
        << "the credits did not start";

    // Enter closes the box, and the command ends (xdotool may then find the window gone
    // for the key's release).
    Shell(xdo + "key --window " + window + " Return");
    EXPECT_EQ(WaitTool(10), 0) << Output();
    EXPECT_NE(Output().find("product: Demo Suite\n"), std::string::npos) << Output();
    EXPECT_NE(Output().find("closed: ABOUTQZW returned 0"), std::string::npos) << Output();
}

} // namespace
