// The shell as a login menu over SSH, as an office sets it up: the real sshd
// on 127.0.0.1 with ForceCommand starting qbk in a menu directory that the
// one who logs in may read but not write; the real ssh client in a
// pseudo-terminal. Skipped, with the reason, where sshd cannot run here.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>

#include "support/pty_terminal.h"

namespace
{

constexpr char sshd[] = "/usr/sbin/sshd";
constexpr char ssh[] = "/usr/bin/ssh";
constexpr char officeUser[] = "qbkoffice";
// The account is the machine's, not one run's: a second suite on the same
// machine (another build's) waits here until the first has deleted it again.
constexpr char officeUserLock[] = "/run/qbk-ssh-login.lock";

bool Succeeds(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// A port nobody listens on now.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

bool Listens(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

class SshLogin : public testing::Test
{
protected:
    void SetUp() override
    {
        if (access(sshd, X_OK) != 0 || access(ssh, X_OK) != 0)
            GTEST_SKIP() << "no " << sshd << " or " << ssh << " here (Debian's openssh-server and -client)";
        char pattern[] = "/tmp/qbk-ssh-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
        // The user who logs in reads the menus and the keys through it.
        chmod(top.c_str(), 0755);

        // Who logs in: as root, an account of its own that may not write the
        // menus; otherwise this user, kept out of the menus by their mode.
        if (getuid() == 0) {
            std::filesystem::create_directories("/run/sshd");
            accountLock = open(officeUserLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(accountLock, 0) << officeUserLock;
            ASSERT_EQ(flock(accountLock, LOCK_EX), 0) << officeUserLock;
            user = officeUser;
            if (getpwnam(officeUser) == nullptr) {
                if (!Succeeds(std::string("useradd -r -M -d /nonexistent -s /bin/sh ") + officeUser +
                              " >/dev/null 2>&1"))
                    GTEST_SKIP() << "cannot make the account " << officeUser;
                madeUser = true;
            }
            // A locked password would keep sshd from letting the account in by key.
            Succeeds(std::string("usermod -p '*' ") + officeUser);
        } else {
            user = getpwuid(getuid())->pw_name;
        }

        // The programs as an office would install them, where the one who logs
        // in may run them: the build directory may stand below a folder that
        // only its owner can enter. qbk starts the qbkshell beside it.
        const std::string programs = top + "/bin";
        std::filesystem::create_directories(programs);
        for (const char* program : {"qbk", "qbkshell"})
            std::filesystem::copy_file(std::string(QBK_BUILD_DIR "/") + program, programs + "/" + program);
        chmod(programs.c_str(), 0755);

        const std::string menus = top + "/menus";
        std::filesystem::create_directories(menus);
        std::ofstream(top + "/menus.toml") << "[[menu]]\nname = \"MAIN\"\ntitle = \"Office\"\n\n"
                                              "[[menu.entry]]\ndescription = \"Say hello\"\n"
                                              "run = [\" echo hello-over-ssh\", \"PAUSE\"]\n";
        ASSERT_TRUE(Succeeds("cd '" + menus + "' && env -u QBK_DRIVES '" QBK_BUILD_DIR "/qbk' --import ../menus.toml"));
        // Read-only for the one who logs in: the files and the directory.
        for (const auto& file : std::filesystem::directory_iterator(menus))
            chmod(file.path().c_str(), 0444);
        chmod(menus.c_str(), 0555);

        if (!Succeeds("ssh-keygen -q -t ed25519 -N '' -f '" + top +
                      "/host_key' && ssh-keygen -q -t ed25519 -N '' -f '" + top + "/client_key' && cp '" + top +
                      "/client_key.pub' '" + top + "/authorized_keys'"))
            GTEST_SKIP() << "ssh-keygen cannot make keys here";
        chmod((top + "/authorized_keys").c_str(), 0644);

        port = FreePort();
        std::ofstream(top + "/sshd_config")
            << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << top << "/host_key\nPidFile " << top
            << "/sshd.pid\nAuthorizedKeysFile " << top
            << "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
               "KbdInteractiveAuthentication no\nPermitRootLogin no\nAllowUsers "
            << user << "\nPrintMotd no\nPrintLastLog no\nForceCommand cd " << menus << " && exec " << programs
            << "/qbk\n";
        if (!Succeeds(std::string(sshd) + " -t -f '" + top + "/sshd_config' >'" + top + "/sshd.log' 2>&1"))
            GTEST_SKIP() << "sshd refuses to run here: " << ReadLog();

        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            const std::string log = top + "/sshd.log";
            freopen(log.c_str(), "a", stderr);
            const std::string config = top + "/sshd_config";
            execl(sshd, sshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // sshd listens once it has read its keys; a bounded look, each time it
        // has not yet begun to.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Listens(port)) {
            int status = 0;
            if (waitpid(server, &status, WNOHANG) == server) {
                server = -1;
                GTEST_SKIP() << "sshd ended at once: " << ReadLog();
            }
            if (std::chrono::steady_clock::now() > deadline)
                GTEST_SKIP() << "sshd does not listen: " << ReadLog();
            usleep(20000);
        }
    }

    void TearDown() override
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (madeUser)
            Succeeds(std::string("userdel ") + officeUser + " >/dev/null 2>&1");
        if (accountLock >= 0)
            close(accountLock);
        if (!top.empty()) {
            chmod((top + "/menus").c_str(), 0755);
            std::error_code ignored;
            std::filesystem::remove_all(top, ignored);
        }
    }

    std::string ReadLog() const
    {
        std::ifstream file(top + "/sshd.log");
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string top;
    std::string user;
    bool madeUser = false;
    int accountLock = -1;
    int port = 0;
    pid_t server = -1;
};

TEST_F(SshLogin, TheMenuRunsAnEntryRefusesEditingAndEscapeEndsTheSession)
{
    PtyTerminal terminal;
    PtyOptions options;
    options.environment = {"LANG=C.UTF-8"};
    ASSERT_TRUE(terminal.Start(ssh,
                               {"-tt", "-F", "/dev/null", "-i", top + "/client_key", "-p", std::to_string(port), "-o",
                                "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=no", "-o",
                                "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", user + "@127.0.0.1"},
                               options));
    ASSERT_TRUE(terminal.WaitForText("Say hello")) << terminal.ScreenText() << ReadLog();

    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitForText("hello-over-ssh")) << terminal.ScreenText();
    // PAUSE waits for a key; then the batch starts the menu again. The line that
    // told of the entry's start also reads "Say hello": the menu is back once the
    // pause's prompt has gone with it.
    ASSERT_TRUE(terminal.WaitForText("Press any key to continue")) << terminal.ScreenText();
    terminal.Write(" ");
    ASSERT_TRUE(terminal.WaitUntil([&] {
        const std::string screen = terminal.ScreenText();
        return screen.find("Press any key to continue") == std::string::npos &&
               screen.find("Say hello") != std::string::npos;
    })) << terminal.ScreenText();

    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("These Menus Cannot Be Changed By You")) << terminal.ScreenText();
    // Nothing of the menus changed: the one who logs in cannot write there.
    EXPECT_FALSE(std::filesystem::exists(top + "/menus/RN.BAT"));

    // Escape takes the box away, and Escape on the menu ends the session.
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.ScreenText().find("These Menus Cannot Be Changed By You") == std::string::npos;
    })) << terminal.ScreenText();
    ASSERT_TRUE(terminal.Running()) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitExit()) << terminal.ScreenText();
    EXPECT_EQ(terminal.ExitCode(), 0);
}

}   // namespace
