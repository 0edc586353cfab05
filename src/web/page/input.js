// The controllers as the page holds them: the desktop's default keys, the
// Gamepad API and the on-screen keypad, each turned into the library's pad
// record { disc, key, action }.
export const ACTION_TOP = 1, ACTION_LEFT = 2, ACTION_RIGHT = 4;
export const KEY_CLEAR = 10, KEY_ENTER = 11;

// The desktop's defaults (the handheld's buttons on the keyboard): A is
// keypad 1, B the right action button, X the left, Y the top one, W keypad
// Enter. Q is the console's RESET, which the page handles itself.
const KEY_BUTTONS = {
    KeyA: { key: 1 },
    KeyB: { action: ACTION_RIGHT },
    KeyX: { action: ACTION_LEFT },
    KeyY: { action: ACTION_TOP },
    KeyW: { key: KEY_ENTER },
};
// The desktop's keypad keys: the digits (top row and numpad), Delete and
// the numpad's point for Clear, the numpad's Enter; with Shift held as the
// key goes down they play the right controller's keypad.
const KEYPAD_KEYS = { Delete: KEY_CLEAR, NumpadDecimal: KEY_CLEAR, NumpadEnter: KEY_ENTER };
for (let d = 0; d <= 9; d++) KEYPAD_KEYS[`Digit${d}`] = KEYPAD_KEYS[`Numpad${d}`] = d;
const ARROWS = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };

// The standard gamepad layout, as the desktop maps a gamepad: west face
// button keypad 1, east the right action button, south the left, north the
// top, right shoulder keypad Enter; the left shoulder is RESET.
const PAD_BUTTONS = [
    [0, { action: ACTION_LEFT }],
    [1, { action: ACTION_RIGHT }],
    [2, { key: 1 }],
    [3, { action: ACTION_TOP }],
    [5, { key: KEY_ENTER }],
];
const PAD_RESET = 4;
const DPAD = [[12, [0, 1]], [13, [0, -1]], [14, [-1, 0]], [15, [1, 0]]];
const STICK_DEAD_ZONE = 0.5;

// A direction (x right, y up) as one of the disc's 16: 0 east, counter-
// clockwise; -1 when there is none.
export function discDirection(x, y) {
    if (x === 0 && y === 0) return -1;
    const turn = Math.atan2(y, x) / (2 * Math.PI);
    return ((Math.round(turn * 16) % 16) + 16) % 16;
}

const released = () => ({ disc: -1, key: -1, action: 0 });

function merge(into, from) {
    if (from.disc >= 0 && into.disc < 0) into.disc = from.disc;
    if (from.key >= 0 && into.key < 0) into.key = from.key;
    into.action |= from.action;
    return into;
}

export class Input {
    // onChange(pad, state) whenever a controller changes; onReset() for the
    // RESET key and button.
    constructor({ onChange, onReset }) {
        this.onChange = onChange;
        this.onReset = onReset;
        this.held = new Set(); // keyboard codes
        this.typed = new Map(); // keypad keys held: code -> { pad, key }
        this.keypadKey = -1; // the on-screen keypad's key
        this.padReset = [];
        this.last = [JSON.stringify(released()), JSON.stringify(released())];
    }

    // True when the key is one of the controllers' (the page then keeps
    // the browser from acting on it). `shift`: Shift is held.
    key(code, down, shift = false) {
        if (code in KEYPAD_KEYS) {
            if (!down) this.typed.delete(code);
            else if (!this.typed.has(code)) this.typed.set(code, { pad: shift ? 1 : 0, key: KEYPAD_KEYS[code] });
            this.update();
            return true;
        }
        if (code === 'KeyQ') {
            if (down && !this.held.has(code)) this.onReset();
            down ? this.held.add(code) : this.held.delete(code);
            return true;
        }
        if (!(code in KEY_BUTTONS) && !(code in ARROWS)) return false;
        down ? this.held.add(code) : this.held.delete(code);
        this.update();
        return true;
    }

    releaseAll() {
        this.held.clear();
        this.typed.clear();
        this.keypadKey = -1;
        this.update();
    }

    keypad(key) {
        this.keypadKey = key;
        this.update();
    }

    keyboardState() {
        const s = released();
        let x = 0, y = 0;
        for (const code of this.held) {
            if (ARROWS[code]) {
                x += ARROWS[code][0];
                y += ARROWS[code][1];
            } else if (KEY_BUTTONS[code]) {
                merge(s, { disc: -1, key: -1, action: 0, ...KEY_BUTTONS[code] });
            }
        }
        s.disc = discDirection(x, y);
        if (this.keypadKey >= 0) s.key = this.keypadKey;
        return merge(s, this.typedState(0));
    }

    typedState(pad) {
        const s = released();
        for (const t of this.typed.values()) if (t.pad === pad && s.key < 0) s.key = t.key;
        return s;
    }

    gamepadState(gp, index) {
        const s = released();
        if (!gp) return s;
        const pressed = (b) => gp.buttons[b] && gp.buttons[b].pressed;
        for (const [b, what] of PAD_BUTTONS) if (pressed(b)) merge(s, { disc: -1, key: -1, action: 0, ...what });
        let x = 0, y = 0;
        for (const [b, [dx, dy]] of DPAD) if (pressed(b)) { x += dx; y += dy; }
        const ax = gp.axes[0] || 0, ay = -(gp.axes[1] || 0);
        if (x === 0 && y === 0 && Math.hypot(ax, ay) > STICK_DEAD_ZONE) [x, y] = [ax, ay];
        s.disc = discDirection(x, y);
        const reset = pressed(PAD_RESET);
        if (reset && !this.padReset[index]) this.onReset();
        this.padReset[index] = reset;
        return s;
    }

    // Called once a frame: gamepads are polled, not evented.
    update() {
        const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter(Boolean) : [];
        const states = [merge(this.keyboardState(), this.gamepadState(pads[0], 0)),
                        merge(this.typedState(1), this.gamepadState(pads[1], 1))];
        states.forEach((s, pad) => {
            const text = JSON.stringify(s);
            if (text === this.last[pad]) return;
            this.last[pad] = text;
            this.onChange(pad, s);
        });
    }
}
