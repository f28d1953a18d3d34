// The instruction check of VELDRAN.COM: every instruction reachable from
// the entry at 0x100 must be one the 8086 (and so the PCjr's 8088) has.
// DOSBox runs 386 code in its PCjr machine, so passing there proves nothing
// about the CPU; iced-x86 names each instruction's CPU level instead.
//
// Only code is decoded: the walk follows jumps and calls from 0x100 and
// stops at returns, at the end of the program (int 21h with AH = 4Ch just
// before it) and after calls to functions that never return, so the data
// behind the code is never read as instructions.
//
//   node check_8086.mjs FILE.COM   (exit status 1 when a later instruction is found)
import { readFileSync } from "node:fs";
import { argv, exit } from "node:process";

import { CpuidFeature, Decoder, DecoderOptions, FlowControl, Formatter, FormatterSyntax, Mnemonic, OpKind, Register }
    from "iced-x86";

const origin = 0x100;

function decode_at(bytes, address)
{
    const decoder = new Decoder(16, bytes, DecoderOptions.None);
    decoder.ip = BigInt(address);
    decoder.position = address - origin;
    const instruction = decoder.decode();
    decoder.free();
    return instruction;
}

// int 21h right after AH = 4Ch (mov ah, 4Ch or mov ax, 4Cxxh) ends the program.
function ends_program(previous, instruction)
{
    if (!previous || instruction.mnemonic !== Mnemonic.Int || instruction.immediate8 !== 0x21)
        return false;
    if (previous.mnemonic !== Mnemonic.Mov || previous.op1Kind !== OpKind.Immediate8 &&
        previous.op1Kind !== OpKind.Immediate16)
        return false;
    const value = Number(previous.immediate(1));
    return previous.op0Register === Register.AH && value === 0x4c ||
           previous.op0Register === Register.AX && value >> 8 === 0x4c;
}

// Walks one function from its first instruction; calls are followed past
// only when `returns` says their target comes back.
function walk(bytes, start, returns, seen, problems, calls)
{
    const work = [start];
    let reaches_return = false;
    while (work.length > 0) {
        let address = work.pop();
        let previous = null;
        while (!seen.has(address)) {
            if (address < origin || address >= origin + bytes.length) {
                problems.push({ address, text: "(outside the image)", reason: "control leaves the image" });
                break;
            }
            const instruction = decode_at(bytes, address);
            seen.set(address, instruction);
            const next = Number(instruction.nextIP);
            const flow = instruction.flowControl;
            if (flow === FlowControl.Return) {
                reaches_return = true;
                break;
            }
            if (flow === FlowControl.IndirectBranch || flow === FlowControl.IndirectCall) {
                problems.push({ address, instruction, reason: "an indirect jump or call, which the walk cannot follow" });
                break;
            }
            if (flow === FlowControl.UnconditionalBranch || flow === FlowControl.ConditionalBranch ||
                flow === FlowControl.Call) {
                if (!instruction.isJmpNear && !instruction.isJccShortOrNear && !instruction.isCallNear &&
                    instruction.mnemonic !== Mnemonic.Jmp && instruction.mnemonic !== Mnemonic.Jcxz &&
                    instruction.mnemonic !== Mnemonic.Loop) {
                    problems.push({ address, instruction, reason: "a far jump or call" });
                    break;
                }
                const target = Number(instruction.nearBranchTarget);
                if (flow === FlowControl.Call) {
                    calls.add(target);
                    if (!returns.has(target))
                        break;
                } else {
                    work.push(target);
                    if (flow === FlowControl.UnconditionalBranch)
                        break;
                }
            }
            if (flow === FlowControl.Interrupt && ends_program(previous, instruction))
                break;
            previous = instruction;
            address = next;
        }
    }
    return reaches_return;
}

// Returns every reachable instruction (address -> instruction) and the
// problems: instructions later than the 8086, invalid ones, flow the walk
// cannot follow.
export function check_8086(bytes)
{
    // Which functions return is found by repeating the walk until it no
    // longer changes: a call is followed past once its target is seen to
    // reach a ret.
    let returns = new Set();
    for (;;) {
        const seen = new Map();
        const problems = [];
        const functions = new Set([origin]);
        const done = new Set();
        const returning = new Set();
        while (done.size < functions.size) {
            for (const start of [...functions]) {
                if (done.has(start))
                    continue;
                done.add(start);
                const calls = new Set();
                if (walk(bytes, start, returns, new Map(), [], calls))
                    returning.add(start);
                walk(bytes, start, returns, seen, problems, new Set());
                for (const target of calls)
                    functions.add(target);
            }
        }
        const stable = returning.size === returns.size && [...returning].every(a => returns.has(a));
        returns = returning;
        if (!stable)
            continue;
        const formatter = new Formatter(FormatterSyntax.Nasm);
        for (const [address, instruction] of [...seen].sort((a, b) => a[0] - b[0])) {
            const levels = [...instruction.cpuidFeatures()];
            const later = levels.filter(level => level !== CpuidFeature.INTEL8086 &&
                                                 level !== CpuidFeature.INTEL8086_ONLY);
            if (instruction.mnemonic === Mnemonic.INVALID)
                problems.push({ address, instruction, reason: "not a valid instruction" });
            else if (later.length > 0)
                problems.push({ address, instruction,
                                reason: "needs " + later.map(level => CpuidFeature[level]).join(", ") });
        }
        for (const problem of problems)
            if (problem.instruction)
                problem.text = formatter.format(problem.instruction);
        formatter.free();
        problems.sort((a, b) => a.address - b.address);
        return { instructions: seen, problems };
    }
}

// The pause loops among the reachable instructions (nops, then a LOOP back
// to the first of them) whose count is not wholly set just before them.
// LOOP counts down all of CX: a pause that loads CL alone runs CH's leftover
// too, up to 65,280 turns more on a real 8088, which DOSBox's timing hides.
// "Just before" is the straight run of code that falls into the loop, back
// to a jump, a call, a return or a place another jump enters.
export function pauses_without_whole_count(instructions)
{
    const ordered = [...instructions].sort((a, b) => a[0] - b[0]);
    const index_of = new Map(ordered.map(([address], i) => [address, i]));
    const entered = new Set();
    for (const [, instruction] of ordered)
        if (instruction.flowControl === FlowControl.ConditionalBranch ||
            instruction.flowControl === FlowControl.UnconditionalBranch)
            entered.add(Number(instruction.nearBranchTarget));
    const formatter = new Formatter(FormatterSyntax.Nasm);
    const problems = [];
    for (const [address, instruction] of ordered) {
        if (instruction.mnemonic !== Mnemonic.Loop)
            continue;
        const start = index_of.get(Number(instruction.nearBranchTarget));
        const body = ordered.slice(start, index_of.get(address));
        if (start === undefined || !body.every(([, i]) => i.mnemonic === Mnemonic.Nop))
            continue;
        const halves = new Set();
        for (let i = start - 1; i >= 0; --i) {
            const before = ordered[i][1];
            if (Number(before.nextIP) !== ordered[i + 1][0] || i + 1 !== start && entered.has(ordered[i + 1][0]))
                break;
            if (before.mnemonic === Mnemonic.Jcxz)
                continue;
            if (before.flowControl !== FlowControl.Next)
                break;
            if (before.mnemonic === Mnemonic.Mov && before.op0Kind === OpKind.Register) {
                const register = before.op0Register;
                if (register === Register.CX || register === Register.CL)
                    halves.add("CL");
                if (register === Register.CX || register === Register.CH)
                    halves.add("CH");
            }
            if (halves.size === 2)
                break;
        }
        if (halves.size < 2)
            problems.push({ address, text: formatter.format(instruction),
                            reason: `a pause loop that sets ${[...halves].join(" and ") || "no part"} of CX before it` });
    }
    formatter.free();
    return problems;
}

if (import.meta.url === `file://${argv[1]}`) {
    const file = argv[2];
    const { instructions, problems } = check_8086(new Uint8Array(readFileSync(file)));
    for (const problem of problems)
        console.log(`${file}: ${problem.address.toString(16).padStart(4, "0")}h: ${problem.text}: ${problem.reason}`);
    if (problems.length > 0) {
        console.log(`${file}: ${problems.length} of ${instructions.size} reachable instructions are not 8086 ones`);
        exit(1);
    }
    console.log(`${file}: all ${instructions.size} reachable instructions are 8086 instructions`);
}
