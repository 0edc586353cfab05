// Sound: the console's samples through WebAudio at the console's own rate.
// The audio clock and the page's frame pacing drift apart a little, so the
// queue is kept near its target the way the desktop keeps its device queue:
// the level is smoothed, the audio clock is learned from its drift (within
// 6 %) and a small trim (0.5 %, 2 % while far off) answers the error, both
// by changing the ratio of a linear resampler. A burst three times over the
// target is cut back to it. Emulated time never sees any of this.
const FRAMES_PER_SECOND = 894886.25 / 14934;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export class QueueKeeper {
    constructor(target) {
        this.target = target;
        this.level = target;
        this.clock = 1; // output samples per input sample, learned
        this.trim = 0;
        this.step = 1; // input samples per output sample
        this.pos = 1; // of the next output past `prev`, in (0, 1]
        this.prev = 0;
    }

    // Resamples one frame's samples (16-bit) into output floats.
    resample(input) {
        const out = new Float32Array(Math.ceil(input.length / this.step) + 2);
        let n = 0;
        for (let k = 0; k < input.length; k++) {
            const x = input[k];
            for (; this.pos <= 1; this.pos += this.step) out[n++] = (this.prev + (x - this.prev) * this.pos) / 32768;
            this.pos -= 1;
            this.prev = x;
        }
        return out.subarray(0, n);
    }

    steer(level) {
        this.level += (level - this.level) / 8;
        const err = (this.level - this.target) / this.target;
        const learn = err < -0.25 ? 0.012 : 0.001;
        this.clock = clamp(this.clock - learn * clamp(err, -0.25, 0.25), 0.94, 1.06);
        const most = Math.abs(err) > 0.25 ? 0.02 : 0.005;
        this.trim = clamp(-0.1 * err, -most, most);
        this.step = 1 / (this.clock * (1 + this.trim));
    }
}

export class Audio {
    constructor(rate) {
        this.rate = rate;
        // Three frames of sound: the page adds a frame's worth at each
        // animation frame and sometimes two, while the audio thread takes 128
        // samples at a time.
        this.target = Math.ceil((3 * rate) / FRAMES_PER_SECOND);
        this.keeper = new QueueKeeper(this.target);
        this.ctx = null;
        this.pushed = 0;
        this.report = { played: 0, starved: 0, gaps: 0, playing: false, time: 0 };
        this.waiting = null;
        this.generation = 0;
    }

    get running() {
        return this.ctx !== null && this.ctx.state === 'running';
    }

    // Called from a click or key press: browsers start sound only then.
    async start() {
        if (this.ctx) return this.ctx.resume();
        const ctx = new AudioContext({ sampleRate: this.rate, latencyHint: 'interactive' });
        this.ctx = ctx;
        await ctx.audioWorklet.addModule(new URL('./audio-worklet.js', import.meta.url));
        this.node = new AudioWorkletNode(ctx, 'vireo-output', {
            numberOfInputs: 0, outputChannelCount: [1], processorOptions: { target: this.target },
        });
        this.node.port.onmessage = (e) => this.receive(e.data);
        this.node.connect(ctx.destination);
        await ctx.resume();
    }

    receive(msg) {
        if (msg.recorded) {
            const resolve = this.waiting;
            this.waiting = null;
            if (resolve) resolve(msg.recorded);
            return;
        }
        if (msg.generation === this.generation) this.report = msg;
    }

    // Samples queued on the audio thread now: what was sent less what it has
    // played, counting on from its last report with the audio clock.
    level() {
        const r = this.report;
        let played = r.played;
        if (r.playing) played += Math.max(0, (this.ctx.currentTime - r.time) * this.rate);
        return Math.max(0, this.pushed - played);
    }

    // One frame's samples. Without a running context they are dropped, so
    // sound starts from the present once it is allowed.
    push(samples) {
        if (!this.running || !this.node) return;
        const out = this.keeper.resample(samples);
        const n = out.length; // the transfer below empties `out`
        if (n === 0) return;
        this.node.port.postMessage({ samples: out }, [out.buffer]);
        this.pushed += n;
        let level = this.level();
        if (level > 3 * this.target) {
            this.node.port.postMessage({ cut: this.target });
            this.pushed -= level - this.target;
            level = this.target;
        }
        if (this.report.playing) this.keeper.steer(level);
    }

    // Drops what is queued (a new console, a loaded state) and waits for the
    // target again before playing.
    clear() {
        if (!this.node) return;
        this.generation++;
        this.node.port.postMessage({ clear: this.generation });
        this.pushed = 0;
        this.report = { played: 0, starved: 0, gaps: 0, playing: false, time: 0 };
        this.keeper = new QueueKeeper(this.target);
    }

    // The next `count` samples the audio thread plays, as it plays them.
    record(count) {
        return new Promise((resolve) => {
            this.waiting = resolve;
            this.node.port.postMessage({ record: count });
        });
    }

    stats() {
        return { rate: this.ctx ? this.ctx.sampleRate : 0, state: this.ctx ? this.ctx.state : 'none',
                 level: this.ctx ? this.level() : 0, target: this.target, step: this.keeper.step, ...this.report };
    }
}
