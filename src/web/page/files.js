// Games as the user hands them over (file picker or drop): a .rom, a raw
// image (.bin, .int, .itv) with the .cfg of the same name when there is one,
// or a .zip holding one of those. Archives are untrusted: every offset and
// size in them is checked against the bytes there are, and a member must
// match its recorded size and CRC-32.
const MAX_GAME = 16 << 20; // a game image is far smaller
const MAX_ARCHIVE = 64 << 20;
const IMAGE_EXTENSIONS = ['rom', 'bin', 'int', 'itv'];

const extension = (name) => {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
};
const baseName = (name) => {
    const slash = name.lastIndexOf('/');
    const file = name.slice(slash + 1);
    const dot = file.lastIndexOf('.');
    return (dot < 0 ? file : file.slice(0, dot)).toLowerCase();
};

const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let i = 0; i < 256; i++) {
        let c = i;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        t[i] = c >>> 0;
    }
    return t;
})();

export function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// The members of a zip archive from its central directory: name, method,
// sizes, CRC and where the data starts.
export function zipMembers(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const fail = () => { throw new Error('not a readable zip archive'); };
    const u16 = (o) => (o + 2 <= bytes.length ? view.getUint16(o, true) : fail());
    const u32 = (o) => (o + 4 <= bytes.length ? view.getUint32(o, true) : fail());
    let end = -1;
    for (let o = bytes.length - 22; o >= Math.max(0, bytes.length - 22 - 65535); o--) {
        if (u32(o) === 0x06054b50) {
            end = o;
            break;
        }
    }
    if (end < 0) fail();
    const count = u16(end + 10);
    let p = u32(end + 16);
    const members = [];
    for (let i = 0; i < count; i++) {
        if (u32(p) !== 0x02014b50) fail();
        const nameLength = u16(p + 28), extraLength = u16(p + 30), commentLength = u16(p + 32);
        if (p + 46 + nameLength > bytes.length) fail();
        const local = u32(p + 42);
        if (u32(local) !== 0x04034b50) fail();
        const member = {
            name: new TextDecoder().decode(bytes.subarray(p + 46, p + 46 + nameLength)),
            method: u16(p + 10),
            crc: u32(p + 16),
            packed: u32(p + 20),
            size: u32(p + 24),
            start: local + 30 + u16(local + 26) + u16(local + 28),
        };
        if (member.start + member.packed > bytes.length) fail();
        members.push(member);
        p += 46 + nameLength + extraLength + commentLength;
    }
    return members;
}

async function inflateRaw(packed, size) {
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const reader = stream.getReader();
    const out = new Uint8Array(size);
    let filled = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (filled + value.length > size) {
            await reader.cancel();
            throw new Error('a member is larger than the archive says');
        }
        out.set(value, filled);
        filled += value.length;
    }
    if (filled !== size) throw new Error('a member is shorter than the archive says');
    return out;
}

export async function zipExtract(bytes, member) {
    if (member.size > MAX_GAME) throw new Error(`${member.name} is larger than ${MAX_GAME} bytes`);
    const packed = bytes.subarray(member.start, member.start + member.packed);
    let data;
    if (member.method === 0) {
        if (member.packed !== member.size) throw new Error('not a readable zip archive');
        data = packed.slice();
    } else if (member.method === 8) {
        try {
            data = await inflateRaw(packed, member.size);
        } catch (e) {
            throw new Error(`${member.name}: damaged in the archive (${e.message})`);
        }
    } else {
        throw new Error(`${member.name}: compression method ${member.method} is not supported`);
    }
    if (crc32(data) !== member.crc) throw new Error(`${member.name}: damaged in the archive (CRC)`);
    return data;
}

// A game from named byte sources: the first image by extension, and for a
// raw image the .cfg of the same name among them.
async function pickGame(entries, read, where) {
    const image = entries.find((e) => IMAGE_EXTENSIONS.includes(extension(e.name)));
    if (!image) {
        throw new Error(entries.some((e) => extension(e.name) === 'cfg')
            ? 'a .cfg file needs its game image (.bin, .int or .itv) beside it'
            : `${where}: no game in it (.rom, .bin, .int, .itv or .zip)`);
    }
    const bytes = await read(image);
    if (extension(image.name) === 'rom') return { name: image.name, image: bytes, cfg: null };
    const cfg = entries.find((e) => extension(e.name) === 'cfg' && baseName(e.name) === baseName(image.name));
    const cfgText = cfg ? new TextDecoder().decode(await read(cfg)) : null;
    return { name: image.name, image: bytes, cfg: cfgText };
}

async function readFile(file, max) {
    if (file.size > max) throw new Error(`${file.name} is larger than ${max} bytes`);
    return new Uint8Array(await file.arrayBuffer());
}

// { name, image, cfg } from the files the user gave, or an Error saying why not.
export async function gameFromFiles(files) {
    files = Array.from(files);
    if (files.length === 0) throw new Error('no file given');
    const zip = files.find((f) => extension(f.name) === 'zip');
    if (zip) {
        const bytes = await readFile(zip, MAX_ARCHIVE);
        const members = zipMembers(bytes);
        const game = await pickGame(members, (m) => zipExtract(bytes, m), zip.name);
        return { ...game, name: `${zip.name}/${game.name}` };
    }
    return pickGame(files, (f) => readFile(f, MAX_GAME), files.map((f) => f.name).join(', '));
}
