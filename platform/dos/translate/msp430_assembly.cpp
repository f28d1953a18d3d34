#include "platform/dos/translate/msp430_assembly.h"

#include <stdint.h>

#include <cctype>
#include <sstream>

std::string source_file::rename(const std::string& symbol) const
{
    if (symbol.empty() || globals.count(symbol) || !defined.count(symbol))
        return symbol;
    size_t start = symbol.find_first_not_of('.');
    return "f" + std::to_string(number) + "_" + symbol.substr(start);
}

std::string source_file::value_text(const operand& o) const
{
    std::string symbol = rename(o.symbol);
    if (symbol.empty())
        return std::to_string(o.offset);
    if (o.offset == 0)
        return symbol;
    return symbol + (o.offset > 0 ? "+" : "") + std::to_string(o.offset);
}

std::string source_file::constant_text(const operand& o, bool byte) const
{
    if (!o.symbol.empty())
        return value_text(o);
    return std::to_string(static_cast<unsigned long>(o.offset) & (byte ? 0xFFu : 0xFFFFu));
}

namespace {

std::string trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Drops a ';' comment, leaving ';' inside quotes alone.
std::string without_comment(const std::string& text)
{
    bool quoted = false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (quoted && text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            quoted = !quoted;
        else if (!quoted && text[at] == ';')
            return text.substr(0, at);
    }
    return text;
}

bool parse_number(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        value = std::stol(text, &used, 0);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// A 16-bit value, read as signed or unsigned: -32768..65535.
bool fits_16_bits(long value)
{
    return value >= -32768 && value <= 65535;
}

bool is_symbol_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

// "sym", "sym+4", "sym-2", "12", "-33".
void parse_value(int line, const std::string& text, std::string& symbol, long& offset)
{
    symbol.clear();
    offset = 0;
    if (parse_number(text, offset))
        return;
    size_t end = 0;
    while (end < text.size() && is_symbol_char(text[end]))
        ++end;
    symbol = text.substr(0, end);
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0])))
        refuse(line, "cannot read the value '" + text + "'");
    // Only an offset may follow the symbol: "sym 4" is no value.
    size_t sign = text.find_first_not_of(" \t", end);
    if (sign == std::string::npos)
        return;
    bool plus = text[sign] == '+';
    if ((!plus && text[sign] != '-') || !parse_number(text.substr(plus ? sign + 1 : sign), offset))
        refuse(line, "cannot read the value '" + text + "'");
}

int parse_register(const std::string& text)
{
    if (text.size() >= 2 && text[0] == 'r') {
        long number;
        if (parse_number(text.substr(1), number) && number >= 0 && number <= 15)
            return static_cast<int>(number);
    }
    if (text == "sp")
        return msp430::sp;
    if (text == "sr")
        return msp430::sr;
    if (text == "pc")
        return msp430::pc;
    return -1;
}

operand parse_operand(int line, const std::string& raw)
{
    std::string text = trim(raw);
    operand result;
    if (text.empty())
        refuse(line, "an empty operand");
    const char* what = "value";
    if (text[0] == '#') {
        result.kind = operand_kind::immediate;
        what = "constant";
        parse_value(line, text.substr(1), result.symbol, result.offset);
    } else if (text[0] == '&') {
        result.kind = operand_kind::absolute;
        what = "address";
        parse_value(line, text.substr(1), result.symbol, result.offset);
    } else if (text[0] == '@') {
        bool increment = text.back() == '+';
        result.kind = increment ? operand_kind::post_increment : operand_kind::indirect;
        result.reg = parse_register(text.substr(1, text.size() - (increment ? 2 : 1)));
        if (result.reg < 0)
            refuse(line, "cannot read the operand '" + text + "'");
    } else if (text.back() == ')') {
        size_t open = text.find('(');
        if (open == std::string::npos)
            refuse(line, "cannot read the operand '" + text + "'");
        result.kind = operand_kind::indexed;
        what = "displacement";
        result.reg = parse_register(text.substr(open + 1, text.size() - open - 2));
        if (result.reg < 0)
            refuse(line, "cannot read the operand '" + text + "'");
        parse_value(line, text.substr(0, open), result.symbol, result.offset);
    } else if (parse_register(text) >= 0) {
        result.reg = parse_register(text);
    } else {
        result.kind = operand_kind::label;
        parse_value(line, text, result.symbol, result.offset);
        if (result.symbol.empty() || result.offset != 0)
            refuse(line, "cannot read the operand '" + text + "'");
    }
    // nasm would take a wider value and truncate it, or build a wider form.
    if (!fits_16_bits(result.offset))
        refuse(line, std::string("the ") + what + " in '" + text + "' does not fit in 16 bits");
    return result;
}

// The comma-separated parts of text; an empty one (",," or a comma at
// either end) is refused, as clang's assembler refuses it.
std::vector<std::string> split_operands(int line, const std::string& text)
{
    std::vector<std::string> parts;
    if (trim(text).empty())
        return parts;
    std::string current;
    for (char c : text + ",") {
        if (c != ',') {
            current += c;
            continue;
        }
        if (trim(current).empty())
            refuse(line, "an empty operand in '" + trim(text) + "'");
        parts.push_back(current);
        current.clear();
    }
    return parts;
}

item parse_instruction(int line, const std::string& text, const instruction_set& instructions)
{
    item result;
    result.line = line;
    result.text = text;
    size_t space = text.find_first_of(" \t");
    std::string name = text.substr(0, space);
    std::string rest = space == std::string::npos ? "" : text.substr(space);
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        std::string size = name.substr(dot + 1);
        if (size != "b" && size != "w")
            refuse(line, "unknown operand size '." + size + "' in '" + text + "'");
        result.byte = size == "b";
        name = name.substr(0, dot);
    }
    std::vector<std::string> parts = split_operands(line, rest);
    std::string written = name;
    const instruction_alias* alias = instructions.alias_named(name);
    if (alias) {
        name = alias->stands_for;
        if (alias->source)
            parts.insert(parts.begin(), alias->source);
    }
    result.row = instructions.named(name);
    if (!result.row)
        refuse(line, "unknown instruction '" + name + "'");
    if (static_cast<int>(parts.size()) != result.row->operands)
        refuse(line, "'" + name + "' with " + std::to_string(parts.size()) + " operands");
    if (result.byte && !result.row->byte_form)
        refuse(line, "'" + name + ".b', which has no byte form");
    for (const std::string& part : parts)
        result.operands.push_back(parse_operand(line, part));
    unsigned modes = alias ? alias->operand_modes : result.row->last_operand_modes;
    if (!result.operands.empty() && !(modes & mode(result.operands.back().kind)))
        refuse(line, "'" + written + "' takes no operand of the form '" + trim(parts.back()) + "'");
    return result;
}

std::vector<uint8_t> parse_string(int line, const std::string& text)
{
    std::string body = trim(text);
    if (body.size() < 2 || body.front() != '"' || body.back() != '"')
        refuse(line, "cannot read the string " + body);
    std::vector<uint8_t> bytes;
    for (size_t at = 1; at + 1 < body.size(); ++at) {
        char c = body[at];
        if (c != '\\') {
            bytes.push_back(static_cast<uint8_t>(c));
            continue;
        }
        char e = body[++at];
        if (e >= '0' && e <= '7') {
            int value = 0;
            for (int digits = 0; digits < 3 && body[at] >= '0' && body[at] <= '7'; ++digits, ++at)
                value = value * 8 + (body[at] - '0');
            --at;
            bytes.push_back(static_cast<uint8_t>(value));
        } else if (e == 'n') {
            bytes.push_back(10);
        } else if (e == 'r') {
            bytes.push_back(13);
        } else if (e == 't') {
            bytes.push_back(9);
        } else if (e == '"' || e == '\\') {
            bytes.push_back(static_cast<uint8_t>(e));
        } else {
            refuse(line, std::string("unknown escape \\") + e + " in a string");
        }
    }
    return bytes;
}

std::string byte_list(const std::vector<uint8_t>& bytes)
{
    std::string lines;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        lines += "    db ";
        for (size_t i = at; i < bytes.size() && i < at + 16; ++i)
            lines += (i > at ? "," : "") + std::to_string(bytes[i]);
        lines += "\n";
    }
    if (!lines.empty())
        lines.pop_back();
    return lines;
}

std::vector<std::string> lines_of(const std::string& text)
{
    size_t carriage_return = text.find('\r');
    if (carriage_return != std::string::npos) {
        int line = 1;
        for (size_t at = 0; at < carriage_return; ++at)
            line += text[at] == '\n';
        refuse(line, text.compare(carriage_return, 2, "\r\n") == 0
                         ? "CRLF line ends (DOS text): the assembly must have LF line ends"
                         : "a carriage return inside a line");
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Which symbols the file defines (each once), which it exports, which are
// functions.
void read_names(const std::vector<std::string>& lines, source_file& file)
{
    std::map<std::string, int> defined_on;
    auto define = [&](const std::string& name, int line) {
        auto [first, added] = defined_on.emplace(name, line);
        if (!added)
            refuse(line, "the label " + name + " is defined twice (first on line " +
                             std::to_string(first->second) + ")");
        file.defined.insert(name);
    };
    for (size_t index = 0; index < lines.size(); ++index) {
        int line = static_cast<int>(index + 1);
        std::string text = trim(without_comment(lines[index]));
        if (text.rfind(".globl", 0) == 0)
            file.globals.insert(trim(text.substr(6)));
        else if (text.rfind(".type", 0) == 0 && text.find("@function") != std::string::npos)
            file.functions.insert(trim(text.substr(5, text.find(',') - 5)));
        else if (text.rfind(".comm", 0) == 0)
            define(trim(text.substr(5, text.find(',') - 5)), line);
        else if (!text.empty() && text.back() == ':')
            define(text.substr(0, text.size() - 1), line);
    }
}

enum class section { text, data, none };

section section_named(int line, const std::string& argument)
{
    std::string name = argument.substr(0, argument.find(','));
    if (name.size() > 1 && name.front() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.rfind(".init_array", 0) == 0 || name.rfind(".ctors", 0) == 0 ||
        name.rfind(".fini_array", 0) == 0 || name.rfind(".dtors", 0) == 0)
        refuse(line, "global constructors or destructors (" + name +
                         "): nothing would run them in a .COM");
    if (name == ".text" || name.rfind(".text.", 0) == 0)
        return section::text;
    // .bss too: DOS does not clear the memory behind the image, so zeroed
    // variables are built into it.
    if (name.rfind(".rodata", 0) == 0 || name.rfind(".data", 0) == 0 || name.rfind(".bss", 0) == 0)
        return section::data;
    if (name == ".note.GNU-stack")
        return section::none;
    refuse(line, "unknown section " + name);
}

// .byte, .short and .long: one value each, in range for its width.
std::string data_value(int line, const std::string& directive, const std::string& argument,
                       const source_file& file)
{
    std::string symbol;
    long value;
    parse_value(line, argument, symbol, value);
    bool byte = directive == ".byte", word = directive == ".short";
    if (!symbol.empty() && !word)
        refuse(line, "an address in a " + directive + ": addresses are 16 bits");
    bool fits = byte   ? value >= -128 && value <= 255
                : word ? fits_16_bits(value)
                       : value >= -2147483648L && value <= 4294967295L;
    if (!fits)
        refuse(line, "the value " + argument + " does not fit in a " + directive);
    std::string rendered =
        symbol.empty()
            ? std::to_string(value)
            : file.rename(symbol) + (value ? (value > 0 ? "+" : "") + std::to_string(value) : "");
    return std::string(byte ? "    db " : word ? "    dw " : "    dd ") + rendered;
}

// A directive in code or data; section changes `current`.
void read_directive(int line, const std::string& text, section& current, source_file& file)
{
    size_t space = text.find_first_of(" \t");
    std::string directive = text.substr(0, space);
    std::string argument = space == std::string::npos ? "" : trim(text.substr(space));
    if (directive == ".text") {
        current = section::text;
    } else if (directive == ".section") {
        current = section_named(line, argument);
    } else if (directive == ".ident") {
        std::vector<uint8_t> bytes = parse_string(line, argument);
        std::string ident(bytes.begin(), bytes.end());
        if (ident != pinned_clang_version)
            refuse(line, "made by " + ident + ", not by " + pinned_clang_version);
    } else if (directive == ".file" || directive == ".globl" || directive == ".type" ||
               directive == ".size" || directive == ".addrsig" || directive == ".addrsig_sym" ||
               directive == ".p2align" || directive == ".local") {
        // Names and sizes for a linker; x86 needs no alignment.
    } else if (directive == ".comm") {
        // A zeroed variable of its own: built into the image as zeros.
        std::vector<std::string> parts = split_operands(line, argument);
        long size;
        if (parts.size() < 2 || !parse_number(trim(parts[1]), size) || size < 0)
            refuse(line, "cannot read " + text);
        file.data.push_back(file.rename(trim(parts[0])) + ":");
        file.data.push_back("    times " + std::to_string(size) + " db 0");
    } else if (current == section::data && (directive == ".ascii" || directive == ".asciz")) {
        std::vector<uint8_t> bytes = parse_string(line, argument);
        if (directive == ".asciz")
            bytes.push_back(0);
        file.data.push_back(byte_list(bytes));
    } else if (current == section::data && directive == ".zero") {
        long count;
        if (!parse_number(argument, count) || count < 0)
            refuse(line, "cannot read " + text);
        file.data.push_back("    times " + std::to_string(count) + " db 0");
    } else if (current == section::data &&
               (directive == ".byte" || directive == ".short" || directive == ".long")) {
        file.data.push_back(data_value(line, directive, argument, file));
    } else {
        refuse(line,
               "unknown directive " + directive + (current == section::text ? " in code" : ""));
    }
}

// One line of the file, without its comment.
void read_line(int line, const std::string& text, section& current, source_file& file,
               const instruction_set& instructions)
{
    if (text.empty())
        return;
    if (text.back() == ':' && text.find_first_of(" \t\"") == std::string::npos) {
        std::string label = text.substr(0, text.size() - 1);
        if (current == section::text) {
            item mark;
            mark.line = line;
            mark.text = text;
            mark.is_label = true;
            mark.label = label;
            mark.function_start = file.functions.count(label) > 0;
            mark.function_end = label.rfind(".Lfunc_end", 0) == 0;
            file.label_at[label] = file.code.size();
            file.code.push_back(mark);
        } else if (current == section::data) {
            file.data.push_back(file.rename(label) + ":");
        } else {
            refuse(line, "a label in a section that holds nothing: " + label);
        }
    } else if (text[0] == '.') {
        read_directive(line, text, current, file);
    } else if (current != section::text) {
        refuse(line, "an instruction outside the code: " + text);
    } else {
        item instruction = parse_instruction(line, text, instructions);
        // A pair taken as one, decided here once: the pair becomes one item.
        const item* previous = file.code.empty() ? nullptr : &file.code.back();
        if (previous && !previous->is_label) {
            if (const instruction_row* pair =
                    instructions.pair_of(*previous->row, *instruction.row)) {
                instruction.row = pair;
                file.code.pop_back();
            }
        }
        file.code.push_back(instruction);
    }
}

}  // namespace

source_file parse_source(int number, const std::string& name, const std::string& contents,
                         const instruction_set& instructions)
{
    source_file file;
    file.number = number;
    file.name = name;
    std::vector<std::string> lines = lines_of(contents);
    read_names(lines, file);

    section current = section::text;
    for (size_t index = 0; index < lines.size(); ++index) {
        try {
            read_line(static_cast<int>(index + 1), trim(without_comment(lines[index])), current,
                      file, instructions);
        } catch (const std::exception& e) {
            throw translator_bug(name + ":" + std::to_string(index + 1) + ": " + e.what());
        }
    }
    return file;
}
