#pragma once
// How the self-extractor talks to the person running it: text prompts on a
// terminal, or dialogs through zenity or kdialog on a desktop without one.

#include <memory>
#include <optional>
#include <string>

namespace qb::sfx {

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows the intro; false when the person chose to leave.
    virtual bool intro(const std::string& caption, const std::string& message) = 0;
    // Asks for the destination folder; nullopt when cancelled.
    virtual std::optional<std::string> askFolder(const std::string& caption, const std::string& proposed) = 0;
    virtual std::optional<std::string> askPassword(const std::string& caption) = 0;
    virtual void report(const std::string& caption, const std::string& text, bool failed) = 0;
};

// Text prompts on standard input and output. With assumeYes the intro and the
// folder are not asked (the defaults are taken).
std::unique_ptr<Prompter> makeTextPrompter(bool assumeYes);

// Dialogs through zenity or kdialog; nullptr when neither is installed.
std::unique_ptr<Prompter> makeDesktopPrompter();

}  // namespace qb::sfx
