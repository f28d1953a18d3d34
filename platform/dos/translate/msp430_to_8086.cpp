#include "platform/dos/translate/msp430_to_8086.h"

#include <stdint.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

const char pinned_clang_version[] = "Debian clang version 14.0.6";

namespace {

// ---------------------------------------------------------------------------
// The register map.  r12..r15 carry arguments and results and r11..r15 are
// the caller's to save, r4..r10 the callee's; r1 is the stack pointer.  Only
// AX, BX, CX and DX have byte halves and only BX, SI, DI and BP can address
// memory, so the registers that clang uses most for bytes go to the byte
// registers, r10 (a byte register and a pointer in the same functions) to
// BX, and the two that clang uses mostly as pointers to SI and DI.  r12 and
// r13 are DX and AX, the port and the value of `out dx, al`.  BP is the
// translator's own scratch register: it holds a base address that is not
// in BX, SI or DI, and the stack pointer for x(r1), which the 8086 cannot
// address.  r4..r9, which clang takes last, are words in memory.
struct register_home {
    int msp430;
    const char* word;
    const char* low;   // nullptr: no byte half
    const char* high;
    bool addresses;    // usable as a base in [reg+disp]
    bool in_memory;
};

const register_home register_map[] = {
    {1, "sp", nullptr, nullptr, false, false},
    {10, "bx", "bl", "bh", true, false},
    {11, "di", nullptr, nullptr, true, false},
    {12, "dx", "dl", "dh", false, false},
    {13, "ax", "al", "ah", false, false},
    {14, "cx", "cl", "ch", false, false},
    {15, "si", nullptr, nullptr, true, false},
    {4, "word [msp430_r4]", "byte [msp430_r4]", "byte [msp430_r4+1]", false, true},
    {5, "word [msp430_r5]", "byte [msp430_r5]", "byte [msp430_r5+1]", false, true},
    {6, "word [msp430_r6]", "byte [msp430_r6]", "byte [msp430_r6+1]", false, true},
    {7, "word [msp430_r7]", "byte [msp430_r7]", "byte [msp430_r7+1]", false, true},
    {8, "word [msp430_r8]", "byte [msp430_r8]", "byte [msp430_r8+1]", false, true},
    {9, "word [msp430_r9]", "byte [msp430_r9]", "byte [msp430_r9+1]", false, true},
};
const char scratch[] = "bp";

const register_home* home_of(int msp430)
{
    for (const register_home& home : register_map)
        if (home.msp430 == msp430)
            return &home;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Flags.  The MSP430's C, Z, N and V sit where the 8086 keeps CF, ZF, SF and
// OF; one bit each here, for both.
enum : unsigned { flag_c = 1, flag_z = 2, flag_n = 4, flag_v = 8, all_flags = 15 };

// The carry-sense rule.  After an add both carries mean "carry out".  After
// a subtract or compare the MSP430's C is set when there was no borrow,
// the 8086's CF when there was one: the senses are opposite.
enum class carry_sense { unknown, same, inverted };

// The flags each 8086 instruction this translator emits writes (CF, ZF, SF,
// OF; PF and AF are never read).  Every instruction the translator or the
// services emit must be listed: an unlisted one is a bug, caught at once.
unsigned flags_written_by_8086(const std::string& mnemonic)
{
    static const std::map<std::string, unsigned> table = {
        {"add", all_flags}, {"adc", all_flags}, {"sub", all_flags}, {"sbb", all_flags},
        {"cmp", all_flags}, {"neg", all_flags},
        {"and", all_flags}, {"or", all_flags}, {"xor", all_flags}, {"test", all_flags},
        {"inc", flag_z | flag_n | flag_v}, {"dec", flag_z | flag_n | flag_v},
        {"sar", all_flags}, {"shr", all_flags}, {"shl", all_flags},
        {"rcr", flag_c | flag_v}, {"rcl", flag_c | flag_v},
        {"clc", flag_c}, {"stc", flag_c}, {"cmc", flag_c},
        {"mov", 0}, {"xchg", 0}, {"lea", 0}, {"not", 0}, {"cbw", 0},
        {"push", 0}, {"pop", 0}, {"pushf", 0}, {"popf", all_flags},
        {"call", all_flags}, {"ret", 0}, {"jmp", 0},
    };
    auto found = table.find(mnemonic);
    if (found == table.end())
        throw std::logic_error("no flag effects listed for 8086 " + mnemonic);
    return found->second;
}

std::string mnemonic_of(const std::string& line)
{
    size_t start = line.find_first_not_of(" \t");
    size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What the translator knows of the flags at a point of the 8086 code.
struct flag_state {
    carry_sense carry = carry_sense::unknown;
    unsigned valid = 0;  // Z, N, V (and C when carry is known)

    void forget() { *this = flag_state(); }
};

// ---------------------------------------------------------------------------
// The platform services (platform/dos/services.asm) as the translator sees
// them: which argument registers each reads, and how wide.  Each service is a
// nasm macro with one parameter per argument, a register or a constant.  A
// service is put in line where it is called once, where every argument is a
// constant, or always when it is one instruction; otherwise the call goes to
// one shared copy.  A service keeps BX (r10) and SP and may change every
// other register and the flags.
struct service_argument {
    int msp430;
    bool byte;
};

struct platform_service {
    const char* symbol;
    const char* macro;
    std::vector<service_argument> arguments;
    bool returns;
    bool always_in_line;
};

const platform_service platform_services[] = {
    {"_Z16select_text_modeh", "select_text_mode", {{12, true}}, true, false},
    {"_Z12place_cursorhhh", "place_cursor", {{12, true}, {13, true}, {14, true}}, true, false},
    {"_Z12teletype_outhhh", "teletype_out", {{12, true}, {13, true}, {14, true}}, true, false},
    {"_Z8wait_keyv", "wait_key", {}, true, false},
    {"_Z19print_dollar_stringPKc", "print_dollar_string", {{12, false}}, true, false},
    {"_Z12exit_programh", "exit_program", {{12, true}}, false, false},
    {"_Z9read_portt", "read_port", {{12, false}}, true, false},
    {"_Z10write_portth", "write_port", {{12, false}, {13, true}}, true, true},
    {"_Z14pause_for_nopsh", "pause_for_nops", {{12, true}}, true, false},
};

const platform_service* service_named(const std::string& symbol)
{
    for (const platform_service& service : platform_services)
        if (symbol == service.symbol)
            return &service;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Parsed MSP430 assembly.
struct refusal {
    int line;
    std::string reason;
};

enum class operand_kind { reg, immediate, absolute, indexed, indirect, post_increment, label };

struct operand {
    operand_kind kind = operand_kind::reg;
    int reg = -1;        // register, or base register
    std::string symbol;  // immediate, absolute, indexed displacement, label
    long offset = 0;

    bool in_memory() const
    {
        return kind == operand_kind::absolute || kind == operand_kind::indexed ||
               kind == operand_kind::indirect || kind == operand_kind::post_increment;
    }
    bool uses_base() const
    {
        return kind == operand_kind::indexed || kind == operand_kind::indirect ||
               kind == operand_kind::post_increment;
    }
};

struct item {
    int line = 0;
    std::string text;
    bool is_label = false;
    std::string label;
    bool function_start = false;
    bool function_end = false;
    std::string op;  // canonical mnemonic (aliases expanded), no .b/.w
    bool byte = false;
    std::vector<operand> operands;
};

[[noreturn]] void refuse(int line, const std::string& reason) { throw refusal{line, reason}; }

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

bool is_symbol_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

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
    if (end < text.size() && !parse_number(text.substr(text[end] == '+' ? end + 1 : end), offset))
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
        return 1;
    if (text == "sr")
        return 2;
    if (text == "pc")
        return 0;
    return -1;
}

operand parse_operand(int line, const std::string& raw)
{
    std::string text = trim(raw);
    operand result;
    if (text.empty())
        refuse(line, "an empty operand");
    if (text[0] == '#') {
        result.kind = operand_kind::immediate;
        parse_value(line, text.substr(1), result.symbol, result.offset);
    } else if (text[0] == '&') {
        result.kind = operand_kind::absolute;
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
    return result;
}

std::vector<std::string> split_operands(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ',') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!trim(current).empty())
        parts.push_back(current);
    return parts;
}

// Every instruction the translator knows, with how many operands it takes.
// The one-operand aliases are spelled out as what they stand for.
struct known_instruction {
    const char* name;
    int operands;
};
const known_instruction known_instructions[] = {
    {"mov", 2}, {"add", 2}, {"addc", 2}, {"sub", 2}, {"subc", 2}, {"cmp", 2},
    {"and", 2}, {"bit", 2}, {"bic", 2}, {"bis", 2}, {"xor", 2},
    {"rra", 1}, {"rrc", 1}, {"sxt", 1}, {"swpb", 1}, {"push", 1}, {"pop", 1},
    {"call", 1}, {"ret", 0}, {"clrc", 0}, {"setc", 0},
    {"jmp", 1}, {"jeq", 1}, {"jne", 1}, {"jhs", 1}, {"jlo", 1}, {"jl", 1}, {"jge", 1}, {"jn", 1},
};

struct alias {
    const char* name;
    const char* stands_for;
    const char* source;  // the implied first operand
};
const alias aliases[] = {
    {"inc", "add", "#1"}, {"incd", "add", "#2"}, {"dec", "sub", "#1"}, {"decd", "sub", "#2"},
    {"tst", "cmp", "#0"}, {"clr", "mov", "#0"}, {"inv", "xor", "#-1"},
    {"jz", "jeq", nullptr}, {"jnz", "jne", nullptr}, {"jc", "jhs", nullptr}, {"jnc", "jlo", nullptr},
};

item parse_instruction(int line, const std::string& text)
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
    std::vector<std::string> parts = split_operands(rest);
    for (const alias& a : aliases) {
        if (name == a.name) {
            name = a.stands_for;
            if (a.source)
                parts.insert(parts.begin(), a.source);
            break;
        }
    }
    const known_instruction* known = nullptr;
    for (const known_instruction& k : known_instructions)
        if (name == k.name)
            known = &k;
    if (!known)
        refuse(line, "unknown instruction '" + name + "'");
    if (static_cast<int>(parts.size()) != known->operands)
        refuse(line, "'" + name + "' with " + std::to_string(parts.size()) + " operands");
    result.op = name;
    for (const std::string& part : parts)
        result.operands.push_back(parse_operand(line, part));
    return result;
}

// ---------------------------------------------------------------------------
// One input file.
struct source_file {
    int number = 0;
    std::string name;
    std::vector<item> code;
    std::vector<std::string> data;  // nasm lines, section .data
    std::set<std::string> globals;
    std::set<std::string> defined;
    std::set<std::string> functions;
    std::map<std::string, size_t> label_at;  // code label -> index in code

    std::string rename(const std::string& symbol) const
    {
        if (symbol.empty() || globals.count(symbol) || !defined.count(symbol))
            return symbol;
        size_t start = symbol.find_first_not_of('.');
        return "f" + std::to_string(number) + "_" + symbol.substr(start);
    }
};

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
    return lines;
}

source_file parse_source(int number, const msp430_source& source)
{
    source_file file;
    file.number = number;
    file.name = source.name;
    std::vector<std::string> lines;
    {
        std::istringstream in(source.text);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    // First the names: which symbols this file defines, which it exports,
    // which are functions.
    for (const std::string& raw : lines) {
        std::string text = trim(without_comment(raw));
        if (text.rfind(".globl", 0) == 0)
            file.globals.insert(trim(text.substr(6)));
        else if (text.rfind(".type", 0) == 0 && text.find("@function") != std::string::npos)
            file.functions.insert(trim(text.substr(5, text.find(',') - 5)));
        else if (text.rfind(".comm", 0) == 0)
            file.defined.insert(trim(text.substr(5, text.find(',') - 5)));
        else if (!text.empty() && text.back() == ':')
            file.defined.insert(text.substr(0, text.size() - 1));
    }

    enum class section { text, data, none } current = section::text;
    std::vector<std::string> pending_data_labels;
    for (size_t index = 0; index < lines.size(); ++index) {
        int line = static_cast<int>(index + 1);
        std::string text = trim(without_comment(lines[index]));
        if (text.empty())
            continue;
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
            continue;
        }
        if (text[0] == '.') {
            size_t space = text.find_first_of(" \t");
            std::string directive = text.substr(0, space);
            std::string argument = space == std::string::npos ? "" : trim(text.substr(space));
            if (directive == ".text") {
                current = section::text;
            } else if (directive == ".section") {
                std::string name = argument.substr(0, argument.find(','));
                if (name.size() > 1 && name.front() == '"')
                    name = name.substr(1, name.size() - 2);
                if (name.rfind(".init_array", 0) == 0 || name.rfind(".ctors", 0) == 0 ||
                    name.rfind(".fini_array", 0) == 0 || name.rfind(".dtors", 0) == 0)
                    refuse(line, "global constructors or destructors (" + name +
                                     "): nothing would run them in a .COM");
                if (name == ".text" || name.rfind(".text.", 0) == 0)
                    current = section::text;
                else if (name.rfind(".rodata", 0) == 0 || name.rfind(".data", 0) == 0 ||
                         name.rfind(".bss", 0) == 0)
                    // .bss too: DOS does not clear the memory behind the
                    // image, so zeroed variables are built into it.
                    current = section::data;
                else if (name == ".note.GNU-stack")
                    current = section::none;
                else
                    refuse(line, "unknown section " + name);
            } else if (directive == ".file" || directive == ".globl" || directive == ".type" ||
                       directive == ".size" || directive == ".ident" || directive == ".addrsig" ||
                       directive == ".addrsig_sym" || directive == ".p2align" || directive == ".local") {
                // Names and sizes for a linker; x86 needs no alignment.
            } else if (directive == ".comm") {
                // A zeroed variable of its own: built into the image as zeros.
                std::vector<std::string> parts = split_operands(argument);
                long size;
                if (parts.size() < 2 || !parse_number(trim(parts[1]), size) || size < 0)
                    refuse(line, "cannot read " + text);
                file.data.push_back(file.rename(trim(parts[0])) + ":");
                file.data.push_back("    times " + std::to_string(size) + " db 0");
            } else if (current == section::data &&
                       (directive == ".byte" || directive == ".short" || directive == ".long" ||
                        directive == ".zero" || directive == ".ascii" || directive == ".asciz")) {
                if (directive == ".ascii" || directive == ".asciz") {
                    std::vector<uint8_t> bytes = parse_string(line, argument);
                    if (directive == ".asciz")
                        bytes.push_back(0);
                    std::string list = byte_list(bytes);
                    if (!list.empty())
                        list.pop_back();
                    file.data.push_back(list);
                } else if (directive == ".zero") {
                    long count;
                    if (!parse_number(argument, count) || count < 0)
                        refuse(line, "cannot read " + text);
                    file.data.push_back("    times " + std::to_string(count) + " db 0");
                } else {
                    std::string symbol;
                    long value;
                    parse_value(line, argument, symbol, value);
                    std::string width = directive == ".byte" ? "db" : directive == ".short" ? "dw" : "dd";
                    if (!symbol.empty() && width != "dw")
                        refuse(line, "an address in a " + directive + ": addresses are 16 bits");
                    std::string rendered = symbol.empty() ? std::to_string(value)
                                                          : file.rename(symbol) +
                                                                (value ? (value > 0 ? "+" : "") + std::to_string(value) : "");
                    file.data.push_back("    " + width + " " + rendered);
                }
            } else {
                refuse(line, "unknown directive " + directive +
                                 (current == section::text ? " in code" : ""));
            }
            continue;
        }
        if (current != section::text)
            refuse(line, "an instruction outside the code: " + text);
        file.code.push_back(parse_instruction(line, text));
    }
    return file;
}

// ---------------------------------------------------------------------------
// What an MSP430 instruction reads and writes, for the two questions the
// translation asks about what follows: is a flag read before it is next
// written, and is a register's high byte?
struct effects {
    uint16_t read_low = 0, read_high = 0;  // register bits
    uint16_t write_high = 0;               // high byte written without being read
    unsigned flags_read = 0, flags_written = 0;
};

uint16_t bit(int reg) { return static_cast<uint16_t>(reg >= 0 ? 1u << reg : 0u); }

bool is_jump(const std::string& op) { return op.size() > 1 && op[0] == 'j'; }

unsigned flags_read_by_jump(const std::string& op)
{
    if (op == "jeq" || op == "jne")
        return flag_z;
    if (op == "jhs" || op == "jlo")
        return flag_c;
    if (op == "jl" || op == "jge")
        return flag_n | flag_v;
    if (op == "jn")
        return flag_n;
    return 0;
}

effects effects_of(const item& it)
{
    effects e;
    if (it.is_label)
        return e;
    auto read_operand = [&](const operand& o, bool byte) {
        if (o.kind == operand_kind::reg) {
            if (o.reg == 2)
                e.flags_read |= all_flags;
            e.read_low |= bit(o.reg);
            if (!byte)
                e.read_high |= bit(o.reg);
        } else if (o.uses_base()) {
            e.read_low |= bit(o.reg);
            e.read_high |= bit(o.reg);
        }
    };
    const std::string& op = it.op;
    if (op == "call") {
        const platform_service* service = service_named(it.operands[0].symbol);
        if (service) {
            for (const service_argument& argument : service->arguments) {
                e.read_low |= bit(argument.msp430);
                if (!argument.byte)
                    e.read_high |= bit(argument.msp430);
            }
        } else {
            e.read_low = e.read_high = bit(12) | bit(13) | bit(14) | bit(15);
        }
        e.write_high = static_cast<uint16_t>((bit(11) | bit(12) | bit(13) | bit(14) | bit(15)) & ~e.read_high);
        e.flags_written = all_flags;
        return e;
    }
    if (op == "ret") {
        e.read_low = e.read_high = bit(12) | bit(13) | bit(14) | bit(15);
        return e;
    }
    if (is_jump(op)) {
        e.flags_read = flags_read_by_jump(op);
        return e;
    }
    if (op == "clrc" || op == "setc") {
        e.flags_written = flag_c;
        return e;
    }
    if (op == "push") {
        read_operand(it.operands[0], it.byte);
        return e;
    }
    if (op == "pop") {
        if (it.operands[0].kind == operand_kind::reg)
            e.write_high = bit(it.operands[0].reg);
        else
            read_operand(it.operands[0], false);
        return e;
    }
    const operand& destination = it.operands.back();
    bool reads_destination = op != "mov";
    bool writes_destination = op != "cmp" && op != "bit";
    if (it.operands.size() == 2)
        read_operand(it.operands[0], it.byte);
    if (op == "sxt")
        read_operand(destination, true);
    else if (op == "swpb")
        read_operand(destination, false);
    else if (destination.kind != operand_kind::reg || reads_destination)
        read_operand(destination, it.byte);
    if (destination.kind == operand_kind::reg && writes_destination && !(e.read_high & bit(destination.reg)))
        e.write_high |= bit(destination.reg);
    if (op == "addc" || op == "subc" || op == "rrc")
        e.flags_read |= flag_c;
    if (op != "mov" && op != "bic" && op != "bis" && op != "swpb")
        e.flags_written = all_flags;
    return e;
}

// ---------------------------------------------------------------------------
class file_translator {
public:
    file_translator(const source_file& file, const std::map<std::string, int>& service_calls,
                    const std::set<std::string>& defined_anywhere)
        : file_(file), service_calls_(service_calls), defined_anywhere_(defined_anywhere)
    {
    }

    struct function_code {
        std::string name;
        std::vector<std::string> lines;
    };

    std::vector<function_code> functions;
    std::set<std::string> shared_services;  // called out of line
    bool reads_status = false;
    mutable std::set<int> memory_registers;  // r4..r9 used

    void run()
    {
        for (size_t index = 0; index < file_.code.size(); ++index) {
            const item& it = file_.code[index];
            if (!it.is_label && it.op == "call" && service_named(it.operands[0].symbol))
                plan_service_call(index);
        }
        for (size_t index = 0; index < file_.code.size(); ++index) {
            const item& it = file_.code[index];
            if (it.is_label) {
                if (it.function_start || functions.empty())
                    functions.push_back({it.function_start ? it.label : "", {}});
                flags_.forget();
                if (!it.function_end)
                    functions.back().lines.push_back(file_.rename(it.label) + ":");
                continue;
            }
            if (functions.empty())
                functions.push_back({"", {}});
            if (deleted_.count(index))
                continue;
            out_.clear();
            translate(index);
            for (const std::string& line : out_)
                functions.back().lines.push_back("    " + line);
        }
    }

private:
    const source_file& file_;
    const std::map<std::string, int>& service_calls_;
    const std::set<std::string>& defined_anywhere_;
    flag_state flags_;
    std::vector<std::string> out_;
    std::set<size_t> deleted_;  // constant loads folded into a service in line
    struct service_call {
        bool in_line = false;
        std::vector<std::string> arguments;  // registers or constants
    };
    std::map<size_t, service_call> service_calls_planned_;
    void plan_service_call(size_t index);

    // Successors of the item at index in the control flow, within its
    // function.
    std::vector<size_t> successors(size_t index) const
    {
        const item& it = file_.code[index];
        std::vector<size_t> next;
        auto fall_through = [&] {
            size_t following = index + 1;
            if (following < file_.code.size() && !file_.code[following].function_start)
                next.push_back(following);
        };
        if (it.is_label) {
            if (!it.function_end)
                fall_through();
            return next;
        }
        if (it.op == "ret")
            return next;
        if (it.op == "call") {
            const platform_service* service = service_named(it.operands[0].symbol);
            if (!service || service->returns)
                fall_through();
            return next;
        }
        if (is_jump(it.op)) {
            auto target = file_.label_at.find(it.operands[0].symbol);
            if (target == file_.label_at.end())
                refuse(it.line, "a jump to " + it.operands[0].symbol + ", which is not in this file");
            next.push_back(target->second);
            if (it.op != "jmp")
                fall_through();
            return next;
        }
        fall_through();
        return next;
    }

    // Whether some path after index reaches an instruction for which
    // `reads` holds before one for which `writes` does.
    bool read_later(size_t index, const std::function<bool(const effects&)>& reads,
                    const std::function<bool(const effects&)>& writes) const
    {
        std::set<size_t> seen;
        std::vector<size_t> work = successors(index);
        while (!work.empty()) {
            size_t at = work.back();
            work.pop_back();
            if (!seen.insert(at).second)
                continue;
            effects e = effects_of(file_.code[at]);
            if (reads(e))
                return true;
            if (writes(e))
                continue;
            for (size_t next : successors(at))
                work.push_back(next);
        }
        return false;
    }

    unsigned flags_live_after(size_t index) const
    {
        unsigned live = 0;
        for (unsigned flag : {flag_c, flag_z, flag_n, flag_v})
            if (read_later(
                    index, [flag](const effects& e) { return (e.flags_read & flag) != 0; },
                    [flag](const effects& e) { return (e.flags_written & flag) != 0; }))
                live |= flag;
        return live;
    }

    // The byte rule.  A byte operation into a register clears bits 15..8 on
    // the MSP430, and clang relies on it; on the 8086 the high half keeps
    // what it had.  The translation clears it where a later instruction
    // reads it, and only there.
    bool high_byte_live_after(size_t index, int reg) const
    {
        uint16_t mask = bit(reg);
        return read_later(
            index, [mask](const effects& e) { return (e.read_high & mask) != 0; },
            [mask](const effects& e) { return (e.write_high & mask) != 0; });
    }

    const register_home& home(int line, int reg) const
    {
        const register_home* found = home_of(reg);
        if (!found) {
            if (reg == 0 || reg == 2 || reg == 3)
                refuse(line, "r" + std::to_string(reg) + " used as a general register");
            refuse(line, "r" + std::to_string(reg) + " has no 8086 home");
        }
        if (found->in_memory)
            memory_registers.insert(reg);
        return *found;
    }

    std::string value(const operand& o) const
    {
        std::string symbol = file_.rename(o.symbol);
        if (symbol.empty())
            return std::to_string(o.offset);
        if (o.offset == 0)
            return symbol;
        return symbol + (o.offset > 0 ? "+" : "") + std::to_string(o.offset);
    }

    std::string immediate(const operand& o, bool byte) const
    {
        if (!o.symbol.empty()) {
                return value(o);
        }
        return std::to_string(static_cast<unsigned long>(o.offset) & (byte ? 0xFFu : 0xFFFFu));
    }

    // An operand placed for one 8086 instruction: its text, and what must
    // come before and after it.
    struct placing {
        std::vector<std::string> before, after;
        std::string restore;  // the exchange back, last of all
        bool scratch_taken = false;
        int swapped_msp430 = -1;             // the register without a byte half ...
        const register_home* stand_in = nullptr;  // ... and the byte register that stands in for it
    };

    std::string register_name(int line, int reg, bool byte, const placing& p) const
    {
        const register_home* h = &home(line, reg);
        if (reg == p.swapped_msp430)
            h = p.stand_in;
        if (byte && !h->low)
            refuse(line, "a byte operation on r" + std::to_string(reg) + ", whose 8086 register " +
                             h->word + " has no byte half");
        return byte ? h->low : h->word;
    }

    std::string place(const item& it, const operand& o, bool byte, placing& p, unsigned flags_live)
    {
        std::string size = byte ? "byte " : "word ";
        switch (o.kind) {
        case operand_kind::reg:
            return register_name(it.line, o.reg, byte, p);
        case operand_kind::immediate:
            return immediate(o, byte);
        case operand_kind::absolute:
            return size + "[" + value(o) + "]";
        case operand_kind::label:
            refuse(it.line, "a label where a value belongs");
        case operand_kind::indexed:
        case operand_kind::indirect:
        case operand_kind::post_increment: {
            const register_home* base = &home(it.line, o.reg);
            if (o.reg == p.swapped_msp430)
                base = p.stand_in;
            std::string base_name = base->word;
            if (!base->addresses) {
                if (p.scratch_taken)
                    refuse(it.line, "two operands that both need BP as their base");
                p.scratch_taken = true;
                p.before.push_back(std::string("mov ") + scratch + ", " + base->word);
                base_name = scratch;
            }
            std::string displacement = o.kind == operand_kind::indexed ? value(o) : "0";
            if (o.kind == operand_kind::post_increment) {
                int step = byte ? 1 : 2;
                if (base->in_memory) {
                    p.after.push_back(std::string("lea ") + scratch + ", [" + scratch + "+" +
                                      std::to_string(step) + "]");
                    p.after.push_back(std::string("mov ") + base->word + ", " + scratch);
                } else if (!flags_live && base->addresses) {
                    for (int i = 0; i < step; ++i)
                        p.after.push_back(std::string("inc ") + base->word);
                } else {
                    p.after.push_back(std::string("lea ") + base->word + ", [" + base_name + "+" +
                                      std::to_string(step) + "]");
                }
            }
            return size + "[" + base_name + (displacement == "0" ? "" : "+" + displacement) + "]";
        }
        }
        refuse(it.line, "an operand the translator cannot place");
    }

    // A register operand the 8086 cannot use as it stands: r11 or r15 (DI,
    // SI) in a byte operation, or r4..r9 (in memory) where the other operand
    // is in memory too.  For the length of the instruction it is exchanged
    // with a register that the instruction does not name (xchg leaves the
    // flags alone, and takes a word in memory as well).
    void stand_in_for_registers(const item& it, placing& p)
    {
        std::set<int> named;
        int needs = -1;
        auto in_memory = [](const operand& o) {
            return o.in_memory() || (o.kind == operand_kind::reg && home_of(o.reg) && home_of(o.reg)->in_memory);
        };
        bool both_in_memory = it.operands.size() == 2 && in_memory(it.operands[0]) && in_memory(it.operands[1]);
        for (const operand& o : it.operands) {
            if (o.kind == operand_kind::reg || o.uses_base())
                named.insert(o.reg);
            if (o.kind != operand_kind::reg || !home_of(o.reg))
                continue;
            const register_home& h = *home_of(o.reg);
            bool must = (it.byte && !h.low) || (h.in_memory && both_in_memory);
            // The destination, when both could.
            if (must && (needs < 0 || !(it.byte && !home_of(needs)->low)))
                needs = o.reg;
        }
        for (const operand& o : it.operands)
            if (it.byte && o.kind == operand_kind::reg && o.reg != needs && home_of(o.reg) && !home_of(o.reg)->low)
                refuse(it.line, "a byte operation between two registers without byte halves");
        if (needs < 0)
            return;
        for (int candidate : {10, 13, 14, 12}) {
            if (!named.count(candidate)) {
                p.swapped_msp430 = needs;
                p.stand_in = home_of(candidate);
                std::string swap = std::string("xchg ") + p.stand_in->word + ", " + home(it.line, needs).word;
                p.before.insert(p.before.begin(), swap);
                p.restore = swap;
                return;
            }
        }
        refuse(it.line, "no byte register free to stand in for r" + std::to_string(needs));
    }

    void emit(const std::string& line) { out_.push_back(line); }

    // Emits before + main + after, and works out what the MSP430 flags are
    // afterwards.  `produces` are the MSP430 flags the main 8086 instruction
    // computes as the MSP430 instruction would (with `sense` for C); the
    // MSP430 instruction writes `msp_writes`.  Flags the MSP430 instruction
    // leaves alone but the 8086 code changes are saved around it when a
    // later instruction reads them.
    void finish(size_t index, const placing& p, const std::vector<std::string>& main, unsigned msp_writes,
                unsigned produces, carry_sense sense)
    {
        unsigned live = flags_live_after(index);
        unsigned changed = 0;
        for (const std::string& line : p.before)
            changed |= flags_written_by_8086(mnemonic_of(line));
        for (const std::string& line : main)
            changed |= flags_written_by_8086(mnemonic_of(line));
        unsigned after_changed = 0;
        for (const std::string& line : p.after)
            after_changed |= flags_written_by_8086(mnemonic_of(line));
        bool save = ((changed | after_changed) & ~msp_writes & live & current_valid()) != 0;
        if (save)
            emit("pushf");
        for (const std::string& line : p.before)
            emit(line);
        for (const std::string& line : main)
            emit(line);
        for (const std::string& line : p.after)
            emit(line);
        if (!p.restore.empty())
            emit(p.restore);
        unsigned made = msp_writes & produces & ~after_changed;
        if (save) {
            emit("popf");
            changed = after_changed = 0;
            made = 0;
        }
        flag_state next = flags_;
        unsigned kept = current_valid() & ~msp_writes & ~changed & ~after_changed;
        unsigned valid = kept | made;
        next.valid = valid & ~flag_c;
        if (valid & flag_c)
            next.carry = (made & flag_c) ? sense : flags_.carry;
        else
            next.carry = carry_sense::unknown;
        flags_ = next;
    }

    unsigned current_valid() const
    {
        return flags_.valid | (flags_.carry != carry_sense::unknown ? unsigned{flag_c} : 0u);
    }

    void require_flags(const item& it, unsigned needed) const
    {
        unsigned missing = needed & ~current_valid();
        if (!missing)
            return;
        std::string names;
        for (auto [flag, name] : {std::pair<unsigned, const char*>{flag_c, "C"}, {flag_z, "Z"},
                                  {flag_n, "N"}, {flag_v, "V"}})
            if (missing & flag)
                names += names.empty() ? name : std::string(", ") + name;
        refuse(it.line, "'" + it.text + "' reads the flag(s) " + names +
                            ", which the 8086 code before it does not reproduce (after a label, a call, "
                            "or an instruction whose 8086 form sets them differently)");
    }

    void translate(size_t index);
    void translate_call(size_t index);
    void translate_status_read(size_t index);
    void high_byte_clear(size_t index, const item& it, placing& p);
};

void file_translator::high_byte_clear(size_t index, const item& it, placing& p)
{
    const operand& destination = it.operands.back();
    if (!it.byte || destination.kind != operand_kind::reg)
        return;
    if (!high_byte_live_after(index, destination.reg))
        return;
    const register_home* h = &home(it.line, destination.reg);
    if (destination.reg == p.swapped_msp430)
        h = p.stand_in;
    // mov leaves the flags alone.
    p.after.push_back(std::string("mov ") + h->high + ", 0");
}

// The status register read as a value: clang does so for the carry of
// 32-bit adds and compares.  status_word.asm builds the MSP430's layout
// (C bit 0, Z bit 1, N bit 2, V bit 8) in BP from the 8086 flags, which it
// keeps; CF is turned to the MSP430's sense around it.
void file_translator::translate_status_read(size_t index)
{
    const item& it = file_.code[index];
    require_flags(it, all_flags);
    reads_status = true;
    placing p;
    std::vector<std::string> main;
    if (flags_.carry == carry_sense::inverted)
        main.push_back("cmc");
    main.push_back("call msp430_status_word");
    if (flags_.carry == carry_sense::inverted)
        main.push_back("cmc");
    const operand& destination = it.operands[1];
    if (destination.kind != operand_kind::reg || it.byte)
        refuse(it.line, "the status register read into anything but a whole register");
    std::string target = register_name(it.line, destination.reg, false, p);
    if (it.op == "mov") {
        main.push_back("mov " + target + ", " + scratch);
    } else if (it.op == "bic") {
        main.push_back(std::string("not ") + scratch);
        main.push_back("and " + target + ", " + scratch);
    } else {
        refuse(it.line, "the status register read by '" + it.op + "'");
    }
    // The call and cmc pairs leave every flag as it was.
    unsigned live = flags_live_after(index);
    bool save = it.op == "bic" && (live & current_valid());
    if (save)
        emit("pushf");
    for (const std::string& line : main)
        emit(line);
    if (save)
        emit("popf");
    else if (it.op == "bic")
        flags_.forget();
}

// Arguments loaded with a constant in the same straight run of code, and
// not read before the call, go to the service's macro as the constant where
// it is put in line, and the load goes: the call ends their life (the caller
// does not keep r12..r15).
void file_translator::plan_service_call(size_t index)
{
    const item& it = file_.code[index];
    const platform_service* service = service_named(it.operands[0].symbol);
    service_call plan;
    std::vector<size_t> folded;
    std::vector<std::string> registers;
    bool all_constant = true;
    for (const service_argument& argument : service->arguments) {
        const register_home& h = home(it.line, argument.msp430);
        registers.push_back(argument.byte ? h.low : h.word);
        long found = -1;
        for (long at = static_cast<long>(index) - 1; at >= 0; --at) {
            const item& before = file_.code[static_cast<size_t>(at)];
            if (before.is_label || before.op == "call" || is_jump(before.op))
                break;
            effects e = effects_of(before);
            bool writes = before.operands.size() == 2 && before.operands[1].kind == operand_kind::reg &&
                          before.operands[1].reg == argument.msp430;
            if (writes && before.op == "mov" && before.operands[0].kind == operand_kind::immediate) {
                found = at;
                break;
            }
            if (writes || ((e.read_low | e.read_high | e.write_high) & bit(argument.msp430)))
                break;
        }
        if (found >= 0) {
            const item& load = file_.code[static_cast<size_t>(found)];
            plan.arguments.push_back(immediate(load.operands[0], argument.byte));
            folded.push_back(static_cast<size_t>(found));
        } else {
            plan.arguments.push_back(registers.back());
            all_constant = false;
        }
    }
    auto calls = service_calls_.find(service->symbol);
    plan.in_line = service->always_in_line || all_constant ||
                   (calls != service_calls_.end() && calls->second == 1);
    if (plan.in_line)
        deleted_.insert(folded.begin(), folded.end());
    else
        plan.arguments = registers;
    service_calls_planned_[index] = plan;
}

void file_translator::translate_call(size_t index)
{
    const item& it = file_.code[index];
    const operand& target = it.operands[0];
    if (target.kind != operand_kind::immediate || target.symbol.empty() || target.offset != 0)
        refuse(it.line, "an indirect call ('" + it.text + "')");
    const platform_service* service = service_named(target.symbol);
    if (!service) {
        if (!defined_anywhere_.count(target.symbol) && !file_.defined.count(target.symbol))
            refuse(it.line, "a call to " + target.symbol +
                                ", which no input defines: a runtime helper or library function "
                                "with no 8086 version");
        emit("call " + file_.rename(target.symbol));
        flags_.forget();
        return;
    }
    const service_call& plan = service_calls_planned_.at(index);
    if (plan.in_line) {
        std::string list;
        for (size_t i = 0; i < plan.arguments.size(); ++i)
            list += (i ? ", " : " ") + plan.arguments[i];
        emit(service->macro + list);
    } else {
        shared_services.insert(service->symbol);
        emit(std::string("call ") + service->symbol);
    }
    flags_.forget();
}

void file_translator::translate(size_t index)
{
    const item& it = file_.code[index];
    const std::string& op = it.op;
    unsigned live = flags_live_after(index);

    if (op == "ret") {
        emit("ret");
        return;
    }
    if (op == "call") {
        translate_call(index);
        return;
    }
    if (is_jump(op)) {
        std::string target = file_.rename(it.operands[0].symbol);
        require_flags(it, flags_read_by_jump(op));
        bool same = flags_.carry == carry_sense::same;
        std::string jump = op == "jmp" ? "jmp"
                         : op == "jeq" ? "je"
                         : op == "jne" ? "jne"
                         : op == "jhs" ? (same ? "jc" : "jnc")
                         : op == "jlo" ? (same ? "jnc" : "jc")
                         : op == "jl"  ? "jl"
                         : op == "jge" ? "jge"
                                       : "js";
        emit(jump + " " + target);
        return;
    }
    if (op == "clrc" || op == "setc") {
        // clrc then rrc is a logical shift right; the shift does both.
        if (op == "clrc" && index + 1 < file_.code.size() && file_.code[index + 1].op == "rrc" &&
            !file_.code[index + 1].is_label)
            return;
        placing p;
        finish(index, p, {op == "clrc" ? "clc" : "stc"}, flag_c, flag_c, carry_sense::same);
        return;
    }

    placing p;
    stand_in_for_registers(it, p);
    const operand& destination = it.operands.back();
    if (op != "push" && (destination.kind == operand_kind::immediate || destination.kind == operand_kind::label))
        refuse(it.line, "a constant as the destination");
    if (op != "push" && destination.kind == operand_kind::reg && (destination.reg == 0 || destination.reg == 2))
        refuse(it.line, destination.reg == 0 ? "an indirect jump (a write to the program counter)"
                                             : "a write to the status register");

    if (op == "push" || op == "pop") {
        if (it.byte)
            refuse(it.line, "a byte push or pop");
        const operand& o = it.operands[0];
        if (op == "push" && o.kind == operand_kind::immediate) {
            // push of a constant needs a 186.
            finish(index, p, {std::string("mov ") + scratch + ", " + immediate(o, false),
                              std::string("push ") + scratch}, 0, 0, carry_sense::unknown);
            return;
        }
        if (o.uses_base() && o.reg == 1)
            refuse(it.line, "a push or pop of a stack operand");
        std::string text = place(it, o, false, p, live);
        finish(index, p, {op + " " + text}, 0, 0, carry_sense::unknown);
        return;
    }

    if (op == "sxt" || op == "swpb") {
        if (destination.kind != operand_kind::reg)
            refuse(it.line, "'" + op + "' of a memory operand");
        const register_home& h = home(it.line, destination.reg);
        if (destination.reg == 1)
            refuse(it.line, "'" + op + "' of the stack pointer");
        std::vector<std::string> main;
        std::string via_ax = std::string("xchg ax, ") + h.word;
        if (op == "sxt") {
            // cbw sets no flags, where sxt sets all four: they are unknown after.
            if (destination.reg != 13)
                main.push_back(via_ax);
            main.push_back("cbw");
            if (destination.reg != 13)
                main.push_back(via_ax);
            finish(index, p, main, all_flags, 0, carry_sense::unknown);
        } else {
            if (h.low && !h.in_memory) {
                main.push_back(std::string("xchg ") + h.low + ", " + h.high);
            } else {
                main = {via_ax, "xchg al, ah", via_ax};
            }
            finish(index, p, main, 0, 0, carry_sense::unknown);
        }
        return;
    }

    if (op == "rra" || op == "rrc") {
        std::string text = place(it, destination, it.byte, p, live);
        bool logical = op == "rrc" && index > 0 && file_.code[index - 1].op == "clrc" &&
                       !file_.code[index - 1].is_label;
        high_byte_clear(index, it, p);
        if (op == "rra") {
            // sar by one: CF is the bit shifted out, OF is 0, as rra's V.
            finish(index, p, {"sar " + text + ", 1"}, all_flags, all_flags, carry_sense::same);
        } else if (logical) {
            // shr by one sets OF to the old top bit, where rrc clears V.
            finish(index, p, {"shr " + text + ", 1"}, all_flags, flag_c | flag_z | flag_n, carry_sense::same);
        } else {
            require_flags(it, flag_c);
            std::vector<std::string> main;
            if (flags_.carry == carry_sense::inverted)
                main.push_back("cmc");
            // rcr sets neither ZF nor SF.
            main.push_back("rcr " + text + ", 1");
            finish(index, p, main, all_flags, flag_c, carry_sense::same);
        }
        return;
    }

    // The two-operand instructions.  MSP430 `op src, dst` is 8086 `op dst, src`.
    const operand& source = it.operands[0];
    if (source.kind == operand_kind::reg && source.reg == 2) {
        translate_status_read(index);
        return;
    }
    if (source.kind == operand_kind::label)
        refuse(it.line, "a label where a value belongs");
    if (source.kind == operand_kind::post_increment && destination.kind == operand_kind::reg &&
        destination.reg == source.reg)
        refuse(it.line, "a post-increment of the destination register");

    bool byte = it.byte;
    auto in_8086_memory = [&](const operand& o) {
        return o.in_memory() ||
               (o.kind == operand_kind::reg && o.reg != p.swapped_msp430 && home(it.line, o.reg).in_memory);
    };
    std::string src = place(it, source, byte, p, live);
    if (in_8086_memory(source) && in_8086_memory(destination)) {
        // Through BP, which then holds the source: the destination cannot
        // use it as its base, nor a post-increment through it.
        if (byte)
            refuse(it.line, "a byte operation between two memory operands");
        if (source.kind == operand_kind::post_increment && !home(it.line, source.reg).addresses)
            refuse(it.line, "a post-increment through BP into memory");
        p.before.push_back(std::string("mov ") + scratch + ", " + src);
        src = scratch;
        p.scratch_taken = true;
    }
    std::string dst = place(it, destination, byte, p, live);
    bool same_register = source.kind == operand_kind::reg && destination.kind == operand_kind::reg &&
                         source.reg == destination.reg;
    bool destination_register = destination.kind == operand_kind::reg &&
                                (destination.reg == p.swapped_msp430 || !home(it.line, destination.reg).in_memory);
    long constant = source.kind == operand_kind::immediate && source.symbol.empty() ? source.offset : 0x10000;
    long small = byte ? (constant & 0xFF) : (constant & 0xFFFF);

    if (op == "mov") {
        std::vector<std::string> main;
        if (byte && same_register) {
            // mov.b rN, rN only clears the high byte.
        } else if (byte && destination_register && source.kind == operand_kind::immediate &&
                   high_byte_live_after(index, destination.reg)) {
            main.push_back("mov " + register_name(it.line, destination.reg, false, p) + ", " +
                           immediate(source, true));
            finish(index, p, main, 0, 0, carry_sense::unknown);
            return;
        } else if (!byte && destination_register && constant == 0 && !(live & current_valid())) {
            main.push_back("xor " + dst + ", " + dst);
        } else {
            main.push_back("mov " + dst + ", " + src);
        }
        high_byte_clear(index, it, p);
        finish(index, p, main, 0, 0, carry_sense::unknown);
        return;
    }
    if (op == "bis" || op == "bic") {
        std::vector<std::string> main;
        if (op == "bis") {
            main.push_back("or " + dst + ", " + src);
        } else if (source.kind == operand_kind::immediate && source.symbol.empty()) {
            main.push_back("and " + dst + ", " + std::to_string(~small & (byte ? 0xFF : 0xFFFF)));
        } else if (!byte && !p.scratch_taken) {
            main.push_back(std::string("mov ") + scratch + ", " + src);
            main.push_back(std::string("not ") + scratch);
            main.push_back("and " + dst + ", " + scratch);
        } else {
            refuse(it.line, "bic with a source that is not a constant, in bytes or through BP");
        }
        high_byte_clear(index, it, p);
        finish(index, p, main, 0, 0, carry_sense::unknown);
        return;
    }

    // add, addc, sub, subc, cmp, and, bit, xor.
    std::vector<std::string> main;
    unsigned produces = all_flags;
    carry_sense sense = carry_sense::same;
    if (op == "add" || op == "sub") {
        bool add = op == "add";
        sense = add ? carry_sense::same : carry_sense::inverted;
        // inc and dec leave CF alone, where add and sub set C.
        bool by_one = constant == 1 && !(live & flag_c);
        bool by_two = constant == 2 && !(live & flag_c) && destination_register;
        if (by_one || by_two) {
            produces = flag_z | flag_n | flag_v;
            main.push_back((add ? "inc " : "dec ") + dst);
            if (by_two)
                main.push_back((add ? "inc " : "dec ") + dst);
        } else {
            main.push_back((add ? "add " : "sub ") + dst + ", " + src);
        }
    } else if (op == "addc" || op == "subc") {
        require_flags(it, flag_c);
        bool add = op == "addc";
        sense = add ? carry_sense::same : carry_sense::inverted;
        if (flags_.carry != sense)
            main.push_back("cmc");
        main.push_back((add ? "adc " : "sbb ") + dst + ", " + src);
    } else if (op == "cmp") {
        sense = carry_sense::inverted;
        if (constant == 0 && destination_register)
            // CF = 0 after test, the borrow-sense C of a compare with zero.
            main.push_back("test " + dst + ", " + dst);
        else
            main.push_back("cmp " + dst + ", " + src);
    } else if (op == "and" || op == "bit" || op == "xor") {
        // The MSP430 sets C to "not zero" after these and V after xor when
        // both operands were negative; the 8086 clears CF and OF.  and and
        // bit clear V as well.
        produces = op == "xor" ? (flag_z | flag_n) : (flag_z | flag_n | flag_v);
        sense = carry_sense::unknown;
        std::string mnemonic = op == "and" ? "and " : op == "bit" ? "test " : "xor ";
        main.push_back(mnemonic + dst + ", " + src);
    } else {
        refuse(it.line, "unknown instruction '" + op + "'");
    }
    if (op != "cmp" && op != "bit")
        high_byte_clear(index, it, p);
    finish(index, p, main, all_flags, produces, sense);
}

}  // namespace

translation translate_to_8086(const std::vector<msp430_source>& sources, const std::string& entry)
{
    translation result;
    std::vector<source_file> files;
    size_t current = 0;
    // What to do, after the reason: the forms come from one clang.
    auto refused = [&](const std::string& name, const std::string& text, const refusal& r) {
        result.error = name + ":" + std::to_string(r.line) + ": " + r.reason +
                       ".  The translator knows the forms that " + pinned_clang_version + " emits";
        std::string ident;
        size_t at = text.find(".ident");
        if (at != std::string::npos) {
            size_t open = text.find('"', at), close = text.find('"', open + 1);
            if (open != std::string::npos && close != std::string::npos)
                ident = text.substr(open + 1, close - open - 1);
        }
        if (!ident.empty() && ident != pinned_clang_version)
            result.error += " (this file is from " + ident + ")";
        result.error += ": add a new form to platform/dos/translate with a case in "
                        "tests/dos/translate_test.cpp, or rewrite the source so it is not needed";
    };
    try {
        for (; current < sources.size(); ++current)
            files.push_back(parse_source(static_cast<int>(current + 1), sources[current]));
    } catch (const refusal& r) {
        refused(sources[current].name, sources[current].text, r);
        return result;
    }

    std::set<std::string> defined_anywhere;
    std::map<std::string, int> service_calls;
    for (const source_file& file : files) {
        for (const std::string& symbol : file.globals)
            if (file.defined.count(symbol))
                defined_anywhere.insert(symbol);
        for (const item& it : file.code)
            if (!it.is_label && it.op == "call" && service_named(it.operands[0].symbol))
                ++service_calls[it.operands[0].symbol];
    }

    std::vector<std::string> entry_code, other_code;
    std::set<std::string> shared;
    bool reads_status = false;
    std::set<int> memory_registers;
    std::string data;
    for (current = 0; current < files.size(); ++current) {
        const source_file& file = files[current];
        try {
            file_translator translator(file, service_calls, defined_anywhere);
            translator.run();
            for (const auto& function : translator.functions) {
                std::vector<std::string>& code = function.name == entry ? entry_code : other_code;
                code.insert(code.end(), function.lines.begin(), function.lines.end());
            }
            shared.insert(translator.shared_services.begin(), translator.shared_services.end());
            reads_status = reads_status || translator.reads_status;
            memory_registers.insert(translator.memory_registers.begin(), translator.memory_registers.end());
        } catch (const refusal& r) {
            refused(file.name, sources[current].text, r);
            return result;
        }
        for (const std::string& line : file.data)
            data += line + "\n";
    }
    if (entry_code.empty()) {
        result.error = "no input defines the entry function " + entry;
        return result;
    }

    std::string nasm = "; Generated by translate_msp430 from clang's MSP430 assembly; do not edit.\n"
                       "section .text\n";
    for (const std::string& line : entry_code)
        nasm += line + "\n";
    for (const std::string& line : other_code)
        nasm += line + "\n";
    for (const platform_service& service : platform_services) {
        if (!shared.count(service.symbol))
            continue;
        nasm += std::string(service.symbol) + ":\n    " + service.macro;
        for (size_t i = 0; i < service.arguments.size(); ++i) {
            const register_home* h = home_of(service.arguments[i].msp430);
            nasm += std::string(i ? ", " : " ") + (service.arguments[i].byte ? h->low : h->word);
        }
        nasm += "\n    ret\n";
    }
    if (reads_status)
        nasm += "%include \"status_word.asm\"\n";
    nasm += "section .data\n" + data;
    for (int reg : memory_registers)
        nasm += "msp430_r" + std::to_string(reg) + ":\n    dw 0\n";
    result.nasm = nasm;
    return result;
}
