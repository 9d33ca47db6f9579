/*
 * Turns one table of options into the text a user sees: the help screen and the completion scripts
 * for three shells. Each text is built in a single pass or two over the table, in table order, so
 * a new table row reaches all of them without changes here. The script writers share the same
 * spellings and the same test for a following value, then translate the option's kind into their
 * shell's own syntax. Nothing is kept between calls, and printing is left to the caller.
 */
#include "cli/OptionTexts.h"

#include <algorithm>
#include <sstream>

#include "platform/formats/Formats.h"

namespace jx::cli {
// The prose of the help around the options, from help.txt.
extern const char* const kHelpProse;
}  // namespace jx::cli

namespace jx::cli {

namespace {

using options::Option;
using options::ValueKind;

constexpr std::size_t kHelpColumn = 28;
constexpr std::size_t kHelpWidth = 78;

// Words of `text` filled into lines of at most kHelpWidth, each indented to kHelpColumn.
std::string Fill(const std::string& first, const std::string& text) {
  std::string out = "  " + first;
  std::size_t column = out.size();
  // Two spaces at least must separate the names from the text. Names of 24 characters end at
  // column 26 and share the line; with 25 the text starts on the next one.
  if (column + 2 > kHelpColumn) {
    out += '\n';
    column = 0;
  }
  bool lineEmpty = true;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // From column 70, a word of 7 letters ends at 78 and stays, one of 8 wraps. A word too long
    // for any line still goes out whole, since an empty line is never broken again.
    if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      column = 0;
      lineEmpty = true;
    }
    if (lineEmpty) {
      // The column is 0 or at most 26 here, so the unsigned subtraction cannot wrap around.
      out.append(kHelpColumn - column, ' ');
      column = kHelpColumn;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out + '\n';
}

std::string Names(const Option& option) {
  std::string names;
  if (option.letter) names = std::string("-") + option.letter + ", ";
  names += options::FlagOf(option);
  // The placeholder must not be null; an empty one means there is nothing to show. That of an
  // optional value follows the flag without a space.
  if (*option.placeholder) {
    if (option.kind != ValueKind::kOptional) names += ' ';
    names += option.placeholder;
  }
  return names;
}

// The separator is skipped while the result is still empty: "a" and "b" with "|" give "a|b", and
// no words give an empty string.
std::string Joined(const std::vector<std::string>& words, const char* between) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : between) + word;
  return out;
}

// Every way an option is written on the command line: --name, --alias, -x.
std::vector<std::string> Spellings(const Option& option) {
  std::vector<std::string> out{options::FlagOf(option)};
  if (option.alias) out.push_back(std::string("--") + option.alias);
  if (option.letter) out.push_back(std::string("-") + option.letter);
  return out;
}

// An optional value does not count, because the scripts treat it as attached to its flag and not
// as the word after it.
bool TakesValue(const Option& option) {
  return option.kind != ValueKind::kNone && option.kind != ValueKind::kOptional;
}

// Single quotes for a shell word: ' closes, \' , and opens again.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  // For example, it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Bash(std::span<const Option> table) {
  const auto& pictures = platform::PictureExtensions();
  std::vector<std::string> both = pictures;
  for (const std::string& e : pictures) {
    // Bash matches the pattern with regard to case by default, so each extension is listed as
    // given and in capitals. The zsh and fish patterns ignore case themselves.
    std::string upper = e;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    both.push_back(upper);
  }
  std::string s =
      "# bash completion for juxtaplex-join                                -*- shell-script -*-\n"
      "\n_juxtaplex_join() {\n"
      "  local cur prev\n"
      "  cur=${COMP_WORDS[COMP_CWORD]}\n"
      "  prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local pictures='@(" +
      Joined(both, "|") +
      ")'\n\n"
      "  case $prev in\n";
  // Options whose value cannot be suggested. Their arm returns at once, so that neither flags nor
  // pictures are offered in place of the value.
  std::vector<std::string> quiet;
  for (const Option& option : table) {
    if (!TakesValue(option)) continue;
    const std::string names = Joined(Spellings(option), "|");
    if (option.kind == ValueKind::kFolder) {
      s += "    " + names + ") mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"); return ;;\n";
    } else if (option.kind == ValueKind::kFile) {
      s += "    " + names + ") mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"); return ;;\n";
    } else if (!option.words.empty()) {
      s += "    " + names + ") mapfile -t COMPREPLY < <(compgen -W " +
           Quoted(Joined(option.words, " ")) + " -- \"$cur\"); return ;;\n";
    } else {
      quiet.push_back(names);
    }
  }
  // Without the test, an empty list would write an arm with no pattern, which is a syntax error in
  // bash.
  if (!quiet.empty()) s += "    " + Joined(quiet, "|") + ") return ;;\n";
  std::vector<std::string> flags;
  for (const Option& option : table) {
    for (const std::string& spelling : Spellings(option)) flags.push_back(spelling);
    // An optional value is completed together with its flag: words a and b add --name=a and
    // --name=b beside the plain --name.
    if (option.kind == ValueKind::kOptional) {
      for (const std::string& word : option.words)
        flags.push_back(options::FlagOf(option) + "=" + word);
    }
  }
  // extglob is switched on inside the process substitution, a subshell, so the user's own shell
  // keeps its setting. The "!" makes -X drop the names that do not match.
  s += "  esac\n\n"
       "  if [[ $cur == -* ]]; then\n"
       "    mapfile -t COMPREPLY < <(compgen -W " +
       Quoted(Joined(flags, " ")) +
       " -- \"$cur\")\n"
       "    return\n"
       "  fi\n"
       "  # Pictures and the folders that lead to them.\n"
       "  local IFS=$'\\n'\n"
       "  mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"; shopt -s extglob; compgen -f -X "
       "\"!*.$pictures\" -- \"$cur\")\n"
       "  compopt -o filenames 2>/dev/null\n"
       "}\n"
       "complete -F _juxtaplex_join juxtaplex-join\n";
  return s;
}

// zsh's _arguments wants ':' and '[' ']' inside a description escaped.
std::string ZshText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
    // The text ends up inside a single-quoted specification, so quotes are handled here as well:
    // a:b's becomes a\:b'\''s.
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out;
}

std::string Zsh(std::span<const Option> table) {
  std::string s =
      "#compdef juxtaplex-join\n# zsh completion for juxtaplex-join\n\n_arguments -s -S \\\n";
  for (const Option& option : table) {
    std::vector<std::string> names = Spellings(option);
    std::string action;
    if (TakesValue(option)) {
      // A size of 2 means a letter such as -x. "+" lets its value follow directly or as the next
      // word; "=" lets a long name's value follow an equals sign or as the next word.
      for (std::string& name : names) name += name.size() == 2 ? "+" : "=";
      const std::string what = ZshText(*option.placeholder ? option.placeholder : "value");
      if (option.kind == ValueKind::kFolder)
        action = ":" + what + ":_files -/";
      else if (option.kind == ValueKind::kFile)
        action = ":" + what + ":_files";
      else if (!option.words.empty())
        action = ":" + what + ":(" + Joined(option.words, " ") + ")";
      else
        action = ":" + what;
    } else if (option.kind == ValueKind::kOptional) {
      // "=-" accepts the value only after an equals sign in the same word, and the double colon
      // below makes it optional.
      for (std::string& name : names) name += "=-";
      action = "::form:(" + Joined(option.words, " ") + ")";
    }
    // The list in parentheses names what is no longer offered once this option is given:
    // everything for an option that does not set something, otherwise its other spellings.
    // Spellings are fetched again because `names` now carries the suffixes.
    std::string exclusive;
    if (option.role != options::Role::kSets)
      exclusive = "'(- *)'";
    else if (names.size() > 1)
      exclusive = "'(" + Joined(Spellings(option), " ") + ")'";
    // A leading "*" lets the option be given repeatedly, so it replaces the exclusion list.
    if (option.kind == ValueKind::kFile && option.letter == 'l') exclusive = "'*'";
    // The braces stay outside the quotes, so that zsh expands them into one specification for each
    // spelling.
    const std::string spelled = names.size() > 1 ? "{" + Joined(names, ",") + "}" : names.front();
    s += "  " + exclusive + spelled + "'[" + ZshText(option.summary) + "]" + action + "' \\\n";
  }
  // Each line before ends in a backslash that continues the command; this one closes it and must
  // stay last.
  s += "  '*:picture:_files -g \"*.(#i)(" + Joined(platform::PictureExtensions(), "|") +
       ")(-.)\"'\n";
  return s;
}

std::string Fish(std::span<const Option> table) {
  std::string s = "# fish completion for juxtaplex-join\n\n";
  for (const Option& option : table) {
    s += "complete -c juxtaplex-join";
    if (option.letter) s += std::string(" -s ") + option.letter;
    s += std::string(" -l ") + option.name;
    if (option.alias) s += std::string(" -l ") + option.alias;
    // -x requires a value and offers no files. -r -F requires one and brings file names back,
    // which the -f for the whole command at the end of the script turns off.
    if (option.kind == ValueKind::kFolder)
      s += " -x -a '(__fish_complete_directories)'";
    else if (option.kind == ValueKind::kFile)
      s += " -r -F";
    else if (TakesValue(option)) {
      s += " -x";
      if (!option.words.empty()) s += " -a " + Quoted(Joined(option.words, " "));
    }
    std::string summary = option.summary;
    if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(summary[0]));
    s += " -d " + Quoted(summary) + "\n";
  }
  // Folders are given a trailing slash, so completion can go on inside them. The condition on the
  // last line keeps pictures out while a word starting with "-" is typed.
  s += "# Pictures and folders only, where a file name is wanted.\n"
       "function __juxtaplex_join_pictures\n"
       "    for f in (commandline -ct)*\n"
       "        if test -d $f\n"
       "            echo $f/\n"
       "        else if string match -qri '\\.(" +
       Joined(platform::PictureExtensions(), "|") +
       ")$' -- $f\n"
       "            echo $f\n"
       "        end\n"
       "    end\n"
       "end\n"
       "complete -c juxtaplex-join -f\n"
       "complete -c juxtaplex-join -n 'not string match -q -- \"-*\" (commandline -ct)' -a "
       "'(__juxtaplex_join_pictures)'\n";
  return s;
}

}  // namespace

std::string HelpText(std::span<const Option> table) {
  std::string options;
  for (const Option& option : table) options += Fill(Names(option), option.help);
  options += Fill("--", "end of options: what follows are file names");
  std::string help = kHelpProse;
  const std::string mark = "@OPTIONS@";
  // The prose must contain the mark: if it is not found, replace throws std::out_of_range. Only
  // its first occurrence is filled in.
  help.replace(help.find(mark), mark.size(), options);
  return help;
}

// The shell's name is compared exactly, so "Bash" also gives an empty script.
std::string CompletionScript(const std::string& shell, std::span<const Option> table) {
  if (shell == "bash") return Bash(table);
  if (shell == "zsh") return Zsh(table);
  if (shell == "fish") return Fish(table);
  return {};
}

}  // namespace jx::cli
