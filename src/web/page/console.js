// One console of the WebAssembly library: the page's view of vireo.h. Every
// failure comes back as an Error carrying the library's own message, and a
// failed call leaves the console as it was.
const ERROR_SIZE = 512;
const ROM_DIR = '/system';

export class Console {
    // `module` is the instantiated WebAssembly module; `roms` maps exec.bin,
    // grom.bin and ecs.bin to their bytes, each optional (the free one
    // otherwise).
    constructor(module, roms = {}, { ecs = false, voice = false } = {}) {
        this.m = module;
        this.error = module._malloc(ERROR_SIZE);
        this.scratch = module._malloc(16);
        const paths = ['exec.bin', 'grom.bin', 'ecs.bin'].map((name) => this.romFile(name, roms[name]));
        const strings = paths.map((p) => this.cString(p));
        try {
            this.ptr = module._web_create(...strings, ecs ? 1 : 0, voice ? 1 : 0, this.error, ERROR_SIZE);
        } finally {
            strings.forEach((s) => module._free(s));
        }
        if (!this.ptr) {
            const message = this.message();
            this.freeBuffers();
            throw new Error(message);
        }
        this.rate = module._vireo_audio_rate(this.ptr);
        this.audioMax = this.rate; // the library keeps about a second
        this.audioBuffer = module._malloc(this.audioMax * 2);
        this.palette = Console.palette(module);
    }

    static palette(module) {
        const p = module._malloc(16 * 4);
        module._vireo_palette(p);
        const rgb = Array.from(new Uint32Array(module.HEAPU8.buffer, p, 16));
        module._free(p);
        return rgb;
    }

    romFile(name, bytes) {
        if (!bytes) return '';
        const FS = this.m.FS;
        try {
            FS.mkdir(ROM_DIR);
        } catch {
            // already there
        }
        const path = `${ROM_DIR}/${name}`;
        FS.writeFile(path, bytes);
        return path;
    }

    cString(text) {
        const bytes = new TextEncoder().encode(text);
        const p = this.m._malloc(bytes.length + 1);
        this.m.HEAPU8.set(bytes, p);
        this.m.HEAPU8[p + bytes.length] = 0;
        return p;
    }

    bytesIn(bytes) {
        const p = this.m._malloc(Math.max(1, bytes.length));
        this.m.HEAPU8.set(bytes, p);
        return p;
    }

    message() {
        return this.m.UTF8ToString(this.error);
    }

    freeBuffers() {
        this.m._free(this.error);
        this.m._free(this.scratch);
        if (this.audioBuffer) this.m._free(this.audioBuffer);
    }

    destroy() {
        if (!this.ptr) return;
        this.m._vireo_destroy(this.ptr);
        this.ptr = 0;
        this.freeBuffers();
    }

    // A raw image with its .cfg text, or (cfgText null) a .rom image or a raw
    // one on the default map; the console resets into it.
    load(image, cfgText = null) {
        const img = this.bytesIn(image);
        const cfg = cfgText === null ? 0 : this.cString(cfgText);
        try {
            if (this.m._vireo_load_memory(this.ptr, img, image.length, cfg, this.error, ERROR_SIZE) !== 0)
                throw new Error(this.message());
        } finally {
            this.m._free(img);
            if (cfg) this.m._free(cfg);
        }
    }

    reset() {
        this.m._vireo_reset(this.ptr);
    }

    // One frame; false once the game has stopped the processor.
    runFrame() {
        return this.m._vireo_run_frame(this.ptr) === 0;
    }

    stopMessage() {
        return this.m.UTF8ToString(this.m._vireo_stop_message(this.ptr));
    }

    frameCount() {
        return Number(this.m._vireo_frame_count(this.ptr));
    }

    // The picture as colour indices, a view into the module's memory that
    // stays valid until the next call that runs or loads.
    frame() {
        const w = this.scratch, h = this.scratch + 4;
        const p = this.m._vireo_frame(this.ptr, w, h);
        const heap32 = new Int32Array(this.m.HEAPU8.buffer);
        const width = heap32[w >> 2], height = heap32[h >> 2];
        return { width, height, pixels: new Uint8Array(this.m.HEAPU8.buffer, p, width * height) };
    }

    // The samples made since the last call, as a copy.
    audio() {
        const n = this.m._vireo_audio(this.ptr, this.audioBuffer, this.audioMax);
        return new Int16Array(this.m.HEAPU8.buffer, this.audioBuffer, n).slice();
    }

    // `state`: { disc: -1 or 0-15, key: -1 or 0-11, action: bits }.
    setPad(pad, state) {
        this.m._web_set_pad(this.ptr, pad, state.disc, state.key, state.action);
    }

    peek(address) {
        return this.m._vireo_peek(this.ptr, address);
    }

    saveState() {
        const size = this.m._vireo_state_size(this.ptr);
        const p = this.m._malloc(size);
        try {
            if (this.m._vireo_save_state(this.ptr, p, size) !== 0) throw new Error('the state does not fit');
            return this.m.HEAPU8.slice(p, p + size);
        } finally {
            this.m._free(p);
        }
    }

    loadState(bytes) {
        const p = this.bytesIn(bytes);
        try {
            if (this.m._vireo_load_state(this.ptr, p, bytes.length, this.error, ERROR_SIZE) !== 0)
                throw new Error(this.message());
        } finally {
            this.m._free(p);
        }
    }
}
