#pragma once

#include <functional>
#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace hr {

class Game;
class Scene;

// The QA console of headless runs: commands one a line, state printed as JSON lines.
//
//   frames N            advance N whole frames
//   wait SECONDS        advance the whole frames that cover SECONDS of unscaled time
//   press HANDLER       press the shown button bound to HANDLER as a finger would, where
//                       nothing covers it (an error names what covers it)
//   down HANDLER        hold down the shown button bound to HANDLER (as its tap, down or up
//   up HANDLER          handler), as a finger on it would; let go of it
//   tap X Y             a finger's tap at a point of the 1920x1080 layout, in pixels
//   key NAME            Right, Left, Up, Down, Enter or Escape, as the keyboard's
//   store KEY VALUE     write a settings key
//   state               print one JSON line describing the game
//   quit                end the run
//
// An unknown or failing command prints one {"error": ...} line and the run goes on. Later layers
// add commands (ads, driving) and state sections with add_command and add_section.
class QaConsole {
  public:
    using Args = std::vector<std::string>;
    // Returns an error text, empty on success.
    using Command = std::function<std::string(const Args& args)>;
    using Section = std::function<void(nlohmann::json& state)>;

    QaConsole(Game& game, std::ostream& out);

    void add_command(std::string name, Command command) {
        commands_[std::move(name)] = std::move(command);
    }
    void add_section(Section section) { sections_.push_back(std::move(section)); }

    // Runs one line. False once the run should end (quit, or the game quit).
    bool execute(const std::string& line);
    // Runs every line of `in` until it ends or the run ends.
    void run(std::istream& in);

    nlohmann::json state();
    void advance_frames(long long n);

  private:
    void error(const std::string& what);

    Game* game_;
    std::ostream* out_;
    std::map<std::string, Command> commands_;
    std::vector<Section> sections_;
    bool ended_ = false;
};

// The per-component fields of a scene, by class name (by "Class@object" where a class appears on
// several objects), and the texts of its label fields by field name.
nlohmann::json describe_fields(const Scene& scene);
nlohmann::json describe_labels(const Scene& scene);

}  // namespace hr
