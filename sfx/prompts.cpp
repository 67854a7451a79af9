/*
 * Implements the two Prompter kinds behind makeTextPrompter and makeDesktopPrompter. TextPrompter
 * uses standard input and output, and treats end of input as acceptance wherever a default exists.
 * DesktopPrompter runs zenity or kdialog as child processes through runCapture, takes the chosen
 * value from their output, and treats a nonzero exit as cancel. makeDesktopPrompter prefers zenity
 * when both tools are on PATH and returns null when neither is, leaving the caller to fall back to
 * text.
 */
#include "prompts.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace qb::sfx {

namespace {

// Texts come from a Windows-minded dialog: CR LF line ends.
std::string unixLines(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    // Trailing newlines are dropped as well, so a message ending in CR LF shows no blank line
    // below it.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class TextPrompter final : public Prompter {
public:
    explicit TextPrompter(bool assumeYes) : m_assumeYes(assumeYes) {}

    bool intro(const std::string& caption, const std::string& message) override {
        std::cout << "== " << caption << " ==\n";
        if (!message.empty())
            std::cout << unixLines(message) << "\n";
        if (m_assumeYes)
            return true;
        std::cout << "Extract now? [Y/n] " << std::flush;
        std::string answer;
        // End of input counts as yes, so a run with standard input closed goes ahead.
        if (!std::getline(std::cin, answer))
            return true;
        return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
    }

    std::optional<std::string> askFolder(const std::string&, const std::string& proposed) override {
        if (m_assumeYes && !proposed.empty())
            return proposed;
        std::cout << "Extract to [" << proposed << "]: " << std::flush;
        std::string answer;
        // At end of input the proposal is taken; with no proposal the result is nullopt, which
        // main treats as a stop.
        if (!std::getline(std::cin, answer))
            return proposed.empty() ? std::nullopt : std::optional<std::string>(proposed);
        return answer.empty() ? proposed : answer;
    }

    std::optional<std::string> askPassword(const std::string&) override {
        std::cout << "Password: " << std::flush;
        termios saved {};
        // Echo is turned off only on a real terminal whose settings could be read. The saved
        // settings are restored before returning, even when the read failed.
        const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
        if (terminal) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::string answer;
        const bool got = static_cast<bool>(std::getline(std::cin, answer));
        if (terminal) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            // The newline the person typed was not echoed, so one is printed here to move past the
            // prompt.
            std::cout << "\n";
        }
        if (!got)
            return std::nullopt;
        return answer;
    }

    // Failures go to standard error, so only success reports reach standard output.
    void report(const std::string&, const std::string& text, bool failed) override {
        (failed ? std::cerr : std::cout) << text << std::endl;
    }

private:
    bool m_assumeYes;
};

// Runs argv without a shell; returns its exit status and what it printed.
int runCapture(const std::vector<std::string>& argv, std::string& out) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    // In the child, the write end of the pipe becomes standard output, while standard error is
    // left as it was; exit code 127 marks a program that could not be started.
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    // Reads until the child closes its output, then waits for it, retrying for as long as waitpid
    // reports an error.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Dialog tools end their answer with a newline, which is removed here; a child that did not
    // exit normally yields -1.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Each colon-separated entry is tried in turn, including the one after the last colon; an
    // empty entry yields a path such as /zenity.
    while (start <= rest.size()) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string candidate = rest.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

class DesktopPrompter final : public Prompter {
public:
    explicit DesktopPrompter(bool zenity) : m_zenity(zenity) {}

    bool intro(const std::string& caption, const std::string& message) override {
        std::string out;
        if (m_zenity)
            return runCapture({"zenity", "--question", "--title=" + caption, "--text=" + unixLines(message),
                               "--ok-label=Extract", "--cancel-label=Exit", "--no-markup"},
                              out) == 0;
        return runCapture({"kdialog", "--title", caption, "--yesno", unixLines(message)}, out) == 0;
    }

    std::optional<std::string> askFolder(const std::string& caption, const std::string& proposed) override {
        std::string out;
        int rc = m_zenity ? runCapture({"zenity", "--file-selection", "--directory", "--title=" + caption,
                                        "--filename=" + (proposed.empty() ? std::string("./") : proposed + "/")},
                                       out)
                          : runCapture({"kdialog", "--title", caption, "--getexistingdirectory",
                                        proposed.empty() ? std::string(".") : proposed},
                                       out);
        // Empty output counts as cancel even when the tool exited with 0.
        if (rc != 0 || out.empty())
            return std::nullopt;
        return out;
    }

    std::optional<std::string> askPassword(const std::string& caption) override {
        std::string out;
        int rc = m_zenity ? runCapture({"zenity", "--password", "--title=" + caption}, out)
                          : runCapture({"kdialog", "--title", caption, "--password", "Password:"}, out);
        // Unlike the folder answer, an empty password is accepted.
        if (rc != 0)
            return std::nullopt;
        return out;
    }

    void report(const std::string& caption, const std::string& text, bool failed) override {
        std::string out;
        if (m_zenity)
            runCapture({"zenity", failed ? "--error" : "--info", "--title=" + caption, "--text=" + text, "--no-markup"}, out);
        else
            runCapture({"kdialog", "--title", caption, failed ? "--error" : "--msgbox", text}, out);
    }

private:
    bool m_zenity;
};

}  // namespace

std::unique_ptr<Prompter> makeTextPrompter(bool assumeYes) { return std::make_unique<TextPrompter>(assumeYes); }

std::unique_ptr<Prompter> makeDesktopPrompter() {
    if (onPath("zenity"))
        return std::make_unique<DesktopPrompter>(true);
    if (onPath("kdialog"))
        return std::make_unique<DesktopPrompter>(false);
    return nullptr;
}

}  // namespace qb::sfx
