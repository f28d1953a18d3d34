// Writes the page's index.html with the keyboard program's first screen in
// it, so the page shows that screen before its module has loaded.  The
// screen is not a copy: the same program runs here on the same emulated
// PCjr, up to its first wait for a key, and what it drew then replaces
// @SCREEN@ (HTML-escaped), the cursor's @ROW@ and @COLUMN@ and the part of
// the screen in use (@ROWS_IN_USE@, @COLUMNS_IN_USE@) in the template, and
// the name of what sounds then, @NOTE@, the octave keys' hint,
// @OCTAVE_KEYS@, as the terminal words them, and the note of each
// on-screen key, @NOTE_A@ and so on.  The page then takes over the
// same text.
//
//   web_first_screen TEMPLATE OUTPUT
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "pcjr/machine.h"
#include "pcjr/record/recording_formats.h"
#include "pcjr/sound/sounding_note.h"
#include "platform/platform.h"
#include "platform/web/screen_text.h"
#include "player/main_loop.h"

namespace {

pcjr_machine machine;
sounding_note sounding;
const char* template_path;
const char* output_path;

[[noreturn]] void fail(const char* what, const char* path)
{
    fprintf(stderr, "web_first_screen: cannot %s %s\n", what, path);
    exit(1);
}

std::string read_template()
{
    FILE* in = fopen(template_path, "rb");
    if (!in)
        fail("read", template_path);
    std::string text;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
        text.append(block, got);
    bool failed = ferror(in) != 0;
    fclose(in);
    if (failed)
        fail("read", template_path);
    return text;
}

std::string escaped_screen()
{
    char text[screen_text_bytes];
    write_screen_text(machine.display, text);
    std::string html;
    // The page's screen holds the lines without the last line's "\n".
    for (size_t i = 0; i + 1 < sizeof text; ++i) {
        switch (text[i]) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        default:
            html += text[i];
        }
    }
    return html;
}

void hear_write(void* /*context*/, const port_write& write)
{
    sounding_note_hear(sounding, write);
}

void replace_once(std::string& page, const std::string& marker, const std::string& by)
{
    size_t at = page.find(marker);
    if (at == std::string::npos || page.find(marker, at + 1) != std::string::npos) {
        fprintf(stderr, "web_first_screen: %s must hold %s once\n", template_path, marker.c_str());
        exit(1);
    }
    page.replace(at, marker.size(), by);
}

[[noreturn]] void write_page()
{
    std::string page = read_template();
    replace_once(page, "@SCREEN@", escaped_screen());
    replace_once(page, "@ROW@", std::to_string(machine.display.cursor_row));
    replace_once(page, "@COLUMN@", std::to_string(machine.display.cursor_column));
    replace_once(page, "@ROWS_IN_USE@", std::to_string(rows_in_use(machine.display)));
    replace_once(page, "@COLUMNS_IN_USE@", std::to_string(columns_in_use(machine.display)));
    char name[note_name_bytes];
    name_note(sounding_divider(sounding), name);
    replace_once(page, "@NOTE@", name);
    replace_once(page, "@OCTAVE_KEYS@", octave_keys_hint);
    // The on-screen keys' notes, as the page names them once it runs.
    for (const char* key = "WETYUASDFGHJKL"; *key; ++key) {
        char note[midi_note_name_bytes];
        name_key_note(static_cast<uint8_t>(*key), note);
        replace_once(page, std::string("@NOTE_") + *key + "@", note);
    }
    // One Save button for each recording format, in the table's order.
    std::string saves;
    for (size_t format = 0; format < recording_format_count; ++format) {
        std::string extension = recording_formats[format]->extension + 1;
        saves += std::string(format ? "\n  " : "") + "<button id=\"save-" + extension +
                 "\" data-format=\"" + std::to_string(format) + "\">Save " +
                 recording_formats[format]->name + "</button>";
    }
    replace_once(page, "@SAVE_BUTTONS@", saves);
    FILE* out = fopen(output_path, "wb");
    if (!out)
        fail("create", output_path);
    bool written = fwrite(page.data(), 1, page.size(), out) == page.size();
    if (fclose(out) != 0 || !written) {
        remove(output_path);
        fail("write", output_path);
    }
    exit(0);
}

}  // namespace

// The first wait for a key is where the page's first screen is complete.
uint16_t wait_key()
{
    write_page();
}

void exit_program(uint8_t /*return_code*/)
{
    fprintf(stderr, "web_first_screen: the program ended before it waited for a key\n");
    exit(1);
}

void pause_for_nops(uint8_t /*count*/) {}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: web_first_screen TEMPLATE OUTPUT\n");
        return 2;
    }
    template_path = argv[1];
    output_path = argv[2];
    machine_reset(machine, {nullptr, nullptr});
    sounding_note_reset(sounding);
    machine_listen(machine, {hear_write, nullptr, nullptr});
    bind_machine(&machine);
    run_keyboard();
}
