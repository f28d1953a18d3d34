// The instruction check on VELDRAN.COM, and on a small program that shows
// it finds a 386 instruction on the way and reads nothing off the way.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { check_8086 } from "./check_8086.mjs";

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

test("a 386 instruction behind a jump and a call is found, bytes off the way are not read", () => {
    const { instructions, problems } = check_file("USES_386_COM");
    assert.deepEqual(problems.map(p => [p.text, p.reason]), [["movzx ax,bl", "needs INTEL386"]]);
    // mov, test, jz, call, jmp, call, mov, int, and the called movzx, ret.
    assert.equal(instructions.size, 10);
});
