// The page in the system's Chromium (headless), served from 127.0.0.1, its
// frames stepped through the page's test hook and compared with native
// libvireo run for the same frames and inputs (web_reference).
//
// VIREO_WEB_SITE: the built page; VIREO_WEB_REFERENCE: the native program;
// VIREO_CHROMIUM: the browser (default /usr/bin/chromium);
// VIREO_WEB_ROMS: a folder with system ROMs to give the page (the free
// ones); VIREO_WEB_BENCH_CART: a .bin (with its .cfg) to time as well.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { chromium } from 'playwright-core';

import { startServer } from './server.mjs';
import { makeZip } from './zip.mjs';

const SITE = process.env.VIREO_WEB_SITE;
const REFERENCE = process.env.VIREO_WEB_REFERENCE;
const CHROMIUM = process.env.VIREO_CHROMIUM || '/usr/bin/chromium';
const BENCH_CART = process.env.VIREO_WEB_BENCH_CART;
const ROMS = process.env.VIREO_WEB_ROMS;
const WIDTH = 320, HEIGHT = 240;
const FREE_DEMO = 'Colours (free demo)';
// The demo's tune starts on A: a tone period of 254, 894886.25 / (8 x 254) Hz.
const FIRST_NOTE_HZ = 894886.25 / (8 * 254);

let server, browser, page;
const problems = [];

async function native(args) {
    const { stdout } = await promisify(execFile)(REFERENCE, args.map(String), { maxBuffer: 1 << 24 });
    return JSON.parse(stdout);
}

// The canvas the page shows for native libvireo's frame: colours from its
// palette, the picture centred, black around it.
function expectedCanvas(ref) {
    const rgba = new Uint8Array(WIDTH * HEIGHT * 4);
    for (let i = 0; i < WIDTH * HEIGHT; i++) rgba[i * 4 + 3] = 255;
    const pixels = Buffer.from(ref.pixels, 'base64');
    const top = (HEIGHT - ref.height) >> 1, left = (WIDTH - ref.width) >> 1;
    for (let y = 0; y < ref.height; y++) {
        for (let x = 0; x < ref.width; x++) {
            const c = ref.palette[pixels[y * ref.width + x]];
            const o = ((top + y) * WIDTH + left + x) * 4;
            rgba[o] = c >> 16;
            rgba[o + 1] = (c >> 8) & 255;
            rgba[o + 2] = c & 255;
        }
    }
    return rgba;
}

function assertSameCanvas(shown, want) {
    let differ = 0, first = -1;
    for (let i = 0; i < want.length; i += 4) {
        if (shown[i] !== want[i] || shown[i + 1] !== want[i + 1] || shown[i + 2] !== want[i + 2] ||
            shown[i + 3] !== want[i + 3]) {
            if (first < 0) first = i / 4;
            differ++;
        }
    }
    assert.equal(differ, 0, `${differ} pixels differ, the first at x ${first % WIDTH}, y ${Math.floor(first / WIDTH)}`);
}

const hook = (name, ...args) => page.evaluate(([n, a]) => window.vireoTest[n](...a), [name, args]);
const canvas = async () => Buffer.from(await hook('canvas'), 'base64');
const shownMessage = () => hook('message');
const gameName = () => page.textContent('#game-name');
const clearMessage = () => page.evaluate(() => {
    const m = document.getElementById('message');
    m.hidden = true;
    m.textContent = '';
});

// Does `action` and waits for the page's note `text`, or for an error in
// its place.
async function noted(action, text) {
    await clearMessage();
    await action();
    await page.waitForFunction((t) => document.getElementById('note').textContent === t ||
        !document.getElementById('message').hidden, text);
    assert.equal(await shownMessage(), '', `in place of "${text}"`);
}

before(async () => {
    assert.ok(SITE && REFERENCE && ROMS, 'VIREO_WEB_SITE, VIREO_WEB_REFERENCE and VIREO_WEB_ROMS name the page, ' +
              'the native program and the system ROMs to give');
    server = await startServer(SITE);
    const args = ['--mute-audio'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await chromium.launch({ executablePath: CHROMIUM, args });
    page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    await page.goto(server.url);
    await page.waitForSelector('body.ready', { timeout: 60000 });
    await hook('manual', true);
});

after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
});

test('the page starts on the free demo, without errors', async () => {
    assert.equal(await gameName(), FREE_DEMO);
    assert.equal(await shownMessage(), '');
    assert.deepEqual(problems, []);
});

test('the picture is native libvireo\'s after the same frames and controller changes', async () => {
    assert.equal(await hook('fresh'), 0);
    await hook('runFrames', 50);
    await page.keyboard.down('ArrowRight');
    await hook('runFrames', 30);
    await page.keyboard.up('ArrowRight');
    await page.keyboard.down('KeyB');
    assert.equal(await hook('runFrames', 21), 101);
    await page.keyboard.up('KeyB');
    // The disc east from frame 50, then the right action button alone.
    const ref = await native(['frame', 101, '50:0:0:-1:0', '80:0:-1:-1:4']);
    assert.equal(ref.frames, 101);
    assertSameCanvas(await canvas(), expectedCanvas(ref));
});

// Gamepads as navigator.getGamepads() will give them: per pad the indices
// of the buttons held and the axes.
const holdGamepads = (pads) => page.evaluate((given) => {
    const made = given.map((p, index) => ({
        index, connected: true, mapping: 'standard', axes: p.axes || [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, (_, b) => ({ pressed: (p.buttons || []).includes(b), value: 0 })),
    }));
    navigator.getGamepads = () => made;
}, pads);

test('keys, the on-screen keypad and gamepads reach the game\'s controllers', async () => {
    // The demo keeps the last bytes it read from the controllers' ports at
    // $110 (right) and $111 (left): the complement of the code of what is
    // held.
    const LEFT = 0x111, RIGHT = 0x110;
    const cases = [
        { keys: [], read: 0xff },
        { keys: ['KeyA'], read: 0x7e }, // keypad 1
        { keys: ['KeyW'], read: 0xd7 }, // keypad Enter
        { keys: ['KeyY'], read: 0x5f }, // top action button
        { keys: ['KeyX'], read: 0x9f }, // lower left
        { keys: ['KeyB'], read: 0x3f }, // lower right
        { keys: ['ArrowRight'], read: 0xfd }, // the disc east
        { keys: ['ArrowUp', 'ArrowRight'], read: 0xe9 }, // north-east
        { keys: ['KeyA', 'KeyY'], read: 0x5e }, // keypad 1 with the top button
        { keys: ['Digit9'], read: 0xdb }, // keypad 9
        { keys: ['NumpadEnter'], read: 0xd7 },
        { keys: ['Shift', 'Digit3'], at: RIGHT, read: 0xde }, // the right controller's keypad 3
        { keypad: '5', read: 0xbd },
        { keypad: 'Clear', read: 0x77 },
        // Gamepads as the Gamepad API shows them: buttons and axes.
        { pads: [{ buttons: [1] }], read: 0x3f }, // east face button: lower right
        { pads: [{ axes: [0, -1] }], read: 0xfb }, // the stick up: the disc north
        { pads: [{}, { buttons: [2] }], at: RIGHT, read: 0x7e }, // the second pad's keypad 1
    ];
    await hook('fresh');
    await hook('runFrames', 5);
    for (const c of cases) {
        const what = c.keypad ? `keypad ${c.keypad}` : c.pads ? `gamepads ${JSON.stringify(c.pads)}`
                                                               : c.keys.join('+') || 'nothing';
        if (c.pads) await holdGamepads(c.pads);
        if (c.keypad) {
            const button = page.locator('#keypad button', { hasText: new RegExp(`^${c.keypad}$`) });
            await button.scrollIntoViewIfNeeded();
            const box = await button.boundingBox();
            await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
            await page.mouse.down();
        }
        for (const k of c.keys || []) await page.keyboard.down(k);
        await hook('runFrames', 3);
        const at = c.at ?? LEFT, other = at === LEFT ? RIGHT : LEFT;
        assert.equal(await hook('peek', at), c.read, what);
        assert.equal(await hook('peek', other), 0xff, `${what}: the other controller`);
        for (const k of (c.keys || []).reverse()) await page.keyboard.up(k);
        if (c.keypad) await page.mouse.up();
        if (c.pads) await holdGamepads([]);
        await hook('runFrames', 3);
        assert.equal(await hook('peek', at), 0xff, `${what} released`);
    }
});

test('a state saved in a slot resumes exactly, also after the page is loaded again', async () => {
    await hook('fresh');
    await hook('runFrames', 40);
    await page.selectOption('#slot', '3');
    await noted(() => page.click('#save-state'), 'State 3 saved');
    const saved = await hook('state');
    await hook('runFrames', 45);
    const later = { canvas: await canvas(), state: await hook('state') };

    await noted(() => page.click('#load-state'), 'State 3 loaded');
    assert.ok((await hook('state')) === saved, 'the state loaded is the state saved');
    await hook('runFrames', 45);
    assert.ok((await hook('state')) === later.state, 'the same state after the same frames');
    assert.ok((await canvas()).equals(later.canvas), 'the picture after the loaded state');

    // IndexedDB keeps it for the next visit.
    await page.reload();
    await page.waitForSelector('body.ready', { timeout: 60000 });
    await hook('manual', true);
    await hook('fresh');
    await page.selectOption('#slot', '3');
    await noted(() => page.keyboard.press('F9'), 'State 3 loaded');
    await hook('runFrames', 45);
    assert.ok((await hook('state')) === later.state, 'the same state after the same frames, in a new visit');

    // An empty slot, and a damaged state that the console refuses, leave
    // the game as it was.
    const damaged = Buffer.from(saved, 'base64');
    damaged[damaged.length >> 1] ^= 0x5a;
    await page.evaluate(async ([key, bytes]) => {
        const db = await new Promise((resolve, reject) => {
            const r = indexedDB.open('vireo', 1);
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
        });
        const t = db.transaction('states', 'readwrite');
        t.objectStore('states').put({ bytes: Uint8Array.from(bytes), saved: Date.now() }, key);
        await new Promise((resolve) => { t.oncomplete = resolve; });
        db.close();
    }, [`${FREE_DEMO}#8`, Array.from(damaged)]);
    for (const slot of ['7', '8']) {
        const kept = await hook('state');
        await page.selectOption('#slot', slot);
        await clearMessage();
        await page.click('#load-state');
        await page.waitForFunction((s) => document.getElementById('message').textContent.startsWith(`State ${s}:`), slot);
        assert.ok((await hook('state')) === kept, `slot ${slot}: the console as it was`);
        const n = await hook('frameCount');
        assert.equal(await hook('runFrames', 5), n + 5, `slot ${slot}: the game goes on`);
        assert.ok(!(await shownMessage()).includes('stopped'), `slot ${slot}`);
    }
});

test('games open through the file input; a bad one is refused and the game goes on', async () => {
    const roms = path.join(SITE, 'roms');
    await hook('fresh');
    await page.setInputFiles('#file-input', path.join(roms, 'balls.rom'));
    await page.waitForFunction(() => document.getElementById('game-name').textContent === 'balls.rom');
    assert.equal(await hook('runFrames', 60), 60);
    assertSameCanvas(await canvas(), expectedCanvas(await native(['frame', 60, '--game', path.join(roms, 'balls.rom')])));

    const bin = await readFile(path.join(roms, 'colours.bin'));
    const cfg = await readFile(path.join(roms, 'colours.cfg'));
    await page.setInputFiles('#file-input', {
        name: 'colours.zip', mimeType: 'application/zip', buffer: makeZip({ 'colours.bin': bin, 'colours.cfg': cfg }),
    });
    await page.waitForFunction(() => document.getElementById('game-name').textContent === 'colours.zip/colours.bin');
    assert.equal(await shownMessage(), '');

    const bad = [
        { what: 'a damaged zip', files: [{ name: 'broken.zip', mimeType: 'application/zip', buffer: Buffer.from('PK\x03\x04 not really') }] },
        { what: 'an image the library refuses', files: [{ name: 'tiny.bin', mimeType: 'application/octet-stream', buffer: Buffer.from([1]) }] },
        { what: 'a .cfg alone', files: [{ name: 'lonely.cfg', mimeType: 'text/plain', buffer: cfg }] },
    ];
    for (const c of bad) {
        const before = await hook('runFrames', 1);
        await clearMessage();
        await page.setInputFiles('#file-input', c.files);
        await page.waitForFunction(() => document.getElementById('message').textContent.startsWith("Can't open the game"));
        assert.equal(await gameName(), 'colours.zip/colours.bin', c.what);
        assert.equal(await hook('runFrames', 10), before + 10, c.what);
        assert.ok(!(await shownMessage()).includes('stopped'), c.what);
    }
});

test('the sound plays through WebAudio at the console\'s rate, the tune\'s first note at its pitch', async (t) => {
    await page.click('#screen'); // a gesture: browsers start sound only then
    await page.waitForFunction(() => window.vireoTest.audio().state === 'running', null, { timeout: 30000 });
    await hook('fresh');
    await hook('manual', false);
    // 8192 samples of what the audio thread plays from the start: the boot,
    // then the first note (12 frames, 0.2 s).
    const samples = await page.evaluate(() => window.vireoTest.recordAudio(8192));
    // Played on for a while, the queue stays within its bounds: the page
    // knows what it has sent and what was played.
    await page.waitForTimeout(2500);
    const stats = await hook('audio');
    await hook('manual', true);
    t.diagnostic(`after 2.5 s: queued ${stats.queued} (target ${stats.target}), resampling step ${stats.step.toFixed(4)}, ` +
                 `${stats.gaps} gaps`);
    assert.equal(stats.rate, 44100);
    assert.ok(stats.queued <= 3 * stats.target + 1024, `${stats.queued} samples queued, target ${stats.target}`);

    const high = Math.max(...samples), low = Math.min(...samples);
    assert.ok(high - low > 0.01, `the note is heard (from ${low} to ${high})`);
    // Rising crossings of the middle level, with a little hysteresis.
    const mid = (high + low) / 2, band = (high - low) / 8;
    const rises = [];
    let below = true;
    samples.forEach((s, i) => {
        if (below && s > mid + band) {
            rises.push(i);
            below = false;
        } else if (!below && s < mid - band) {
            below = true;
        }
    });
    assert.ok(rises.length > 10, `${rises.length} periods heard`);
    // The median period: a gap in the playing (a busy machine) spoils one
    // period, not the measure.
    const periods = rises.slice(1).map((r, i) => r - rises[i]).sort((a, b) => a - b);
    const hz = stats.rate / periods[periods.length >> 1];
    t.diagnostic(`the first note at ${hz.toFixed(1)} Hz over ${rises.length} periods`);
    assert.ok(Math.abs(hz / FIRST_NOTE_HZ - 1) < 0.03, `the first note at ${hz.toFixed(1)} Hz, not ${FIRST_NOTE_HZ.toFixed(1)} Hz`);
});

test('frames per second of vireo_run_frame in WebAssembly and natively', async (t) => {
    // The free demo, and the busiest benchmark cartridge when the build has
    // it (eight moving objects, every card rewritten every frame).
    const games = [{ name: 'the free demo', files: null }];
    if (BENCH_CART) {
        games.push({ name: path.basename(BENCH_CART),
                     files: [BENCH_CART, BENCH_CART.replace(/\.bin$/, '.cfg')] });
    }
    const frames = 3000;
    for (const g of games) {
        await hook('fresh');
        if (g.files) {
            await page.setInputFiles('#file-input', g.files);
            await page.waitForFunction((n) => document.getElementById('game-name').textContent === n, path.basename(g.files[0]));
        }
        await hook('bench', 60); // compiled and warm
        // Taken in turns, the best of five each: the machine may be busy.
        let wasm = 0, fps = 0;
        for (let round = 0; round < 5; round++) {
            wasm = Math.max(wasm, await hook('bench', frames));
            fps = Math.max(fps, (await native(['bench', frames, ...(g.files ? ['--game', g.files[0]] : [])])).fps);
        }
        t.diagnostic(`${g.name}: WebAssembly ${wasm.toFixed(0)} frames/s, native ${fps.toFixed(0)} frames/s, ` +
                     `ratio ${(wasm / fps).toFixed(2)} (best of five each)`);
        // Both far faster than the console's own 59.92 frames per second.
        assert.ok(wasm > 120 && fps > 120, `${g.name}: ${wasm} and ${fps} frames per second`);
    }
});

test('pause, reset and dropped files', async () => {
    // The demo counts the words of its tune at $140; a reset starts it over.
    await hook('fresh');
    await hook('runFrames', 120);
    const played = await hook('peek', 0x140);
    assert.ok(played > 2, `the tune went on to word ${played}`);
    await page.click('#reset');
    await hook('runFrames', 20);
    assert.ok((await hook('peek', 0x140)) < played, 'the tune starts over after Reset');

    // Paused, the wall clock runs no frames.
    await hook('manual', false);
    await page.click('#pause');
    const held = await hook('frameCount');
    await page.waitForTimeout(300);
    assert.equal(await hook('frameCount'), held, 'no frames while paused');
    await page.click('#pause');
    await page.waitForFunction((n) => window.vireoTest.frameCount() > n + 5, held);
    await hook('manual', true);

    // Files dropped on the page open as from the file input.
    const rom = await readFile(path.join(SITE, 'roms', 'balls.rom'));
    await page.evaluate((bytes) => {
        const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(bytes)], 'dropped.rom'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, Array.from(rom));
    await page.waitForFunction(() => document.getElementById('game-name').textContent === 'dropped.rom');
});

test('system ROMs of the user\'s are kept for the next visit, and refused ones are not taken', async () => {
    const given = (name, bytes) => ({ name, mimeType: 'application/octet-stream', buffer: bytes });
    const exec = await readFile(path.join(ROMS, 'exec.bin'));
    const grom = await readFile(path.join(ROMS, 'grom.bin'));
    assert.match(await page.textContent('#roms-status'), /^The free system ROMs/);

    await clearMessage();
    await page.setInputFiles('#roms-input', [given('exec.bin', exec.subarray(0, 100))]);
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Those system ROMs were not taken'));
    assert.match(await page.textContent('#roms-status'), /^The free system ROMs/);
    const n = await hook('frameCount');
    assert.equal(await hook('runFrames', 5), n + 5, 'the game goes on');

    await noted(() => page.setInputFiles('#roms-input', [given('exec.bin', exec), given('grom.bin', grom)]),
                'System ROMs kept for your next visit');
    await page.reload();
    await page.waitForSelector('body.ready', { timeout: 60000 });
    await hook('manual', true);
    assert.match(await page.textContent('#roms-status'), /^Your exec\.bin, grom\.bin/);
    // The same bytes as the free ROMs: the same picture as native libvireo's.
    await hook('fresh');
    await hook('runFrames', 30);
    assertSameCanvas(await canvas(), expectedCanvas(await native(['frame', 30])));

    await noted(() => page.click('#roms-forget'), 'Your system ROMs are forgotten: the free ones play');
    await page.reload();
    await page.waitForSelector('body.ready', { timeout: 60000 });
    await hook('manual', true);
    assert.match(await page.textContent('#roms-status'), /^The free system ROMs/);
});

test('no errors in the page over the whole run', () => {
    assert.deepEqual(problems, []);
});
