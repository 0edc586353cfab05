// The page's own logic in Node.js, without a browser: the zip reader that
// takes untrusted archives, the queue keeper that holds the sound queue
// against a drifting audio clock, and the controller mapping.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Audio, QueueKeeper } from '../../src/web/page/audio.js';
import { gameFromFiles } from '../../src/web/page/files.js';
import { Input, discDirection } from '../../src/web/page/input.js';
import { makeZip } from './zip.mjs';

const bin = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) & 255);
const cfg = '[mapping]\n$0000 - $0095 = $5000\n';
const files = (entries) => Object.entries(entries).map(([name, bytes]) => new File([bytes], name));

describe('games from the files the user gives', () => {
    const good = [
        { what: 'a .rom alone', given: { 'game.rom': bin }, name: 'game.rom', cfg: null },
        { what: 'a .bin with the .cfg of its name', given: { 'x.cfg': 'wrong', 'Game.BIN': bin, 'game.cfg': cfg },
          name: 'Game.BIN', cfg },
        { what: 'a .bin without a .cfg', given: { 'game.bin': bin, 'other.cfg': cfg }, name: 'game.bin', cfg: null },
        { what: 'a zip, deflated, in a folder', given: { 'g.zip': makeZip({ 'd/game.bin': bin, 'd/game.cfg': cfg }) },
          name: 'g.zip/d/game.bin', cfg },
        { what: 'a zip, stored', given: { 'g.zip': makeZip({ 'game.int': bin }, { deflate: false }) },
          name: 'g.zip/game.int', cfg: null },
    ];
    for (const c of good) {
        test(c.what, async () => {
            const game = await gameFromFiles(files(c.given));
            assert.equal(game.name, c.name);
            assert.deepEqual(game.image, bin);
            assert.equal(game.cfg, c.cfg);
        });
    }

    const zip = makeZip({ 'game.bin': bin });
    const stored = makeZip({ 'game.bin': bin }, { deflate: false });
    const patched = (bytes, offset, value) => {
        const out = Uint8Array.from(bytes);
        new DataView(out.buffer).setUint32(offset, value, true);
        return out;
    };
    const centralAt = (bytes) => new DataView(bytes.buffer, bytes.byteOffset).getUint32(bytes.length - 6, true);
    const bad = [
        { what: 'nothing', given: {}, message: /no file given/ },
        { what: 'a .cfg alone', given: { 'game.cfg': cfg }, message: /needs its game image/ },
        { what: 'no game', given: { 'notes.txt': 'hello' }, message: /no game in it/ },
        { what: 'a cut archive', given: { 'g.zip': zip.subarray(0, zip.length - 10) }, message: /not a readable zip/ },
        { what: 'a tiny archive', given: { 'g.zip': zip.subarray(0, 12) }, message: /not a readable zip/ },
        { what: 'a central directory past the end', given: { 'g.zip': patched(zip, zip.length - 6, 0x7fffffff) },
          message: /not a readable zip/ },
        { what: 'a member past the end', given: { 'g.zip': patched(stored, centralAt(stored) + 20, 1 << 30) },
          message: /not a readable zip/ },
        { what: 'a wrong CRC', given: { 'g.zip': patched(zip, centralAt(zip) + 16, 12345) }, message: /CRC/ },
        { what: 'a member larger than it says', given: { 'g.zip': patched(zip, centralAt(zip) + 24, 100) },
          message: /larger than the archive says/ },
        { what: 'a member smaller than it says', given: { 'g.zip': patched(zip, centralAt(zip) + 24, 400) },
          message: /shorter than the archive says/ },
        { what: 'a stored member of the wrong size', given: { 'g.zip': patched(stored, centralAt(stored) + 24, 299) },
          message: /not a readable zip/ },
        { what: 'damaged deflate data', given: { 'g.zip': (() => { const z = Uint8Array.from(zip); z[40] ^= 0xff; z[41] ^= 0xff; return z; })() },
          message: /damaged in the archive/ },
        { what: 'an unknown method', given: { 'g.zip': (() => { const z = Uint8Array.from(zip); z[centralAt(z) + 10] = 14; return z; })() },
          message: /compression method 14/ },
        { what: 'a zip with only a .cfg', given: { 'g.zip': makeZip({ 'game.cfg': cfg }) }, message: /needs its game image/ },
    ];
    for (const c of bad) {
        test(`refused: ${c.what}`, async () => {
            await assert.rejects(gameFromFiles(files(c.given)), c.message);
        });
    }
});

describe('the sound queue against the audio clock', () => {
    const RATE = 44100;
    const FPS = 894886.25 / 14934;
    const perFrame = RATE / FPS;

    // Each frame the audio thread takes 128-sample quanta at its own clock,
    // `drift` off the console's, then the page adds the frame's samples and
    // steers by the level. Returns the levels seen after the first ten
    // seconds and the samples the device found missing.
    function play(drift, seconds) {
        const target = Math.ceil((3 * RATE) / FPS);
        const keeper = new QueueKeeper(target);
        let queued = 0, owed = 0, made = 0, starved = 0, playing = false;
        const levels = [];
        for (let frame = 0; frame < seconds * FPS; frame++) {
            if (playing) {
                owed += perFrame * (1 + drift);
                for (; owed >= 128; owed -= 128) {
                    const take = Math.min(128, queued);
                    starved += 128 - take;
                    queued -= take;
                }
            }
            const want = Math.round((frame + 1) * perFrame) - made;
            made += want;
            queued += keeper.resample(new Int16Array(want).fill(1000)).length;
            if (playing) keeper.steer(queued);
            else playing = queued >= target;
            if (frame > 10 * FPS) levels.push(queued);
        }
        return { target, levels, starved };
    }

    for (const drift of [0, 0.003, -0.003, 0.02, -0.02, 0.05, -0.05]) {
        test(`an audio clock ${(drift * 100).toFixed(1)} % off plays without gaps, the queue near its target`, () => {
            const { target, levels, starved } = play(drift, 120);
            assert.equal(starved, 0, 'the device ran dry');
            const mean = levels.reduce((s, v) => s + v, 0) / levels.length;
            assert.ok(Math.abs(mean / target - 1) < 0.15, `mean level ${mean.toFixed(0)}, target ${target}`);
            assert.ok(Math.max(...levels) < 2 * target, `the queue grew to ${Math.max(...levels)}`);
        });
    }

    test('the page counts what it sends the audio thread and cuts a burst back to the target', async () => {
        const audio = new Audio(RATE);
        const channel = new MessageChannel();
        const got = [];
        channel.port2.onmessage = (e) => got.push(e.data);
        audio.ctx = { state: 'running', currentTime: 0 };
        audio.node = { port: channel.port1 };
        const frame = new Int16Array(Math.round(perFrame)).fill(1000);
        let most = 0;
        try {
            audio.push(frame);
            audio.push(frame);
            assert.ok(Math.abs(audio.level() - 2 * frame.length) <= 2, `level ${audio.level()} after two frames`);
            for (let i = 0; i < 20; i++) {
                audio.push(frame);
                most = Math.max(most, audio.level());
            }
            await new Promise((resolve) => setTimeout(resolve, 50));
        } finally {
            channel.port1.close();
        }
        assert.ok(most <= 3 * audio.target, `the queue reached ${most}, target ${audio.target}`);
        const sent = got.filter((m) => m.samples).reduce((n, m) => n + m.samples.length, 0);
        assert.equal(sent, 22 * frame.length, 'every sample reaches the audio thread');
        assert.ok(got.some((m) => m.cut === audio.target), 'the audio thread is told to cut back');
    });

    test('at a ratio of one every sample comes out unchanged', () => {
        const keeper = new QueueKeeper(100);
        const input = Int16Array.from({ length: 500 }, (_, i) => ((i * 977) % 65536) - 32768);
        const out = keeper.resample(input);
        assert.equal(out.length, input.length);
        out.forEach((v, i) => assert.equal(v, input[i] / 32768));
    });
});

describe('controllers', () => {
    test('directions as the disc\'s sixteen, east first, counter-clockwise', () => {
        const cases = [
            [[0, 0], -1], [[1, 0], 0], [[1, 1], 2], [[0, 1], 4], [[-1, 1], 6], [[-1, 0], 8],
            [[-1, -1], 10], [[0, -1], 12], [[1, -1], 14], [[0.92, 0.38], 1], [[0.92, -0.38], 15],
        ];
        for (const [[x, y], disc] of cases) assert.equal(discDirection(x, y), disc, `(${x}, ${y})`);
    });

    // The page's Input with gamepads of our own making; returns what the
    // left and right controllers were last set to, and the RESET presses.
    function rig() {
        const seen = { pads: [null, null], resets: 0, gamepads: [] };
        globalThis.navigator = { getGamepads: () => seen.gamepads };
        seen.input = new Input({ onChange: (pad, s) => { seen.pads[pad] = s; }, onReset: () => { seen.resets++; } });
        return seen;
    }
    const gamepad = (buttons = [], axes = [0, 0]) => ({
        buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: buttons.includes(i) })), axes,
    });
    const state = (disc, key, action) => ({ disc, key, action });

    test('the desktop\'s default keys', () => {
        const cases = [
            [['KeyA'], state(-1, 1, 0)], [['KeyW'], state(-1, 11, 0)], [['KeyY'], state(-1, -1, 1)],
            [['KeyX'], state(-1, -1, 2)], [['KeyB'], state(-1, -1, 4)], [['ArrowUp'], state(4, -1, 0)],
            [['ArrowLeft', 'ArrowDown'], state(10, -1, 0)], [['ArrowLeft', 'ArrowRight'], state(-1, -1, 0)],
            [['KeyX', 'KeyB', 'ArrowRight'], state(0, -1, 6)],
        ];
        for (const [keys, want] of cases) {
            const r = rig();
            for (const k of keys) assert.equal(r.input.key(k, true), true, k);
            assert.deepEqual(r.pads[0], want, keys.join('+'));
            for (const k of keys) r.input.key(k, false);
            assert.deepEqual(r.pads[0], state(-1, -1, 0), `${keys.join('+')} released`);
        }
        const r = rig();
        assert.equal(r.input.key('KeyZ', true), false, 'a key of no controller is left to the browser');
        r.input.key('KeyQ', true);
        r.input.key('KeyQ', true);
        r.input.key('KeyQ', false);
        assert.equal(r.resets, 1, 'Q is RESET, once per press');
    });

    test('gamepads: the standard layout, the stick, the second pad on the right controller', () => {
        const cases = [
            [[gamepad([0])], 0, state(-1, -1, 2)], [[gamepad([1])], 0, state(-1, -1, 4)],
            [[gamepad([2])], 0, state(-1, 1, 0)], [[gamepad([3])], 0, state(-1, -1, 1)],
            [[gamepad([5])], 0, state(-1, 11, 0)], [[gamepad([12, 15])], 0, state(2, -1, 0)],
            [[gamepad([], [0, 1])], 0, state(12, -1, 0)], [[gamepad([], [0.3, 0])], 0, state(-1, -1, 0)],
            [[gamepad(), gamepad([13, 0])], 1, state(12, -1, 2)],
        ];
        for (const [pads, which, want] of cases) {
            const r = rig();
            r.gamepads = pads;
            r.input.update();
            assert.deepEqual(r.pads[which] ?? state(-1, -1, 0), want, JSON.stringify(pads.map((p) => p.axes)));
        }
        const r = rig();
        r.gamepads = [gamepad([4])];
        r.input.update();
        r.input.update();
        r.gamepads = [gamepad()];
        r.input.update();
        assert.equal(r.resets, 1, 'the left shoulder is RESET, once per press');
    });

    test('digits, numpad, Delete and the numpad\'s Enter type on the keypad, with Shift on the right controller', () => {
        const cases = [
            ['Digit7', false, 0, 7], ['Digit0', false, 0, 0], ['Numpad3', false, 0, 3], ['Numpad0', false, 0, 0],
            ['Delete', false, 0, 10], ['NumpadDecimal', false, 0, 10], ['NumpadEnter', false, 0, 11],
            ['Digit5', true, 1, 5], ['NumpadEnter', true, 1, 11],
        ];
        for (const [code, shift, pad, key] of cases) {
            const r = rig();
            assert.equal(r.input.key(code, true, shift), true, code);
            assert.deepEqual(r.pads[pad], state(-1, key, 0), `${shift ? 'Shift+' : ''}${code}`);
            assert.equal(r.pads[1 - pad], null, `${code}: the other controller untouched`);
            // Shift let go first: the key still plays the controller it began on.
            r.input.key(code, false, false);
            assert.deepEqual(r.pads[pad], state(-1, -1, 0), `${code} released`);
        }
        const r = rig();
        r.input.key('ArrowLeft', true);
        r.input.key('Digit2', true);
        assert.deepEqual(r.pads[0], state(8, 2, 0), 'a digit with the disc');
    });

    test('the on-screen keypad holds its key with the keyboard\'s disc', () => {
        const r = rig();
        r.input.key('ArrowRight', true);
        r.input.keypad(10);
        assert.deepEqual(r.pads[0], state(0, 10, 0));
        r.input.keypad(-1);
        assert.deepEqual(r.pads[0], state(0, -1, 0));
        r.input.releaseAll();
        assert.deepEqual(r.pads[0], state(-1, -1, 0));
    });
});
