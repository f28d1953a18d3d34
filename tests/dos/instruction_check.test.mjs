// The instruction check on VELDRAN.COM, and on small programs that show it
// finds 186 and 386 instructions on the way and reads nothing off the way,
// and that it finds a pause loop counting a CX it set only half of.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { Mnemonic } from "iced-x86";

import { check_8086, pauses_without_whole_count } from "./check_8086.mjs";

function check_file(variable)
{
    const path = process.env[variable];
    assert.ok(path, `${variable} names the .COM to check`);
    return check_8086(new Uint8Array(readFileSync(path)));
}

test("every instruction reachable in VELDRAN.COM is an 8086 one", () => {
    const { instructions, problems } = check_file("VELDRAN_COM");
    assert.deepEqual(problems.map(p => `${p.address.toString(16)}h ${p.text}: ${p.reason}`), []);
    assert.ok(instructions.size > 0);
});

test("186 and 386 instructions behind a jump and a call are found, bytes off the way are not read", () => {
    const { instructions, problems } = check_file("USES_386_COM");
    assert.deepEqual(problems.map(p => [p.text, p.reason]),
                     [["movzx ax,bl", "needs INTEL386"], ["push 5", "needs INTEL186"],
                      ["shl ax,3", "needs INTEL186"]]);
    // mov, test, jz, call, jmp, call, mov, int, and the called movzx, push,
    // shl, pop, ret.
    assert.equal(instructions.size, 13);
});

test("every pause loop in VELDRAN.COM sets all of CX before it", () => {
    const { instructions } = check_file("VELDRAN_COM");
    const problems = pauses_without_whole_count(instructions);
    assert.deepEqual(problems.map(p => `${p.address.toString(16)}h ${p.text}: ${p.reason}`), []);
    const loops = [...instructions.values()].filter(i => i.mnemonic === Mnemonic.Loop);
    assert.ok(loops.length > 0, "VELDRAN.COM has pause loops to check");
});

test("a pause loop that loads CL alone is found, and only that one", () => {
    const { instructions } = check_file("PAUSES_COM");
    assert.deepEqual(pauses_without_whole_count(instructions).map(p => [p.address, p.reason]),
                     [[0x109, "a pause loop that sets CL of CX before it"]]);
});
