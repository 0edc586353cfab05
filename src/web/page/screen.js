// The picture: a 320x240 canvas (the desktop's 4:3 screen, the console's
// 320x200 picture centred in it), shown at the largest whole multiple that
// fits, with sharp pixels.
export const SCREEN_WIDTH = 320;
export const SCREEN_HEIGHT = 240;

export class Screen {
    constructor(canvas, box) {
        this.canvas = canvas;
        this.box = box;
        canvas.width = SCREEN_WIDTH;
        canvas.height = SCREEN_HEIGHT;
        this.ctx = canvas.getContext('2d', { alpha: false });
        this.image = this.ctx.createImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
        this.words = new Uint32Array(this.image.data.buffer);
        this.words.fill(0xff000000);
        this.colours = new Uint32Array(16);
        new ResizeObserver(() => this.fit()).observe(box);
        document.addEventListener('fullscreenchange', () => this.fit());
        this.fit();
    }

    // The console's 0xRRGGBB colours as the canvas's RGBA words.
    setPalette(rgb) {
        const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
        rgb.forEach((c, i) => {
            const r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            this.colours[i] = little ? (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
                                     : ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
        });
    }

    draw({ width, height, pixels }) {
        const top = (SCREEN_HEIGHT - height) >> 1;
        const left = (SCREEN_WIDTH - width) >> 1;
        for (let y = 0; y < height; y++) {
            const row = (top + y) * SCREEN_WIDTH + left;
            const src = y * width;
            for (let x = 0; x < width; x++) this.words[row + x] = this.colours[pixels[src + x] & 15];
        }
        this.ctx.putImageData(this.image, 0, 0);
    }

    fit() {
        const full = document.fullscreenElement === this.box;
        const room = full ? { w: window.innerWidth, h: window.innerHeight }
                          : { w: this.box.clientWidth, h: Math.max(window.innerHeight - 220, SCREEN_HEIGHT) };
        const scale = Math.max(1, Math.floor(Math.min(room.w / SCREEN_WIDTH, room.h / SCREEN_HEIGHT)));
        // CSS pixels: on a display with a fractional pixel ratio a whole CSS
        // multiple is not a whole device multiple, so round to device pixels.
        const ratio = window.devicePixelRatio || 1;
        const device = Math.max(1, Math.floor(scale * ratio));
        this.canvas.style.width = `${(SCREEN_WIDTH * device) / ratio}px`;
        this.canvas.style.height = `${(SCREEN_HEIGHT * device) / ratio}px`;
        this.scale = scale;
    }

    toggleFullscreen() {
        if (document.fullscreenElement) return document.exitFullscreen();
        return this.box.requestFullscreen();
    }
}
