// The audio thread's end of the output queue: it plays the chunks the page
// sends, in order, and tells the page how many samples it has played so the
// page can hold the queue near its target. Playing starts once the queue
// holds the target and starts over the same way after the queue has run dry
// (a pause), so the sound has no gaps of its own making.
class VireoOutput extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.target = options.processorOptions.target;
        this.chunks = [];
        this.head = 0; // read position in chunks[0]
        this.queued = 0;
        this.playing = false;
        this.played = 0;
        this.starved = 0;
        this.gaps = 0;
        this.quanta = 0;
        this.recording = null;
        this.generation = 0; // of the page's last clear: reports carry it
        this.port.onmessage = (e) => this.receive(e.data);
    }

    receive(msg) {
        if (msg.samples) {
            this.chunks.push(msg.samples);
            this.queued += msg.samples.length;
        } else if (msg.cut !== undefined) {
            this.drop(this.queued - msg.cut);
        } else if (msg.clear !== undefined) {
            this.drop(this.queued);
            this.playing = false;
            this.generation = msg.clear;
            this.played = this.starved = this.gaps = 0;
        } else if (msg.record) {
            this.recording = { samples: new Float32Array(msg.record), filled: 0 };
        }
    }

    drop(n) {
        while (n > 0 && this.chunks.length) {
            const left = this.chunks[0].length - this.head;
            const take = Math.min(left, n);
            this.head += take;
            this.queued -= take;
            n -= take;
            if (this.head === this.chunks[0].length) {
                this.chunks.shift();
                this.head = 0;
            }
        }
    }

    process(inputs, outputs) {
        const out = outputs[0][0];
        if (!this.playing && this.queued >= this.target) this.playing = true;
        let k = 0;
        if (this.playing) {
            while (k < out.length && this.chunks.length) {
                const chunk = this.chunks[0];
                const take = Math.min(out.length - k, chunk.length - this.head);
                out.set(chunk.subarray(this.head, this.head + take), k);
                k += take;
                this.head += take;
                if (this.head === chunk.length) {
                    this.chunks.shift();
                    this.head = 0;
                }
            }
            this.queued -= k;
            this.played += k;
            if (k < out.length) {
                this.starved += out.length - k;
                this.gaps++;
                this.playing = false;
            }
        }
        out.fill(0, k);
        for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
        this.record(out);
        if (++this.quanta % 8 === 0) this.report();
        return true;
    }

    record(out) {
        const r = this.recording;
        if (!r || !this.playing) return;
        const take = Math.min(out.length, r.samples.length - r.filled);
        r.samples.set(out.subarray(0, take), r.filled);
        r.filled += take;
        if (r.filled === r.samples.length) {
            this.port.postMessage({ recorded: r.samples }, [r.samples.buffer]);
            this.recording = null;
        }
    }

    report() {
        this.port.postMessage({
            generation: this.generation, played: this.played, starved: this.starved, gaps: this.gaps,
            queued: this.queued, playing: this.playing, time: currentTime,
        });
    }
}

registerProcessor('vireo-output', VireoOutput);
