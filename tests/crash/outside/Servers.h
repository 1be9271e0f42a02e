#pragma once
// Loopback servers started and ended by the delivery tests.
#include "Outside.h"
#include "tests/common/TempDir.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace crashtest {

// A child process whose first output line is its port (or any process when readPort is false).
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& argv, bool readPort = true) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (readPort && pid_ > 0) {
            std::string line;
            // Until the port's line or the server's end; the bound is only against a server that
            // hangs before it listens (a busy machine can take many seconds to start Python).
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            char c;
            while (std::chrono::steady_clock::now() < end) {
                pollfd p{fds[0], POLLIN, 0};
                if (poll(&p, 1, 200) <= 0) continue;
                if (read(fds[0], &c, 1) != 1) break;
                if (c == '\n') break;
                line += c;
            }
            port_ = line.empty() ? 0 : std::stoi(line);
        }
        out_ = fds[0];
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            for (int i = 0; i < 150 && waitpid(pid_, &st, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid_, &st, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
            }
        }
        if (out_ >= 0) close(out_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    uint16_t port() const { return static_cast<uint16_t>(port_); }
    bool ok() const { return pid_ > 0 && (port_ > 0); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int out_ = -1;
};

inline std::string ServersScript() { return QM_CRASH_SERVERS_SCRIPT; }

// A test CA and server certificates for 127.0.0.1, for another host name and for 127.0.0.1 but
// expired.
struct TestCA {
    qmtest::TempDir dir;
    std::string ca, goodCert, goodKey, wrongCert, wrongKey, expiredCert, expiredKey;
    bool ok = false;
    TestCA() {
        auto d = dir.str();
        int rc = 0;
        std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        crashtest::Shell("cd '" + d + "' && openssl req -x509 " + ec +
                             " -keyout ca.key -out ca.pem -days 2 -subj /CN=QilmoraTestCA 2>&1",
                         &rc);
        if (rc) return;
        for (auto [name, san] : {std::pair<std::string, std::string>{"good", "IP:127.0.0.1,DNS:localhost"},
                                 {"wrong", "DNS:wrong.example"},
                                 {"expired", "IP:127.0.0.1,DNS:localhost"}}) {
            dir.write(name + ".ext", "subjectAltName=" + san + "\n");
            crashtest::Shell("cd '" + d + "' && openssl req " + ec + " -keyout " + name + ".key -out " + name +
                                 ".csr -subj /CN=" + name + " 2>&1 && openssl x509 -req -in " + name +
                                 ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name + ".pem -days " +
                                 (name == "expired" ? "-1" : "2") + " -extfile " + name + ".ext 2>&1",
                             &rc);
            if (rc) return;
        }
        ca = d + "/ca.pem";
        goodCert = d + "/good.pem", goodKey = d + "/good.key";
        wrongCert = d + "/wrong.pem", wrongKey = d + "/wrong.key";
        expiredCert = d + "/expired.pem", expiredKey = d + "/expired.key";
        ok = true;
    }
};

// A free loopback port for servers that can't report their own (a small race is accepted).
inline uint16_t FreePort(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The value of a report item in a stored log ("2.6" ...).
inline std::string ReportItem(const std::string& log, const std::string& number) {
    const size_t p = log.find("\r\n  " + number + " ");
    if (p == std::string::npos) return "<missing>";
    const size_t colon = log.find(": ", p), end = log.find("\r\n", p + 2);
    return log.substr(colon + 2, end - colon - 2);
}

// The first file part of an upload the HTTP server received into folder, written to out; its file
// name and a line end.
inline std::string UploadedFile(const std::string& folder, const std::string& out) {
    return Shell(std::string("/usr/bin/python3") +
                 " -c \"import email,email.policy,sys,os; d=sys.argv[1]; "
                 "h=open(os.path.join(d,'headers.txt')).read(); "
                 "ct=[l for l in h.splitlines() if l.lower().startswith('content-type:')][0]; "
                 "m=email.message_from_bytes(ct.encode()+b'\\r\\n\\r\\n'+open(os.path.join(d,"
                 "'request.bin'),'rb').read(),policy=email.policy.HTTP); "
                 "p=[x for x in m.iter_parts() if x.get_filename()]; "
                 "print(p[0].get_filename() if p else ''); "
                 "p and open(sys.argv[2],'wb').write(p[0].get_payload(decode=True))\" '" +
                 folder + "' '" + out + "'");
}

} // namespace crashtest
