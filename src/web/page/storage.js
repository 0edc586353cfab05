// What the page keeps for the next visit, in IndexedDB: the user's system
// ROMs and the save-state slots of every game.
const DB_NAME = 'vireo';
const DB_VERSION = 1;

function request(r) {
    return new Promise((resolve, reject) => {
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
    });
}

export class Storage {
    static async open() {
        const r = indexedDB.open(DB_NAME, DB_VERSION);
        r.onupgradeneeded = () => {
            r.result.createObjectStore('roms');
            r.result.createObjectStore('states');
        };
        return new Storage(await request(r));
    }

    constructor(db) {
        this.db = db;
    }

    async get(store, key) {
        return request(this.db.transaction(store).objectStore(store).get(key));
    }

    // Resolves once the write is committed, not merely queued.
    async put(store, key, value) {
        const t = this.db.transaction(store, 'readwrite');
        t.objectStore(store).put(value, key);
        return new Promise((resolve, reject) => {
            t.oncomplete = () => resolve();
            t.onerror = t.onabort = () => reject(t.error || new Error('the write was abandoned'));
        });
    }

    async remove(store, key) {
        const t = this.db.transaction(store, 'readwrite');
        t.objectStore(store).delete(key);
        return new Promise((resolve, reject) => {
            t.oncomplete = () => resolve();
            t.onerror = () => reject(t.error);
        });
    }

    // exec.bin, grom.bin and ecs.bin as stored, each Uint8Array or absent.
    async systemRoms() {
        const roms = {};
        for (const name of ['exec.bin', 'grom.bin', 'ecs.bin']) {
            const bytes = await this.get('roms', name);
            if (bytes) roms[name] = bytes;
        }
        return roms;
    }

    static stateKey(game, slot) {
        return `${game}#${slot}`;
    }

    async saveState(game, slot, bytes) {
        await this.put('states', Storage.stateKey(game, slot), { bytes, saved: Date.now() });
    }

    async loadState(game, slot) {
        const entry = await this.get('states', Storage.stateKey(game, slot));
        return entry ? entry.bytes : null;
    }
}
