// The command line: what is accepted, and the one-line reason for what is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/config/options.h"

namespace {

// Puts a program name in front of the arguments, since parse_options is handed a main-style count
// and array whose first entry is not an option: with no arguments the count is 1, with "--rate"
// and "8000" it is 3. The vector is taken by value, so the insertion changes only this copy. No
// null entry follows the last argument, so the count alone marks the end.
setup_result parse(std::vector<const char*> arguments, host_options& options)
{
    arguments.insert(arguments.begin(), "veldran");
    return parse_options(static_cast<int>(arguments.size()), arguments.data(), options);
}

TEST(options, defaults_with_no_arguments)
{
    host_options options;
    // An assertion rather than an expectation: after a failed parse the field checks below would
    // mean nothing, so the test stops here.
    ASSERT_TRUE(parse({}, options).ok);
    EXPECT_FALSE(options.headless);
    EXPECT_TRUE(options.audio_device);
    EXPECT_EQ(options.output_rate, 48000u);
    EXPECT_EQ(options.buffer_frames, 128u);
    EXPECT_TRUE(options.trace_path.empty());
    EXPECT_FALSE(options.overwrite);
}

TEST(options, every_option_in_both_spellings)
{
    host_options spaced, joined;
    // Each value with a default checked above differs from it here, such as 44100 against 48000
    // and 512 against 128, so an option that was accepted but not stored would still fail.
    ASSERT_TRUE(parse({"--headless", "--trace", "t", "--screen", "s", "--audio", "none", "--rate",
                       "44100", "--buffer", "512", "--wav", "w", "--vgm", "v", "--overwrite"},
                      spaced)
                    .ok);
    ASSERT_TRUE(parse({"--headless", "--trace=t", "--screen=s", "--audio=none", "--rate=44100",
                       "--buffer=512", "--wav=w", "--vgm=v", "--overwrite"},
                      joined)
                    .ok);
    // One set of expectations serves both structs, which holds the two spellings to the same
    // result.
    for (const host_options* o : {&spaced, &joined}) {
        EXPECT_TRUE(o->headless);
        EXPECT_EQ(o->trace_path, "t");
        EXPECT_EQ(o->screen_path, "s");
        EXPECT_FALSE(o->audio_device);
        EXPECT_EQ(o->output_rate, 44100u);
        EXPECT_EQ(o->buffer_frames, 512u);
        EXPECT_EQ(o->recording_paths[0], "w");  // --wav, the first row
        EXPECT_EQ(o->recording_paths[1], "v");
        EXPECT_TRUE(o->overwrite);
    }
}

TEST(options, audio_device_names_one_or_asks_for_the_list)
{
    host_options named, joined, listed;
    ASSERT_TRUE(parse({"--audio-device", "USB Audio"}, named).ok);
    // Naming a device goes together with an explicit "sdl"; the pairing with "none" is refused, as
    // the rejected cases below show.
    ASSERT_TRUE(parse({"--audio=sdl", "--audio-device=USB Audio"}, joined).ok);
    ASSERT_TRUE(parse({"--audio-device", "list"}, listed).ok);
    EXPECT_EQ(named.audio_device_name, "USB Audio");
    EXPECT_EQ(joined.audio_device_name, "USB Audio");
    EXPECT_FALSE(named.list_audio_devices);
    EXPECT_TRUE(listed.list_audio_devices);
    // The word "list" is a request and not a name: it sets the flag and leaves the name empty.
    EXPECT_EQ(listed.audio_device_name, "");
}

TEST(options, midi_in_names_a_source_or_asks_for_the_list)
{
    host_options named, joined, listed, none;
    ASSERT_TRUE(parse({"--midi-in", "/dev/snd/midiC1D0"}, named).ok);
    ASSERT_TRUE(parse({"--midi-in=tune.mid"}, joined).ok);
    ASSERT_TRUE(parse({"--midi-in", "list"}, listed).ok);
    ASSERT_TRUE(parse({}, none).ok);
    EXPECT_EQ(named.midi_in_path, "/dev/snd/midiC1D0");
    EXPECT_EQ(joined.midi_in_path, "tune.mid");
    EXPECT_FALSE(named.list_midi_inputs);
    EXPECT_TRUE(listed.list_midi_inputs);
    EXPECT_EQ(listed.midi_in_path, "");
    EXPECT_EQ(none.midi_in_path, "");
    // Only the result matters here, so the struct from the empty command line is reused. With
    // nothing after it, the option has no value to take.
    EXPECT_FALSE(parse({"--midi-in"}, none).ok);
}

// The table that --help, the manual page and the completion are written
// from names only what the parser takes, in both spellings.
TEST(options, every_option_in_the_table_is_taken)
{
    // Walking the table means a new row is tested without an edit here, provided the value chosen
    // below suits it.
    for (size_t index = 0; index < option_count; ++index) {
        const option_entry& option = option_table[index];
        std::vector<std::string> choices = option_choices(option.id);
        // An option with a fixed set of choices gets one of them, because free text would be
        // refused. The number 16000 lies within both the rate range, 8000 to 192000, and the
        // buffer range, 16 to 32768; a new numeric option that excludes 16000 would fail this
        // test.
        std::string value = !choices.empty()                       ? choices.back()
                            : option.value == option_value::number ? "16000"
                                                                   : "name";
        host_options spaced, joined;
        std::vector<const char*> arguments = {option.name};
        if (option.value != option_value::none)
            arguments.push_back(value.c_str());
        // A named string, because the argument list holds bare pointers into it that must stay
        // valid during the parse.
        std::string joined_argument = std::string(option.name) + "=" + value;
        EXPECT_TRUE(parse(arguments, spaced).ok) << option.name;
        bool takes_value = option.value != option_value::none;
        // The joined form must succeed exactly when the option takes a value, so a plain switch
        // followed by "=name" has to be refused.
        EXPECT_EQ(parse({joined_argument.c_str()}, joined).ok, takes_value) << joined_argument;
        // The alias is tried alone, without a value, so this check suits only aliases of options
        // that take none.
        if (option.alias) {
            host_options aliased;
            EXPECT_TRUE(parse({option.alias}, aliased).ok) << option.alias;
        }
    }
}

// Of two values for one option, one would silently win: every option in
// the table, in any mix of its spellings, is refused the second time.
TEST(options, every_option_given_twice_is_refused_naming_it)
{
    for (size_t index = 0; index < option_count; ++index) {
        const option_entry& option = option_table[index];
        std::vector<std::string> choices = option_choices(option.id);
        std::string value = !choices.empty()                       ? choices.front()
                            : option.value == option_value::number ? "16000"
                                                                   : "a.wav";
        bool takes_value = option.value != option_value::none;
        std::string joined = std::string(option.name) + "=" + value;
        // Repeats are tried side by side and with another option between them, so comparing
        // neighbours alone would not pass. The one in between is of the other kind, the switch
        // --headless among options with values and --trace among switches, so it is never the
        // option under test.
        std::vector<std::vector<const char*>> spellings = {
            takes_value ? std::vector<const char*>{option.name, value.c_str(), joined.c_str()}
                        : std::vector<const char*>{option.name, option.name},
            takes_value ? std::vector<const char*>{joined.c_str(), "--headless", joined.c_str()}
                        : std::vector<const char*>{option.name, "--trace", "t", option.name},
        };
        // Alias and full name count as the same option, and the message below gives the full name
        // even though the alias came first.
        if (option.alias)
            spellings.push_back({option.alias, option.name});
        for (const std::vector<const char*>& arguments : spellings) {
            host_options options;
            setup_result result = parse(arguments, options);
            EXPECT_FALSE(result.ok) << option.name;
            EXPECT_EQ(result.problem, std::string(option.name) + " given twice");
        }
    }
}

// A command line and the whole message it must produce; the text is compared exactly, so any
// change of wording in the parser has to be made here too.
struct rejected_case {
    std::vector<const char*> arguments;
    const char* error;
};

TEST(options, rejects_bad_command_lines_naming_the_problem)
{
    // Several rows guard an edge. "--tracefile" shows that starting like a known option is not
    // enough, "--screen=" that an empty joined value counts as missing, and "-48000" that a
    // leading dash does not stop the next argument from being read as the value. 7999 and 192001
    // lie one outside the range, 99999999999 does not fit in 32 bits and is still quoted as typed,
    // and "AZERTY" shows that choices are case-sensitive.
    const rejected_case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--tracefile"}, "unknown option '--tracefile'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--trace"}, "option '--trace' needs a value"},
        {{"--screen="}, "option '--screen' needs a value"},
        {{"--audio", "loud"}, "option '--audio' takes 'none' or 'sdl', not 'loud'"},
        {{"--audio-device"}, "option '--audio-device' needs a value"},
        {{"--audio", "none", "--audio-device", "hw"},
         "option '--audio-device' names a device, and '--audio none' opens none"},
        {{"--rate", "7999"},
         "option '--rate' takes a whole number from 8000 to 192000, not '7999'"},
        {{"--rate", "192001"},
         "option '--rate' takes a whole number from 8000 to 192000, not '192001'"},
        {{"--rate", "48k"}, "option '--rate' takes a whole number from 8000 to 192000, not '48k'"},
        {{"--rate", "-48000"},
         "option '--rate' takes a whole number from 8000 to 192000, not '-48000'"},
        {{"--buffer", "99999999999"},
         "option '--buffer' takes a whole number from 16 to 32768, not '99999999999'"},
        {{"--buffer", "8"}, "option '--buffer' takes a whole number from 16 to 32768, not '8'"},
        {{"--keys", "AZERTY"},
         "option '--keys' takes 'typed', 'position', 'qwertz', 'azerty', "
         "'dvorak' or 'colemak', not 'AZERTY'"},
        {{"--keys"}, "option '--keys' needs a value"},
        {{"--take"}, "option '--take' needs a value"},
        {{"--hold", "--headless"},
         "option '--hold' needs a terminal that reports key releases, "
         "and '--headless' reads keystrokes as bytes, which have none"},
    };
    for (const rejected_case& c : cases) {
        host_options options;
        setup_result result = parse(c.arguments, options);
        EXPECT_FALSE(result.ok) << c.error;
        EXPECT_EQ(result.problem, c.error);
    }
}

TEST(options, limits_of_the_ranges_are_accepted)
{
    host_options options;
    ASSERT_TRUE(parse({"--rate", "8000", "--buffer", "16"}, options).ok);
    // The second parse goes into the struct the first one filled and must still succeed, so an
    // option counts as given twice only within one command line. The checks below see the upper
    // limits, which replaced 8000 and 16.
    ASSERT_TRUE(parse({"--rate", "192000", "--buffer", "32768"}, options).ok);
    EXPECT_EQ(options.output_rate, 192000u);
    EXPECT_EQ(options.buffer_frames, 32768u);
}

// One combination of option and environment with the outcome expected from both. In the rows
// below, by_position is true only together with the typed layout.
struct keys_case {
    std::vector<const char*> arguments;
    const char* environment;  // VELDRAN_KEYS, or null when unset
    bool by_position;
    key_layout layout;
};

// --keys, with VELDRAN_KEYS as the default that the option overrides.
TEST(options, keys_from_the_option_or_the_environment)
{
    // An unset and an empty variable both leave the default. The row with "typed" over "azerty"
    // needs the parser's result to record that --keys was given, since the layout alone looks like
    // the default. The row with "nonsense" shows that a bad variable is no error once the option
    // has decided.
    const keys_case cases[] = {
        {{}, nullptr, false, key_layout::typed},
        {{}, "", false, key_layout::typed},
        {{"--keys", "position"}, nullptr, true, key_layout::typed},
        {{"--keys=qwertz"}, nullptr, false, key_layout::qwertz},
        {{"--keys", "azerty"}, nullptr, false, key_layout::azerty},
        {{"--keys", "dvorak"}, nullptr, false, key_layout::dvorak},
        {{"--keys", "colemak"}, nullptr, false, key_layout::colemak},
        {{}, "azerty", false, key_layout::azerty},
        {{}, "position", true, key_layout::typed},
        {{"--keys", "typed"}, "azerty", false, key_layout::typed},
        {{"--keys", "colemak"}, "position", false, key_layout::colemak},
        {{"--keys", "dvorak"}, "nonsense", false, key_layout::dvorak},
        {{"--headless", "--keys", "azerty"}, nullptr, false, key_layout::azerty},
    };
    for (const keys_case& c : cases) {
        host_options options;
        ASSERT_TRUE(parse(c.arguments, options).ok);
        // The order matters: the command line is parsed first, so that the environment can fill in
        // only what it left open.
        ASSERT_TRUE(take_keys_default(c.environment, options).ok);
        EXPECT_EQ(options.keys_by_position, c.by_position) << (c.environment ? c.environment : "");
        EXPECT_EQ(options.keys_layout, c.layout) << (c.environment ? c.environment : "");
    }
    host_options options;
    ASSERT_TRUE(parse({}, options).ok);
    // Without --keys the variable is examined, and a bad value is refused with a message naming
    // the variable instead of the option.
    setup_result result = take_keys_default("qwerty", options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.problem, "the environment variable VELDRAN_KEYS takes 'typed', 'position', "
                              "'qwertz', 'azerty', 'dvorak' or 'colemak', not 'qwerty'");
}

// --help states what the parser takes: every option of the table with its
// placeholder, every choice, and each range at its ends; and it fits an
// 80-column terminal.
TEST(options, help_states_what_the_parser_takes)
{
    const std::string usage = usage_text();
    for (size_t index = 0; index < option_count; ++index) {
        const option_entry& option = option_table[index];
        // The line break and two spaces tie the match to the start of an entry, so a mention of
        // the option in running text does not count.
        std::string head = std::string("\n  ") + option.name;
        if (option.value_name)
            head += std::string(" ") + option.value_name;
        EXPECT_NE(usage.find(head), std::string::npos) << option.name;
        for (const std::string& choice : option_choices(option.id))
            EXPECT_NE(usage.find(choice), std::string::npos) << option.name << " " << choice;
    }
    struct range {
        const char* name;
        uint32_t lowest, highest;
    };
    // The bounds are the parser's own constants, so the help text and the accepted values are both
    // held to one source.
    const range ranges[] = {{"--rate", lowest_output_rate, highest_output_rate},
                            {"--buffer", smallest_buffer_frames, largest_buffer_frames}};
    for (const range& r : ranges) {
        std::string stated = std::to_string(r.lowest) + " to " + std::to_string(r.highest);
        EXPECT_NE(usage.find(stated), std::string::npos) << r.name;
        // Both ends are taken and their outer neighbours refused: for 8000 to 192000 that means
        // 7999 and 192001. The arithmetic is unsigned, so a lowest bound of 0 would wrap around to
        // a huge number instead of giving -1.
        const std::pair<uint32_t, bool> edges[] = {
            {r.lowest, true}, {r.highest, true}, {r.lowest - 1, false}, {r.highest + 1, false}};
        for (const auto& [number, taken] : edges) {
            std::string argument = std::string(r.name) + "=" + std::to_string(number);
            host_options options;
            EXPECT_EQ(parse({argument.c_str()}, options).ok, taken) << argument;
        }
    }
    size_t line_start = 0;
    for (size_t end = usage.find('\n'); end != std::string::npos;
         end = usage.find('\n', line_start)) {
        // The length leaves out the line break, so at most 79 characters pass.
        EXPECT_LT(end - line_start, 80u) << usage.substr(line_start, end - line_start);
        line_start = end + 1;
    }
    // After the loop line_start is one past the last line break, which equals the size only if the
    // text ends with one. For "ab\ncd\n" it is 6 of 6; for "ab\ncd" it stays at 3 of 5, which also
    // catches a last line the loop never measured.
    EXPECT_EQ(line_start, usage.size()) << "--help ends with a line end";
}

}  // namespace
