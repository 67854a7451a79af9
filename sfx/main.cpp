// sfx.bin: the self-extractor stub. WriteArchiveAs writes a copy of this
// program, then its configuration block, then the archive. When run, it reads
// its own file, shows the intro, asks for the folder (and the password when
// one was set) and extracts every entry safely.
//
// sfx.bin [--text] [--yes] [-d FOLDER] [-p PASSWORD]
//   --text      text prompts even without a terminal (also QB_SFX_TEXT=1)
//   --yes       take the intro and the default folder without asking
//   -d FOLDER   extract there, without asking
//   -p PASSWORD use this password, without asking
// Exit status: 0 when everything was extracted, 1 when something failed,
// 2 when the program carries no archive, 3 for a wrong password, 4 when the
// person stopped.

#include "payload.h"
#include "prompts.h"

#include "engine/sfx_config.h"
#include "engine/zip_engine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qb;

std::string ownPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// Expands %t, %p, %w (and reports %d, which asks the person) in a folder
// written for Windows: backslashes become slashes.
std::string resolveFolder(std::string folder, bool& ask) {
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    const std::string home = envOr("HOME", "/tmp");
    std::string out;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] == '%' && i + 1 < folder.size()) {
            const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(folder[i + 1])));
            std::string value;
            bool known = true;
            switch (key) {
            case 't': value = envOr("TMPDIR", "/tmp"); break;
            case 'p': value = geteuid() == 0 ? std::string("/opt") : home + "/.local/opt"; break;
            case 'w': value = home + "/.local/share"; break;
            case 'd': ask = true; break;
            default: known = false; break;
            }
            if (known) {
                out += value;
                ++i;
                continue;
            }
        }
        out += folder[i];
    }
    std::string clean;
    for (char c : out)
        if (!(c == '/' && !clean.empty() && clean.back() == '/'))
            clean += c;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

}  // namespace

int main(int argc, char** argv) {
    bool text = envOr("QB_SFX_TEXT", "") == "1";
    bool yes = false;
    std::string folderArg;
    std::string passwordArg;
    bool havePassword = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--text")
            text = true;
        else if (arg == "--yes" || arg == "-y")
            yes = true;
        else if (arg == "-d" && i + 1 < argc)
            folderArg = argv[++i];
        else if (arg == "-p" && i + 1 < argc) {
            passwordArg = argv[++i];
            havePassword = true;
        } else {
            std::cerr << "usage: " << argv[0] << " [--text] [--yes] [-d FOLDER] [-p PASSWORD]\n";
            return 1;
        }
    }

    std::unique_ptr<sfx::Prompter> prompter;
    const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!text && !isatty(STDIN_FILENO) && desktop)
        prompter = sfx::makeDesktopPrompter();
    if (!prompter)
        prompter = sfx::makeTextPrompter(yes);

    const std::string self = ownPath();
    engine::SfxConfig config;
    const bool found = sfx::readPayload(self, config);
    std::string caption = config.strings.count(engine::kSfxIntroCaption) ? config.strings[engine::kSfxIntroCaption]
                                                                         : std::string("Self-extractor");
    if (!found) {
        prompter->report(caption, "This self-extractor carries no readable archive.", true);
        return 2;
    }

    if (!prompter->intro(caption, config.messages[engine::kSfxIntroMessage]))
        return 4;

    bool ask = false;
    std::string folder = resolveFolder(config.defaultFolder, ask);
    if (!folderArg.empty()) {
        folder = folderArg;
    } else if (ask || folder.empty() || !yes) {
        char cwd[PATH_MAX];
        const std::string proposed = ask || folder.empty() ? std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") : folder;
        std::optional<std::string> chosen = prompter->askFolder(caption, proposed);
        if (!chosen)
            return 4;
        folder = *chosen;
    }

    std::string password = passwordArg;
    if (!config.passwordCheck.empty()) {
        bool accepted = havePassword && engine::passwordMatches(password, config.passwordCheck);
        for (int attempt = 0; !accepted && !havePassword && attempt < 3; ++attempt) {
            std::optional<std::string> typed = prompter->askPassword(caption);
            if (!typed)
                return 4;
            password = *typed;
            accepted = engine::passwordMatches(password, config.passwordCheck);
        }
        if (!accepted) {
            prompter->report(caption, "Wrong password: nothing was extracted.", true);
            return 3;
        }
    }

    // The engine's extraction, with every rule of its safe paths.
    engine::ZipEngine zip;
    zip.ZipFilename = self;
    zip.UnzipToFolder = folder;
    zip.PreservePaths = true;
    zip.EncryptionPassword = password;
    std::int64_t extracted = 0;
    zip.ProcessCompleted = [&](engine::ProcessCompletedArgs& args) { extracted = args.lFilesProcessed; };
    int code = zip.ExtractFiles();
    std::string problem;
    if (!engine::isSuccess(code))
        problem = zip.lastResultDetail().empty() ? engine::describeResult(code) : zip.lastResultDetail();
    if (engine::isSuccess(code)) {
        prompter->report(caption, std::to_string(extracted) + " entries extracted to " + folder, false);
        return 0;
    }
    prompter->report(caption, "Extraction to " + folder + " failed: " + problem, true);
    return 1;
}
