// The page: one console run by the wall clock (or frame by frame through the
// test hook), its picture on the canvas, its sound through WebAudio, its
// controllers from the keyboard, gamepads and the on-screen keypad.
import createVireoModule from './vireo.js';
import { Audio } from './audio.js';
import { Console } from './console.js';
import { gameFromFiles } from './files.js';
import { Input } from './input.js';
import { Screen } from './screen.js';
import { Storage } from './storage.js';

const FRAMES_PER_SECOND = 894886.25 / 14934;
// After a hidden tab or a long stall the page starts again from now rather
// than racing to catch up.
const MOST_FRAMES_BEHIND = 6;
const MOST_FRAMES_PER_PAINT = 4;
const FREE_DEMO = 'Colours (free demo)';
const ROM_SIZES = { 8192: 'exec.bin', 8704: 'exec.bin', 2048: 'grom.bin', 24576: 'ecs.bin' };

const $ = (id) => document.getElementById(id);

function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
}

class Page {
    async start() {
        this.screen = new Screen($('screen'), $('screen-box'));
        this.input = new Input({
            onChange: (pad, state) => this.console.setPad(pad, state),
            onReset: () => this.reset(),
        });
        this.module = await createVireoModule({
            onLog: (level, text) => { if (level >= 2) this.note(text); },
        });
        try {
            this.storage = await Storage.open();
        } catch (e) {
            this.storage = null;
            this.error(`Nothing can be kept for the next visit: ${e.message}`);
        }
        this.roms = this.storage ? await this.storage.systemRoms().catch(() => ({})) : {};
        try {
            this.console = new Console(this.module, this.roms);
        } catch (e) {
            this.error(`Your system ROMs: ${e.message}; the free ones are used`);
            this.roms = {};
            this.console = new Console(this.module);
        }
        this.useConsole(this.console);
        this.game = { name: FREE_DEMO, image: null, cfg: null };
        this.audio = new Audio(this.console.rate);
        this.paused = false;
        this.manual = false;
        this.debt = 0;
        this.last = null;
        this.showGame();
        this.showRoms();
        this.wire();
        requestAnimationFrame((t) => this.tick(t));
    }

    useConsole(c) {
        this.console = c;
        this.screen.setPalette(c.palette);
        this.stopped = false;
        this.screen.draw(c.frame());
    }

    // ---- running ----

    tick(now) {
        if (this.paused || this.manual) {
            this.last = null;
        } else {
            if (this.last !== null) this.debt += ((now - this.last) / 1000) * FRAMES_PER_SECOND;
            this.last = now;
            if (this.debt > MOST_FRAMES_BEHIND) this.debt = 1;
            let ran = 0;
            while (this.debt >= 1 && ran < MOST_FRAMES_PER_PAINT) {
                this.runOne();
                this.debt -= 1;
                ran++;
            }
            if (ran) this.screen.draw(this.console.frame());
        }
        requestAnimationFrame((t) => this.tick(t));
    }

    runOne() {
        this.input.update();
        if (!this.console.runFrame() && !this.stopped) {
            this.stopped = true;
            this.error(`The game stopped the console: ${this.console.stopMessage()}. Reset or open a game.`);
        }
        this.audio.push(this.console.audio());
    }

    setPaused(on) {
        this.paused = on;
        $('pause').textContent = on ? 'Resume' : 'Pause';
        $('pause').setAttribute('aria-pressed', String(on));
        if (on) this.input.releaseAll();
    }

    reset() {
        this.console.reset();
        this.stopped = false;
        this.note('Reset');
    }

    // ---- messages ----

    error(text) {
        const m = $('message');
        m.textContent = text;
        m.hidden = false;
        console.warn(`vireo: ${text}`);
    }

    note(text) {
        $('message').hidden = true;
        $('note').textContent = text;
    }

    showGame() {
        $('game-name').textContent = this.game.name;
    }

    showRoms() {
        const own = Object.keys(this.roms).sort();
        $('roms-status').textContent = own.length ? `Your ${own.join(', ')} (kept in this browser)` : 'The free system ROMs';
        $('roms-forget').disabled = own.length === 0;
    }

    // ---- games and system ROMs ----

    async openGame(files) {
        try {
            const game = await gameFromFiles(files);
            this.console.load(game.image, game.cfg);
            this.game = game;
            this.stopped = false;
            this.audio.clear();
            this.showGame();
            this.note(`Opened ${game.name}`);
        } catch (e) {
            this.error(`Can't open the game: ${e.message}`);
        }
    }

    async openDemo(name) {
        try {
            const files = [];
            for (const file of name.split('+')) {
                const r = await fetch(`roms/${file}`);
                if (!r.ok) throw new Error(`roms/${file}: ${r.status} ${r.statusText}`);
                files.push(new File([await r.arrayBuffer()], file));
            }
            await this.openGame(files);
        } catch (e) {
            this.error(`Can't open the demo: ${e.message}`);
        }
    }

    // New system ROMs take effect in a new console, which gets the current
    // game again; ROMs the library refuses are neither used nor kept.
    async setRoms(roms) {
        let next;
        try {
            next = new Console(this.module, roms);
            if (this.game.image) next.load(this.game.image, this.game.cfg);
        } catch (e) {
            if (next) next.destroy();
            this.error(`Those system ROMs were not taken: ${e.message}`);
            return;
        }
        this.console.destroy();
        this.useConsole(next);
        this.audio.clear();
        this.roms = roms;
        this.showRoms();
        if (!this.storage) return;
        try {
            for (const name of ['exec.bin', 'grom.bin', 'ecs.bin']) {
                if (roms[name]) await this.storage.put('roms', name, roms[name]);
                else await this.storage.remove('roms', name);
            }
            this.note(Object.keys(roms).length ? 'System ROMs kept for your next visit'
                                                : 'Your system ROMs are forgotten: the free ones play');
        } catch (e) {
            this.error(`The system ROMs are in use but could not be kept: ${e.message}`);
        }
    }

    async addRoms(files) {
        const roms = { ...this.roms };
        for (const file of Array.from(files)) {
            const lower = file.name.toLowerCase();
            const name = ['exec.bin', 'grom.bin', 'ecs.bin'].includes(lower) ? lower : ROM_SIZES[file.size];
            if (!name) {
                this.error(`${file.name}: not a system ROM (exec.bin, grom.bin or ecs.bin)`);
                return;
            }
            roms[name] = new Uint8Array(await file.arrayBuffer());
        }
        await this.setRoms(roms);
    }

    // ---- save states ----

    slot() {
        return Number($('slot').value);
    }

    async saveState() {
        const slot = this.slot();
        try {
            if (!this.storage) throw new Error('this browser keeps nothing');
            await this.storage.saveState(this.game.name, slot, this.console.saveState());
            this.note(`State ${slot} saved`);
        } catch (e) {
            this.error(`State ${slot} not saved: ${e.message}`);
        }
    }

    async loadState() {
        const slot = this.slot();
        try {
            const bytes = this.storage ? await this.storage.loadState(this.game.name, slot) : null;
            if (!bytes) throw new Error('no such state');
            this.console.loadState(bytes);
            this.stopped = false;
            this.audio.clear();
            this.note(`State ${slot} loaded`);
        } catch (e) {
            this.error(`State ${slot}: ${e.message}`);
        }
    }

    stepSlot(by) {
        $('slot').value = String((this.slot() + by + 10) % 10);
        this.note(`State slot ${this.slot()}`);
    }

    // ---- the page's controls ----

    async gesture() {
        if (this.audio.running) return;
        try {
            await this.audio.start();
            $('sound-note').textContent = `Sound on (${this.audio.ctx.sampleRate} Hz).`;
        } catch (e) {
            this.error(`No sound: ${e.message}`);
        }
    }

    pageKey(e, down) {
        if (!down) return false;
        switch (e.code) {
        case 'F11':
            this.screen.toggleFullscreen();
            return true;
        case 'KeyP':
            this.setPaused(!this.paused);
            return true;
        case 'F5':
            this.saveState();
            return true;
        case 'F9':
            this.loadState();
            return true;
        case 'F6':
        case 'F7':
            this.stepSlot(e.code === 'F6' ? -1 : 1);
            return true;
        default:
            return false;
        }
    }

    wire() {
        document.addEventListener('pointerdown', () => this.gesture(), true);
        document.addEventListener('keydown', (e) => {
            this.gesture();
            if (e.target instanceof HTMLSelectElement || e.target instanceof HTMLInputElement) return;
            // The browser's own shortcuts (Ctrl+R, Alt+Left ...) stay the browser's.
            if (e.ctrlKey || e.metaKey || e.altKey) return;
            if (e.repeat && !e.code.startsWith('Arrow')) {
                e.preventDefault();
                return;
            }
            if (this.pageKey(e, true) || (!this.paused && this.input.key(e.code, true, e.shiftKey))) e.preventDefault();
        });
        document.addEventListener('keyup', (e) => {
            if (this.input.key(e.code, false)) e.preventDefault();
        });
        window.addEventListener('blur', () => this.input.releaseAll());

        $('open').addEventListener('click', () => $('file-input').click());
        $('file-input').addEventListener('change', (e) => {
            const files = e.target.files;
            if (files.length) this.openGame(files).finally(() => { e.target.value = ''; });
        });
        $('demo').addEventListener('change', (e) => {
            if (e.target.value) this.openDemo(e.target.value);
            e.target.value = '';
        });
        document.addEventListener('dragover', (e) => {
            e.preventDefault();
            document.body.classList.add('dropping');
        });
        document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
        document.addEventListener('drop', (e) => {
            e.preventDefault();
            document.body.classList.remove('dropping');
            if (e.dataTransfer.files.length) this.openGame(e.dataTransfer.files);
        });

        $('pause').addEventListener('click', () => this.setPaused(!this.paused));
        $('reset').addEventListener('click', () => this.reset());
        $('fullscreen').addEventListener('click', () => this.screen.toggleFullscreen());
        $('save-state').addEventListener('click', () => this.saveState());
        $('load-state').addEventListener('click', () => this.loadState());
        $('roms-open').addEventListener('click', () => $('roms-input').click());
        $('roms-input').addEventListener('change', (e) => {
            const files = e.target.files;
            if (files.length) this.addRoms(files).finally(() => { e.target.value = ''; });
        });
        $('roms-forget').addEventListener('click', () => this.setRoms({}));

        for (const b of document.querySelectorAll('#keypad button')) {
            const key = Number(b.dataset.key);
            const up = () => this.input.keypad(-1);
            b.addEventListener('pointerdown', (e) => {
                e.preventDefault();
                b.setPointerCapture(e.pointerId);
                this.input.keypad(key);
            });
            b.addEventListener('pointerup', up);
            b.addEventListener('pointercancel', up);
            b.addEventListener('lostpointercapture', up);
        }
    }

    // ---- the test hook: frames without the wall clock ----

    testHook() {
        return {
            manual: (on = true) => { this.manual = on; },
            fresh: () => {
                this.console.destroy();
                this.useConsole(new Console(this.module, this.roms));
                this.game = { name: FREE_DEMO, image: null, cfg: null };
                this.showGame();
                this.input.releaseAll();
                this.audio.clear();
                return this.console.frameCount();
            },
            runFrames: (n) => {
                for (let i = 0; i < n; i++) this.runOne();
                this.screen.draw(this.console.frame());
                return this.console.frameCount();
            },
            frameCount: () => this.console.frameCount(),
            peek: (address) => this.console.peek(address),
            canvas: () => base64(this.screen.ctx.getImageData(0, 0, 320, 240).data),
            state: () => base64(this.console.saveState()),
            message: () => ($('message').hidden ? '' : $('message').textContent),
            audio: () => this.audio.stats(),
            recordAudio: async (n) => Array.from(await this.audio.record(n)),
            // Frames per second of the console alone: no picture, no sound.
            bench: (n) => {
                const t0 = performance.now();
                for (let i = 0; i < n; i++) this.console.runFrame();
                const seconds = (performance.now() - t0) / 1000;
                this.console.audio();
                return n / seconds;
            },
        };
    }
}

const page = new Page();
window.vireoTest = page.testHook();
page.start().then(
    () => document.body.classList.add('ready'),
    (e) => {
        $('message').textContent = `vireo could not start: ${e.message}`;
        $('message').hidden = false;
        throw e;
    });
