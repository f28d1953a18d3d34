// Writes the manual page and the bash completion from the table of options
// that the parser reads and --help is written from, at build time, so the
// three never disagree.  A template holds the hand-written rest; each
// @NAME@ in it is replaced by what the table says.
//
//   describe_options man|completion TEMPLATE OUTPUT
#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/linux/config/options.h"

namespace {

// Text for roff: a backslash is printed as one, a dash that belongs to an
// option (--wav, -h) is a minus so that it can be copied into a shell, and a
// line never starts with a control character.
std::string roff_text(const std::string& text)
{
    std::string out;
    bool in_option = false;
    for (size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        char before = index == 0 ? ' ' : text[index - 1];
        if (c == '-' &&
            (in_option || before == ' ' || before == '(' || before == '\'' || before == '\n'))
            in_option = true;
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            in_option = false;
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && in_option)
            out += "\\-";
        else
            out += c;
        if ((c == '.' || c == '\'') && (out.size() == 1 || out[out.size() - 2] == '\n'))
            out.insert(out.size() - 1, "\\&");
    }
    return out;
}

// An option as the manual names it: the name in bold, a placeholder in
// italics, literal words (none|sdl) in bold.  Joined by no-break spaces.
std::string roff_option(const option_entry& option)
{
    std::string text;
    if (option.alias)
        text += "\\fB" + roff_text(option.alias) + "\\fR|";
    text += "\\fB" + roff_text(option.name) + "\\fR";
    if (!option.value_name)
        return text;
    std::string value = option.value_name;
    if (value.find('|') == std::string::npos) {
        text += "\\ \\fI" + roff_text(value) + "\\fR";
        return text;
    }
    text += "\\ ";
    size_t start = 0;
    for (size_t bar; (bar = value.find('|', start)) != std::string::npos; start = bar + 1)
        text += "\\fB" + roff_text(value.substr(start, bar - start)) + "\\fR|";
    text += "\\fB" + roff_text(value.substr(start)) + "\\fR";
    return text;
}

std::string one_line(const char* lines)
{
    std::string text = lines;
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

std::map<std::string, std::string> manual_fields()
{
    std::string synopsis = ".B veldran\n";
    std::string options;
    for (size_t index = 0; index < option_count; ++index) {
        const option_entry& option = option_table[index];
        synopsis += "[" + roff_option(option) + "]\n";
        options += ".TP\n" + roff_option(option) + "\n" + roff_text(one_line(option.help)) + "\n";
    }
    synopsis.pop_back();
    options.pop_back();
    return {{"SYNOPSIS", synopsis}, {"OPTIONS", options}, {"VERSION", veldran_version}};
}

// Case patterns of the completion: "--trace|--wav".
std::string options_of_kind(option_value value)
{
    std::string names;
    for (size_t index = 0; index < option_count; ++index) {
        if (option_table[index].value != value)
            continue;
        names += (names.empty() ? "" : "|") + std::string(option_table[index].name);
    }
    return names;
}

std::map<std::string, std::string> completion_fields()
{
    std::string all;
    std::string choices;
    for (size_t index = 0; index < option_count; ++index) {
        const option_entry& option = option_table[index];
        all += (all.empty() ? "" : " ") + std::string(option.name);
        if (option.value != option_value::choice)
            continue;
        std::string words;
        for (const std::string& word : option_choices(option.id))
            words += (words.empty() ? "" : " ") + word;
        choices += "    " + std::string(option.name) + ") words='" + words + "' ;;\n";
    }
    choices.pop_back();
    std::string device_words;
    for (const std::string& word : option_choices(option_id::audio_device))
        device_words += (device_words.empty() ? "" : " ") + word;
    return {{"OPTIONS", all},
            {"FILE_OPTIONS", options_of_kind(option_value::file)},
            // Nothing to offer for a number, a link or a text: the user's to type.
            {"NUMBER_OPTIONS", options_of_kind(option_value::number) + "|" +
                                   options_of_kind(option_value::link) + "|" +
                                   options_of_kind(option_value::text)},
            {"DEVICE_OPTIONS", options_of_kind(option_value::device)},
            {"DEVICE_WORDS", device_words},
            {"CHOICE_CASES", choices}};
}

// The template with each @NAME@ (capitals and underscores) replaced; false,
// with the name in missing, for one the fields do not have.  Any other @
// is text.
bool fill_template(const std::string& text, const std::map<std::string, std::string>& fields,
                   std::string& filled, std::string& missing)
{
    size_t copied = 0;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1);
        if (end == std::string::npos || end == at + 1 || text[end] != '@')
            continue;
        std::string name = text.substr(at + 1, end - at - 1);
        auto field = fields.find(name);
        if (field == fields.end()) {
            missing = "@" + name + "@";
            return false;
        }
        filled += text.substr(copied, at - copied) + field->second;
        copied = end + 1;
        at = end;
    }
    filled += text.substr(copied);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string kind = argc == 4 ? argv[1] : "";
    if (kind != "man" && kind != "completion") {
        fprintf(stderr, "usage: describe_options man|completion TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream input(argv[2]);
    std::stringstream text;
    text << input.rdbuf();
    if (!input) {
        fprintf(stderr, "describe_options: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string filled, missing;
    if (!fill_template(text.str(), kind == "man" ? manual_fields() : completion_fields(), filled,
                       missing)) {
        fprintf(stderr, "describe_options: %s: no such field %s\n", argv[2], missing.c_str());
        return 1;
    }
    std::ofstream output(argv[3], std::ios::binary | std::ios::trunc);
    output << filled;
    output.close();
    if (!output) {
        fprintf(stderr, "describe_options: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
