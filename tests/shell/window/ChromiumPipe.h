/*
 * Lets a test operate a web page. Start launches the browser and attaches to its page, and must
 * succeed before the page can be used; Call then sends numbered commands, on which Evaluate and
 * Click build. Replies and events alike pass through ReadAvailable into the pending_ queue, where
 * Call finds its reply by id and WaitEvent and TakeEvents find events by name. Await is the loop
 * they share. The destructor ends the browser.
 */
#pragma once
// Headless Chromium driven over its DevTools pipe (--remote-debugging-pipe: the browser reads
// commands from descriptor 3 and writes answers and events to descriptor 4; no port is opened).
// While it waits for the browser it keeps handling the window thread's events, so that a page
// served by the window in this very thread can load. Messages are JSON texts ended by a NUL.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <deque>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It is passed on so that the browser inherits the
// environment.
extern char** environ;

namespace vorix::testing {

class ChromiumPipe {
  public:
    // The installed browser, or an empty text.
    static std::string Find() {
        // The first name found on PATH wins.
        for (const char* name : {"chromium", "chromium-browser"}) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!path.isEmpty()) {
                return path.toStdString();
            }
        }
        return {};
    }

    ~ChromiumPipe() {
        if (pid_ > 0) {
            Call("Browser.close", {}, 5000);
            // waitpid returns 0 while the child still runs, so the loop ends once the browser has
            // exited and been reaped, or after 100 waits of 50 ms, about five seconds.
            for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
                usleep(50000);
            }
            // If the loop has reaped the child, this returns -1 and not 0, so the signal goes only
            // to a browser that is still running. The blocking wait then collects it and leaves no
            // zombie.
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        // Closed last, because Browser.close above still needs both pipes.
        for (const int fd : {toBrowser_, fromBrowser_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // Starts binary headless with its profile in profileDir and attaches to its page.
    bool Start(const std::string& binary, const std::string& profileDir, int width, int height) {
        int toBrowser[2];
        int fromBrowser[2];
        // O_CLOEXEC keeps the original pipe ends out of the browser; the copies made for
        // descriptors 3 and 4 do not carry the flag.
        if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toBrowser[0], 3);
        posix_spawn_file_actions_adddup2(&actions, fromBrowser[1], 4);
        const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        const std::string size =
            "--window-size=" + std::to_string(width) + "," + std::to_string(height);
        const std::string profile = "--user-data-dir=" + profileDir;
        std::vector<std::string> args = {binary,
                                         "--headless",
                                         "--remote-debugging-pipe",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         size,
                                         profile,
                                         "about:blank"};
        // Chromium refuses to run as root with its sandbox on.
        if (geteuid() == 0) {
            args.insert(args.begin() + 1, "--no-sandbox");
        }
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change until posix_spawn has
        // returned.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(devnull);
        // The browser's ends are closed here; with its write end still open in this process,
        // reading would never report end of file.
        close(toBrowser[0]);
        close(fromBrowser[1]);
        toBrowser_ = toBrowser[1];
        fromBrowser_ = fromBrowser[0];
        // posix_spawn returns its error number and may leave pid_ unspecified; -1 keeps the
        // destructor from waiting for a child that does not exist.
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        const QJsonArray targets = Call("Target.getTargets")["targetInfos"].toArray();
        for (const auto& target : targets) {
            if (target.toObject()["type"].toString() == "page") {
                // With flatten, the page's messages travel over this same pipe, marked with the
                // session id.
                session_ =
                    Call("Target.attachToTarget", {{"targetId", target.toObject()["targetId"]},
                                                   {"flatten", true}})["sessionId"]
                        .toString();
                break;
            }
        }
        return !session_.isEmpty();
    }

    // The result of method, or an object with "error" (also on time-out).
    QJsonObject Call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 20000) {
        QJsonObject message{{"id", ++nextId_}, {"method", method}, {"params", params}};
        // Target commands address the browser itself and go out without a session.
        if (!session_.isEmpty() && !method.startsWith("Target.")) {
            message["sessionId"] = session_;
        }
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        // write may accept only part of a long message, so the loop goes on after the bytes
        // already sent.
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t put = write(toBrowser_, bytes.constData() + sent,
                                      static_cast<size_t>(bytes.size() - sent));
            if (put <= 0) {
                return {{"error", "write"}};
            }
            sent += put;
        }
        // Kept as a copy, because Await runs Qt events and a further Call made from one of them
        // would raise nextId_.
        const int id = nextId_;
        QJsonObject reply;
        if (!Await(
                [&] {
                    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                        // Events have no id, which reads as 0; ids begin at 1, so an event is
                        // never taken for the reply. Other messages stay queued.
                        if ((*it)["id"].toInt() == id) {
                            reply = *it;
                            pending_.erase(it);
                            return true;
                        }
                    }
                    return false;
                },
                timeoutMs)) {
            return {{"error", "time-out: " + method}};
        }
        return reply.contains("error") ? QJsonObject{{"error", reply["error"]}}
                                       : reply["result"].toObject();
    }

    // Waits for the next event of that name; false on time-out.
    bool WaitEvent(const QString& name, int timeoutMs = 20000) {
        // An event already queued during an earlier call counts too. Take old ones out with
        // TakeEvents first if only a new one will do.
        return Await(
            [&] {
                for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                    if ((*it)["method"].toString() == name) {
                        pending_.erase(it);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    // Takes the events of that name received so far.
    std::vector<QJsonObject> TakeEvents(const QString& name) {
        // With a time-out of 0 this reads what has arrived and returns without running Qt events.
        Await([] { return false; }, 0);
        std::vector<QJsonObject> taken;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if ((*it)["method"].toString() == name) {
                taken.push_back(*it);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // The value of a JavaScript expression (returned by value).
    QJsonValue Evaluate(const QString& expression) {
        return Call("Runtime.evaluate",
                    {{"expression", expression}, {"returnByValue", true}})["result"]
            .toObject()["value"];
    }

    // Clicks the element the expression gives, at the middle of its box on the screen.
    bool Click(const QString& expression) {
        // Asks for a handle to the element, not its value, so returnByValue is left out. An
        // expression that gives null has no objectId.
        const QString object = Call("Runtime.evaluate", {{"expression", expression}})["result"]
                                   .toObject()["objectId"]
                                   .toString();
        if (object.isEmpty()) {
            return false;
        }
        // Must come before the box is read, because scrolling moves it and mouse events use
        // viewport coordinates.
        Call("DOM.scrollIntoViewIfNeeded", {{"objectId", object}});
        const QJsonArray quads =
            Call("DOM.getContentQuads", {{"objectId", object}})["quads"].toArray();
        if (quads.isEmpty()) {
            return false;
        }
        const QJsonArray quad = quads[0].toArray();
        double x = 0;
        double y = 0;
        // A quad lists four corners as x, y pairs, and a quarter of each adds up to the centre:
        // (10,20), (30,20), (30,40), (10,40) give (20,30).
        for (int i = 0; i < 8; i += 2) {
            x += quad[i].toDouble() / 4;
            y += quad[i + 1].toDouble() / 4;
        }
        for (const char* kind : {"mousePressed", "mouseReleased"}) {
            Call("Input.dispatchMouseEvent",
                 {{"type", kind}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
        }
        return true;
    }

  private:
    template <class Done>
    bool Await(Done done, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            ReadAvailable();
            // Tested before the clock, so a message that is already there is found even with a
            // time-out of 0.
            if (done()) {
                return true;
            }
            if (timer.elapsed() >= timeoutMs) {
                return false;
            }
            // Qt gets up to 5 ms, then poll waits up to 5 ms for the browser, so neither side
            // holds up the other for long and the loop does not spin.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd readable{fromBrowser_, POLLIN, 0};
            poll(&readable, 1, 5);
        }
    }

    void ReadAvailable() {
        for (;;) {
            pollfd readable{fromBrowser_, POLLIN, 0};
            // Polling without a wait before each read keeps read from blocking on an empty pipe.
            if (poll(&readable, 1, 0) <= 0) {
                return;
            }
            char chunk[65536];
            const ssize_t got = read(fromBrowser_, chunk, sizeof chunk);
            // End of file also ends up here; a waiting caller then goes on until its time-out.
            if (got <= 0) {
                return;
            }
            buffer_.append(chunk, got);
            // A chunk may hold several messages or stop within one. Each complete one is cut off
            // at its NUL, and the rest waits in buffer_ for the next read.
            for (qsizetype end = buffer_.indexOf('\0'); end >= 0; end = buffer_.indexOf('\0')) {
                pending_.push_back(QJsonDocument::fromJson(buffer_.left(end)).object());
                buffer_.remove(0, end + 1);
            }
        }
    }

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int nextId_ = 0;
    // Empty until Start has attached to a page, which is also how Start reports success.
    QString session_;
    QByteArray buffer_;
    std::deque<QJsonObject> pending_;
};

}  // namespace vorix::testing
